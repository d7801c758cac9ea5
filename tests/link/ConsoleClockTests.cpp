// The process's console clock: cycles on a common grid, input passes woken by
// routing, removal that waits for a running pass, and one client's failure not
// stopping the others.
#include "CommsManagerInterface.h"
#include "ConsoleClock.h"
#include "ZemlarkPluginCommsHelper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// Polls a condition for at most `limit`.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms)
{
    // The deadline is fixed before the first check, so a condition that never holds gives false
    // after about `limit`, polled every millisecond, while one already true returns at once
    // without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The channel and counters are atomics because the clock's own thread calls these overrides while
// the test thread reads them; the optional hooks run inside the call, after the count has risen.
class CountingClient : public ConsoleClock::Client
{
public:
    explicit CountingClient(int channelIn) : channel(channelIn) {}
    int consoleChannel() const override { return channel.load(); }
    void consoleInput() override
    {
        ++inputs;
        if (onInput)
            onInput();
    }
    void consoleCycle() override
    {
        ++cycles;
        if (onCycle)
            onCycle();
    }

    std::atomic<int> channel;
    std::atomic<int> inputs { 0 };
    std::atomic<int> cycles { 0 };
    std::function<void()> onInput;
    std::function<void()> onCycle;
};
} // namespace

TEST(ConsoleClock, RunsEveryClientsCycleOnThePeriodUntilRemoved)
{
    ConsoleClock clock(5ms);
    CountingClient a(1), b(2);
    clock.add(a);
    clock.add(b);
    // Adding a client already held leaves the count at two, as the next line checks.
    clock.add(a); // twice: still once
    EXPECT_EQ(clock.getNumClients(), 2u);
    ASSERT_TRUE(eventually([&] { return a.cycles >= 3 && b.cycles >= 3; }));

    clock.remove(a);
    // Taken after remove() returns; since removal waits for a running pass, no cycle of `a` can
    // land after this value, so any later rise means the clock called a removed client.
    const int cyclesAtRemoval = a.cycles.load();
    EXPECT_FALSE(clock.contains(a));
    const int bBefore = b.cycles.load();
    ASSERT_TRUE(eventually([&] { return b.cycles >= bBefore + 3; }));
    EXPECT_EQ(a.cycles.load(), cyclesAtRemoval) << "a removed client was called again";
    EXPECT_EQ(a.inputs.load(), 0);
}

TEST(ConsoleClock, ArrivingInputWakesOnlyTheClientOfThatChannelBeforeTheTick)
{
    // With a one-hour period every consoleInput call seen here must come from inputArrived, never
    // from a tick.
    ConsoleClock clock(std::chrono::milliseconds(60 * 60 * 1000)); // no tick during the test
    CountingClient onFive(5), onSix(6);
    // Armed later: the next input pass of channel 5 holds until released.
    std::atomic<bool> holdNextPass { false };
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    onFive.onInput = [&] {
        if (holdNextPass.exchange(false))
        {
            entered.set_value();
            released.wait();
        }
    };
    clock.add(onFive);
    clock.add(onSix);

    clock.inputArrived(5);
    ASSERT_TRUE(eventually([&] { return onFive.inputs >= 1; }));
    clock.inputArrived(-1);  // outside 0..64: ignored
    clock.inputArrived(999); // likewise
    // The pause gives a wrongly woken client time to show a call before its counts are checked.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(onSix.inputs.load(), 0);
    EXPECT_EQ(onFive.cycles.load(), 0);
    EXPECT_EQ(onSix.cycles.load(), 0);

    // Input that arrives while the client's pass runs gets a pass of its own.
    const int before = onFive.inputs.load();
    // Arms the hook so the next input pass of channel 5 blocks; the second inputArrived below
    // lands while that pass is still held, and the test needs two more passes, so that input is
    // not folded into the running one.
    holdNextPass = true;
    clock.inputArrived(5);
    entered.get_future().wait();
    clock.inputArrived(5);
    release.set_value();
    ASSERT_TRUE(eventually([&] { return onFive.inputs >= before + 2; }));
    clock.remove(onFive);
    clock.remove(onSix);
}

TEST(ConsoleClock, WithoutWakeOnInputArrivingBlocksWaitForTheTick)
{
    ConsoleClock clock(300ms);
    CountingClient client(3);
    // With waking off, inputArrived(3) must not call consoleInput; the check still allows one
    // cycle during the 50 ms wait, since a 300 ms tick may end within it.
    clock.setWakeOnInput(false);
    clock.add(client);
    ASSERT_TRUE(eventually([&] { return client.cycles >= 1; }));
    const int cycles = client.cycles.load();
    clock.inputArrived(3);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(client.inputs.load(), 0);
    EXPECT_LE(client.cycles.load(), cycles + 1);
    clock.remove(client);
}

