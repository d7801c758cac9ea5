// The framework's own plug-in message thread on Linux, as its wrappers run it, taken over by
// the waiting loop: named, asleep while idle, dispatching what is posted, and handing the
// thread back whenever the framework stops it. Its own program: the tests move the message
// thread away from the test runner's main thread.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "FrameworkMessageThread.h"
#include "PluginMessageThread.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
bool eventually(const std::function<bool()>& condition, int limitMs = 5000)
{
    for (int waited = 0; waited < limitMs; waited += 5)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Runs fn on the message thread and waits for it.
bool onMessageThread(std::function<void()> fn)
{
    std::atomic<bool> done { false };
    if (!juce::MessageManager::callAsync([&] {
            fn();
            done = true;
        }))
        return false;
    return eventually([&] { return done.load(); });
}

std::string taskField(long tid, const std::string& file, const std::string& key = {})
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (key.empty())
            return line;
        else if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return {};
}

long voluntarySwitchesOver(long tid, int ms)
{
    const long before = std::stol(taskField(tid, "status", "voluntary_ctxt_switches:"));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return std::stol(taskField(tid, "status", "voluntary_ctxt_switches:")) - before;
}
} // namespace

TEST(FrameworkMessageThread, TheWaitingLoopNamesTheThreadSleepsWhileIdleAndEndsWhenTheFrameworkStopsIt)
{
    PluginMessageThread thread;
    thread.start();
    long tid = 0;
    ASSERT_TRUE(onMessageThread([&] { tid = long(syscall(SYS_gettid)); }));

    const long polling = voluntarySwitchesOver(tid, 300);
    EXPECT_GE(polling, 50) << "the framework's own loop wakes every millisecond";

    ASSERT_TRUE(onMessageThread([] { zcFrameworkThread::adopt(); }));
    ASSERT_TRUE(eventually([] { return zcFrameworkThread::isWaiting(); }));
    EXPECT_EQ(taskField(tid, "comm"), zcFrameworkThread::threadName);
    EXPECT_LE(voluntarySwitchesOver(tid, 300), 10) << "the waiting loop sleeps while nothing is posted";

    std::atomic<int> ran { 0 };
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::callAsync([&ran, i] {
            if (ran.load() == i) // in the order posted
                ++ran;
        });
    EXPECT_TRUE(eventually([&] { return ran.load() == 20; }));
    ASSERT_TRUE(onMessageThread([] { zcFrameworkThread::adopt(); })); // again: it runs already
    EXPECT_TRUE(zcFrameworkThread::isWaiting());

    // A host attaching its run loop stops the thread (and starts it again later).
    thread.stopThread(-1);
    EXPECT_FALSE(zcFrameworkThread::isWaiting());
    thread.start();
    ASSERT_TRUE(onMessageThread([&] { tid = long(syscall(SYS_gettid)); zcFrameworkThread::adopt(); }));
    EXPECT_TRUE(eventually([] { return zcFrameworkThread::isWaiting(); }));
    thread.stopThread(-1);
    EXPECT_FALSE(zcFrameworkThread::isWaiting());
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

TEST(FrameworkMessageThread, AnyOtherMessageThreadIsLeftAsItIs)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const auto name = taskField(long(syscall(SYS_gettid)), "comm");
    zcFrameworkThread::adopt();
    for (int i = 0; i < 50; ++i)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(zcFrameworkThread::isWaiting());
    EXPECT_EQ(taskField(long(syscall(SYS_gettid)), "comm"), name);
}
