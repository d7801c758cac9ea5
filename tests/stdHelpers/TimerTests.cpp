/*
 * Tests KORTimer, KORTargetTimer and HeartBeatMonitor against a fake microsecond clock that the
 * fixture installs through KORTimer::setTimeSource, so time moves only when a test calls
 * advanceMs. SetUp sets the clock before each test, and TearDown passes nullptr to setTimeSource
 * afterwards. HeartBeatMonitor is tested as the side that sends beats: poll says whether to send,
 * and its counters track missed beats and replies.
 */
#include "KORTimer.h"

#include <gtest/gtest.h>

namespace
{
// Read by fakeClock, a plain function with no state of its own.
int64_t fakeNowUs = 0;
int64_t fakeClock()
{
    return fakeNowUs;
}
void advanceMs(int64_t ms)
{
    fakeNowUs += ms * 1000;
}

// Steps a fake clock instead of sleeping; every timer in these tests reads it.
class FakeClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set anew before every test, since advanceMs in one test would otherwise carry into the
        // next.
        fakeNowUs = 5000000000;
        KORTimer::setTimeSource(&fakeClock);
    }
    void TearDown() override { KORTimer::setTimeSource(nullptr); }
};

using KorTimers = FakeClockTest;
using HeartBeat = FakeClockTest;
} // namespace

TEST_F(KorTimers, ATimerNotStartedMeasuresFromTheClockEpoch)
{
    KORTimer timer;
    // A timer never started measures from zero on the clock, so it reads the whole fake time:
    // 5000000000 µs / 1000 = 5000000 ms.
    EXPECT_EQ(timer.elapsedMilliseconds(), fakeNowUs / 1000);
    timer.start();
    EXPECT_EQ(timer.elapsedMilliseconds(), 0);
}

TEST_F(KorTimers, ElapsedSecondsTruncatesTheMilliseconds)
{
    KORTimer timer;
    timer.start();
    advanceMs(1999);
    EXPECT_EQ(timer.elapsedMilliseconds(), 1999);
    // 1999 ms gives 1 s: truncated, not rounded to 2.
    EXPECT_EQ(timer.elapsedSeconds(), 1);
}

TEST_F(KorTimers, TargetTimerExpiresAtItsTargetAndRestartsWhenAskedTo)
{
    KORTargetTimer timer(10000);
    advanceMs(9999);
    EXPECT_FALSE(timer.expired(true, -1));
    advanceMs(1);
    // Exactly 10000 ms expires; the next call is false because true restarted the timer at the
    // expiry.
    EXPECT_TRUE(timer.expired(true, -1));
    EXPECT_FALSE(timer.expired(true, -1));
}

TEST_F(KorTimers, ANewTargetReplacesTheOldOneAndAnExpiredTimerKeepsRunningWithoutReset)
{
    KORTargetTimer timer(10000);
    advanceMs(500);
    // The new 400 ms target is below the 500 ms passed, so it expires at once; false leaves the
    // timer running, so it reads expired again, and checkExpired(501) is false at 500 ms.
    EXPECT_TRUE(timer.expired(false, 400));
    EXPECT_EQ(timer.getTarget(), 400);
    EXPECT_TRUE(timer.expired(false, -1));
    EXPECT_FALSE(timer.checkExpired(501));
}

TEST_F(HeartBeat, AConnectionSendsAtOnceThenOnlyWhenTheIntervalEnds)
{
    HeartBeatMonitor monitor;
    // The first connected poll sends at once; the next send comes only after 10000 ms more.
    EXPECT_TRUE(monitor.poll(true));
    advanceMs(9999);
    EXPECT_FALSE(monitor.poll(true));
    advanceMs(1);
    EXPECT_TRUE(monitor.poll(true));
    EXPECT_FALSE(monitor.poll(true));
}

TEST_F(HeartBeat, UnansweredIntervalsCountOneTwoThreeFour)
{
    HeartBeatMonitor monitor;
    ASSERT_TRUE(monitor.poll(true));
    for (int expected = 1; expected <= 4; ++expected)
    {
        // Each whole interval passed without setResponded adds one missed beat.
        advanceMs(HeartBeatMonitor::beatIntervalMs);
        EXPECT_TRUE(monitor.poll(true));
        EXPECT_EQ(monitor.getMissedBeats(), expected);
    }
    EXPECT_EQ(monitor.getTotalMissed(), 4);
}

TEST_F(HeartBeat, AConsoleThatAnswersEveryBeatNeverMissesOne)
{
    HeartBeatMonitor monitor;
    ASSERT_TRUE(monitor.poll(true));
    for (int beat = 0; beat < 100; ++beat)
    {
        // The reply lands 1000 ms into each interval, before the poll, so missed stays 0 and all
        // 100 replies count.
        advanceMs(1000);
        monitor.setResponded();
        advanceMs(HeartBeatMonitor::beatIntervalMs - 1000);
        EXPECT_TRUE(monitor.poll(true));
        EXPECT_EQ(monitor.getMissedBeats(), 0);
    }
    EXPECT_EQ(monitor.getReplies(), 100);
}

TEST_F(HeartBeat, AReplyClearsTheMissedCount)
{
    HeartBeatMonitor monitor;
    monitor.poll(true);
    advanceMs(HeartBeatMonitor::beatIntervalMs);
    monitor.poll(true);
    advanceMs(HeartBeatMonitor::beatIntervalMs);
    monitor.poll(true);
    ASSERT_EQ(monitor.getMissedBeats(), 2);
    monitor.setResponded();
    EXPECT_EQ(monitor.getMissedBeats(), 0);
    EXPECT_EQ(monitor.getTotalMissed(), 2);
}

TEST_F(HeartBeat, DetachingSendsOnceAndResetsTheCountersThenStaysQuiet)
{
    HeartBeatMonitor monitor;
    monitor.poll(true);
    advanceMs(HeartBeatMonitor::beatIntervalMs);
    monitor.poll(true);
    ASSERT_EQ(monitor.getMissedBeats(), 1);

    // Polling with false sends once and zeroes both missed counters; later polls with false send
    // nothing, even three intervals on.
    EXPECT_TRUE(monitor.poll(false));
    EXPECT_EQ(monitor.getMissedBeats(), 0);
    EXPECT_EQ(monitor.getTotalMissed(), 0);
    EXPECT_FALSE(monitor.poll(false));
    advanceMs(3 * HeartBeatMonitor::beatIntervalMs);
    EXPECT_FALSE(monitor.poll(false));
}
