#include "FrameworkMessageThread.h"

#include <JuceHeader.h>

#include "ThreadNamer.h"

#include <atomic>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>
#endif

namespace
{
std::atomic<bool> waiting { false };

#if JUCE_LINUX || JUCE_BSD
// The name juce_LinuxMessageThread.h gives its thread.
constexpr const char* frameworkThreadName = "JUCE Plugin Message Thread";

juce::Thread* frameworkPluginThread()
{
    auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->getThreadName() == frameworkThreadName ? thread : nullptr;
}

// Wakes the loop's poll() when the framework asks its thread to stop or changes its descriptors.
class Waker final : public juce::Thread::Listener, public juce::LinuxEventLoopInternal::Listener
{
public:
    Waker() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Waker() override
    {
        if (fd >= 0)
            close(fd);
    }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = write(fd, &one, sizeof(one));
    }
    void drain()
    {
        uint64_t count = 0;
        [[maybe_unused]] const auto got = read(fd, &count, sizeof(count));
    }
    void exitSignalSent() override { wake(); }
    void fdCallbacksChanged() override { wake(); }

    const int fd;
};

// Runs as a message on the framework's thread and returns when the thread is to stop; the
// framework's own loop then ends as before. Messages arriving meanwhile are dispatched
// from here, nested in this one, in their order.
void runWaitingLoop()
{
    auto* thread = frameworkPluginThread();
    if (thread == nullptr || waiting.exchange(true))
        return;
    Waker waker;
    if (waker.fd < 0)
    {
        waiting = false;
        return;
    }
    thread->addListener(&waker);
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(waker);

    std::vector<pollfd> fds;
    while (!thread->threadShouldExit())
    {
        fds.assign(1, pollfd { waker.fd, POLLIN, 0 });
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            fds.push_back(pollfd { fd, POLLIN, 0 });
        if (poll(fds.data(), nfds_t(fds.size()), -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            waker.drain();
        bool closedDescriptor = false;
        for (size_t i = 1; i < fds.size(); ++i)
        {
            closedDescriptor = closedDescriptor || (fds[i].revents & POLLNVAL) != 0;
            if (fds[i].revents != 0)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fds[i].fd);
        }
        if (closedDescriptor)
            break; // a descriptor closed before it was unregistered: the framework's loop copes
    }

    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(waker);
    thread->removeListener(&waker);
    waiting = false;
}
#endif
} // namespace

void zcFrameworkThread::adopt()
{
#if JUCE_LINUX || JUCE_BSD
    if (waiting.load() || frameworkPluginThread() == nullptr)
        return;
    CThreadNamer namer(threadName);
    juce::MessageManager::callAsync(runWaitingLoop);
#endif
}

bool zcFrameworkThread::isWaiting()
{
    return waiting.load();
}
