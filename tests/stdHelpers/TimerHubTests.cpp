/*
 * Exercises TimerHub with a Runner that stands in for the thread the hub hands ticks to. The hub
 * gets the Runner's post function, which queues each callback for the Runner's own thread, or
 * refuses it while accepting is false. CountingClient counts hubTick calls per timer id and
 * records the thread they ran on, and its optional onTick hook lets a test stop timers from inside
 * a tick. Tests poll with eventually instead of fixed waits, then check tick counts, threads and
 * the hub's post and wake counters. Each test declares its Runner before the hub, so the hub is
 * destroyed before the Runner's thread is joined.
 */
#include "TimerHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// Stands in for the message thread: runs what the hub hands over, in order, on its own thread.
class Runner
{
public:
    Runner() : thread([this] { loop(); }) {}
    ~Runner()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Set under the lock so loop's wait predicate cannot miss it; loop still drains
            // whatever is already queued before it leaves, so accepted posts run before join
            // returns.
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    TimerHub::Post post()
    {
        // Returns false without queuing while accepting is off, which is how
        // TicksAreDroppedWhileNothingTakesThemAndComeAgainAfter refuses hand-overs.
        return [this](std::function<void()> fn) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!accepting)
                    return false;
                queue.push_back(std::move(fn));
            }
            changed.notify_all();
            return true;
        };
    }
    void setAccepting(bool on)
    {
        std::lock_guard<std::mutex> guard(lock);
        accepting = on;
    }
    std::thread::id id() const { return thread.get_id(); }

private:
    void loop()
    {
        std::unique_lock<std::mutex> guard(lock);
        while (!stopping)
        {
            changed.wait(guard, [this] { return stopping || !queue.empty(); });
            while (!queue.empty())
            {
                auto fn = std::move(queue.front());
                queue.pop_front();
                // Unlocked while fn runs, so a callback can post again, and other threads can post
                // or call setAccepting, without deadlocking on the non-recursive mutex.
                guard.unlock();
                fn();
                guard.lock();
            }
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool accepting = true;
    bool stopping = false;
    std::thread thread; // last: starts once the rest is built
};

class CountingClient : public TimerHub::Client
{
public:
    void hubTick(int timerId) override
    {
        // There are three slots, so these tests use timer ids 0 to 2 only; the counters are atomic
        // because the test thread reads them while the runner's thread writes.
        ++ticks[size_t(timerId)];
        onThread = std::this_thread::get_id();
        if (onTick)
            onTick(timerId);
    }
    std::array<std::atomic<int>, 3> ticks {};
    std::atomic<std::thread::id> onThread {};
    std::function<void(int)> onTick;
};

// Polls every 5 ms until condition holds or limit passes, then checks once more so a change during
// the last sleep still counts; the default 5000 ms allows up to 1001 checks.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms)
{
    for (auto waited = 0ms; waited < limit; waited += 5ms)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}
} // namespace

TEST(TimerHub, TimersOfOneIntervalStartedAtDifferentTimesTickTogetherOnTheRunnersThread)
{
    Runner runner;
    auto hub = TimerHub::create(runner.post(), "hub test");
    std::vector<CountingClient> clients(10);
    for (auto& client : clients)
    {
        hub->start(client, 2, 40ms);
        std::this_thread::sleep_for(7ms); // starts spread over more than one interval
    }
    // Eight ticks of 40 ms each is about 320 ms after each client's own start.
    ASSERT_TRUE(eventually([&] {
        for (const auto& client : clients)
            if (client.ticks[2].load() < 8)
                return false;
        return true;
    }));
    // Stopped first, so no tick changes the counts read below.
    for (auto& client : clients)
        hub->stopAll(client);

    int ticks = 0;
    for (const auto& client : clients)
    {
        ticks += client.ticks[2].load();
        EXPECT_EQ(client.onThread.load(), runner.id());
        EXPECT_EQ(client.ticks[0].load() + client.ticks[1].load(), 0) << "only the started timer ticks";
    }
    // Ten separate timers would need a hand-over per tick; on the common grid one serves all ten.
    EXPECT_LT(hub->getPostCount() * 3, uint64_t(ticks)) << ticks << " ticks in " << hub->getPostCount() << " hand-overs";
}

TEST(TimerHub, NothingWakesWhileNoTimerRunsAndAStoppedTimerNeverTicks)
{
    Runner runner;
    auto hub = TimerHub::create(runner.post(), "hub test");
    CountingClient client;
    // No timer has started yet, so any wake here means the hub's thread woke with nothing to do.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(hub->getWakeCount(), 0u);

    hub->start(client, 1, 20ms);
    ASSERT_TRUE(eventually([&] { return client.ticks[1].load() >= 2; }));
    EXPECT_TRUE(hub->isRunning(client, 1));
    hub->stop(client, 1);
    EXPECT_FALSE(hub->isRunning(client, 1));
    std::this_thread::sleep_for(60ms); // a hand-over already on its way runs, and finds nothing due
    const int ticks = client.ticks[1].load();
    const auto wakes = hub->getWakeCount();
    // 150 ms is more than seven 20 ms intervals, so a timer still running would have ticked or
    // woken the hub.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(client.ticks[1].load(), ticks);
    EXPECT_EQ(hub->getWakeCount(), wakes);
}