TEST(ConsoleClock, RemoveWaitsForTheClientsRunningPass)
{
    ConsoleClock clock(2ms);
    CountingClient client(1);
    std::promise<void> entered;
    std::mutex lock;
    std::condition_variable cv;
    bool mayLeave = false;
    std::atomic<bool> inPass { false };
    // Only the first cycle blocks; later 2 ms ticks pass straight through the hook, so the hold
    // covers a single pass.
    std::atomic<bool> once { true };
    client.onCycle = [&] {
        if (!once.exchange(false))
            return;
        inPass = true;
        entered.set_value();
        std::unique_lock<std::mutex> guard(lock);
        cv.wait(guard, [&] { return mayLeave; });
        inPass = false;
    };
    clock.add(client);
    entered.get_future().wait();

    // remove() runs on its own thread because it is expected to block until the held pass ends; a
    // 50 ms timeout is the evidence.
    auto removal = std::async(std::launch::async, [&] { clock.remove(client); });
    EXPECT_EQ(removal.wait_for(50ms), std::future_status::timeout) << "remove() returned during the pass";
    {
        std::lock_guard<std::mutex> guard(lock);
        mayLeave = true;
    }
    cv.notify_all();
    ASSERT_EQ(removal.wait_for(5s), std::future_status::ready);
    // Once released, removal must finish, and inPass being false shows the pass ended before
    // remove() returned.
    EXPECT_FALSE(inPass.load());
}

TEST(ConsoleClock, AClientMayRemoveItselfAndAThrowingClientDoesNotStopTheOthers)
{
    ConsoleClock clock(3ms);
    CountingClient leaving(1), throwing(2), steady(3);
    // The client removes itself from inside its own cycle; the test expects that call to return
    // and the client to get exactly one cycle.
    leaving.onCycle = [&] { clock.remove(leaving); };
    throwing.onCycle = [] { throw std::runtime_error("broken instance"); };
    clock.add(leaving);
    clock.add(throwing);
    clock.add(steady);
    // `throwing` reaching five cycles shows its exception stops neither its own later cycles nor
    // those of `steady`.
    ASSERT_TRUE(eventually([&] { return steady.cycles >= 5 && throwing.cycles >= 5; }));
    EXPECT_EQ(leaving.cycles.load(), 1);
    EXPECT_FALSE(clock.contains(leaving));
    clock.remove(throwing);
    clock.remove(steady);
}

// Routing into a claimed channel's queue wakes the clock for that channel.
TEST(ConsoleClock, TheManagerWakesTheClientOfTheChannelItQueuedFor)
{
    CommsManager::Settings settings;
    settings.port = 0;
    // A one-hour cycle period, so the client's input count can rise only from routing.
    settings.cyclePeriod = std::chrono::milliseconds(60 * 60 * 1000);
    CommsManagerInterface manager(settings);
    ASSERT_TRUE(manager.lockChannel(12, 1, true, false));
    CountingClient client(12);
    manager.consoleClock().add(client);

    EXPECT_TRUE(manager.addToChannelQ(12, ZCP::makeBlock(ZCP::setParameter(12, 3, 0.5f))));
    ASSERT_TRUE(eventually([&] { return client.inputs >= 1; }));
    // Channel 13 is unclaimed: the add fails and wakes nobody, so the count stays at one after the
    // pause.
    EXPECT_FALSE(manager.addToChannelQ(13, ZCP::makeBlock(ZCP::setParameter(13, 3, 0.5f)))) << "unclaimed";
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(client.inputs.load(), 1);
    manager.consoleClock().remove(client);
}

TEST(ConsoleClock, AClockLeftWithoutClientsSleepsAndTicksAgainForTheNextOne)
{
    ConsoleClock clock(5ms);
    CountingClient a(1);
    clock.add(a);
    ASSERT_TRUE(eventually([&] { return a.cycles >= 2; }));
    clock.remove(a); // the console dropped: the clock has nothing to run
    // Input flagged with no client added is dropped; after re-adding, `a` is cycled again but its
    // input count stays at zero.
    clock.inputArrived(1);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(clock.getNumClients(), 0u);

    const int cyclesBefore = a.cycles.load();
    clock.add(a);
    EXPECT_TRUE(eventually([&] { return a.cycles >= cyclesBefore + 3; })) << "the added client is cycled again";
    EXPECT_EQ(a.inputs.load(), 0) << "input flagged while nobody was added is not served later";
}