TEST(TimerHub, ATickThatStopsAnotherClientsTimerDueInTheSamePassKeepsThatOneFromTicking)
{
    Runner runner;
    auto hub = TimerHub::create(runner.post(), "hub test");
    CountingClient first, second;
    // -1 means the first client's tick has not stopped the second one yet.
    std::atomic<int> secondTicksWhenStopped { -1 };
    first.onTick = [&](int) {
        if (secondTicksWhenStopped.load() < 0)
        {
            secondTicksWhenStopped = second.ticks[0].load();
            // Called inside the first tick on the runner's thread; the second timer is due in the
            // same pass, and the test expects the hub to skip it.
            hub->stop(second, 0);
        }
    };
    hub->start(first, 0, 30ms);
    hub->start(second, 0, 30ms); // same grid: due in the same passes as the first
    ASSERT_TRUE(eventually([&] { return first.ticks[0].load() >= 4; }));
    hub->stopAll(first);
    EXPECT_EQ(second.ticks[0].load(), secondTicksWhenStopped.load());
}

TEST(TimerHub, StopAllWaitsForTheClientsRunningTickAndItsTickMayStopItself)
{
    Runner runner;
    auto hub = TimerHub::create(runner.post(), "hub test");
    CountingClient slow;
    std::atomic<bool> inTick { false }, release { false }, tickEnded { false };
    // Holds the runner's thread inside hubTick until release is set, so stopAll below is called
    // while this client's tick runs.
    slow.onTick = [&](int) {
        inTick = true;
        while (!release.load())
            std::this_thread::sleep_for(1ms);
        tickEnded = true;
    };
    hub->start(slow, 0, 10ms);
    ASSERT_TRUE(eventually([&] { return inTick.load(); }));
    std::atomic<bool> stopped { false };
    std::thread host([&] {
        hub->stopAll(slow);
        stopped = true;
    });
    // Gives stopAll 50 ms in which it would return if it did not wait.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stopped.load()) << "returned while the tick still ran";
    release = true;
    host.join();
    EXPECT_TRUE(tickEnded.load());

    CountingClient selfStopping;
    // stopAll called from the client's own tick must return instead of waiting for that tick; the
    // check expects exactly one tick.
    selfStopping.onTick = [&](int id) { hub->stopAll(selfStopping); (void)id; };
    hub->start(selfStopping, 1, 10ms);
    ASSERT_TRUE(eventually([&] { return selfStopping.ticks[1].load() == 1 && !hub->isRunning(selfStopping, 1); }));
}

TEST(TimerHub, TicksAreDroppedWhileNothingTakesThemAndComeAgainAfter)
{
    Runner runner;
    // Set before the hub exists, so hand-overs are refused from the first tick on.
    runner.setAccepting(false);
    auto hub = TimerHub::create(runner.post(), "hub test");
    CountingClient client;
    hub->start(client, 0, 10ms);
    // The post count grows although each post returns false, so refused hand-overs are counted
    // too.
    ASSERT_TRUE(eventually([&] { return hub->getPostCount() >= 3; }));
    EXPECT_EQ(client.ticks[0].load(), 0);
    runner.setAccepting(true);
    EXPECT_TRUE(eventually([&] { return client.ticks[0].load() >= 2; }));
    hub->stopAll(client);
}

TEST(TimerHub, ATickWithoutWorkIsSkippedOnTheHubsThreadAndHandsNothingOver)
{
    Runner runner;
    auto hub = TimerHub::create(runner.post(), "hub test");
    CountingClient client;
    std::atomic<bool> work { false };
    std::atomic<int> asked { 0 };
    // The fourth argument is asked on the hub's thread; while it returns false the test expects
    // neither a tick nor a post.
    hub->start(client, 1, 10ms, [&] {
        ++asked;
        return work.load();
    });
    ASSERT_TRUE(eventually([&] { return asked.load() >= 5; }));
    EXPECT_EQ(client.ticks[1].load(), 0);
    EXPECT_EQ(hub->getPostCount(), 0u) << "the runner's thread was woken for nothing";

    work = true;
    EXPECT_TRUE(eventually([&] { return client.ticks[1].load() >= 2; }));
    hub->stopAll(client);
    const int askedAtStop = asked.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(asked.load(), askedAtStop) << "asked after stopAll returned";
}
