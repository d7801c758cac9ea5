// Millisecond stopwatches for the comms code and the heartbeat supervision of the console link.
// They run on the monotonic clock, so moving the wall clock never stretches or shortens an interval.
#pragma once

#include <cstdint>

class KORTimer
{
public:
    // Microseconds; replaceable so tests can step time instead of sleeping.
    using TimeSource = int64_t (*)();

    // Not started yet: measures from the clock's epoch until start() or reset(true).
    KORTimer() { reset(false); }

    int64_t start();
    int64_t stop(bool restart);
    int64_t reset(bool restart) { return stop(restart); }

    int64_t elapsedMilliseconds() const { return (now() - startTime) / 1000; }
    int64_t elapsedSeconds() const { return elapsedMilliseconds() / 1000; }

    static int64_t now();
    // nullptr restores the monotonic clock. Process-wide: only for tests that own every timer in use.
    static void setTimeSource(TimeSource source);

private:
    int64_t startTime = 0;
    int64_t stopTime = 0;
};

class KORTargetTimer
{
public:
    explicit KORTargetTimer(long long targetMs) { setTargetTimeInc(targetMs); }

    // New interval, counted from now.
    void setTargetTimeInc(long long targetMs)
    {
        target = targetMs;
        timer.reset(true);
    }

    bool checkExpired(long long ms) const { return timer.elapsedMilliseconds() >= ms; }

    // newTarget >= 0 replaces the interval first; an expired timer restarts when resetIfExpired is set.
    bool expired(bool resetIfExpired, long long newTarget = -1);

    int64_t elapsedMilliseconds() const { return timer.elapsedMilliseconds(); }
    void reset(bool restart) { timer.reset(restart); }
    long long getTarget() const { return target; }

private:
    KORTimer timer;
    long long target = 0;
};

// Decides when a heartbeat is due and counts the intervals the console left unanswered.
// Not synchronised: the owner calls it under its own lock.
class HeartBeatMonitor
{
public:
    static constexpr long long beatIntervalMs = 10000;

    // The interval is only shortened by tests; the product always beats every 10 s.
    explicit HeartBeatMonitor(long long intervalMs = beatIntervalMs) : interval(intervalMs), beatTimer(intervalMs) {}

    // Called on every house-keeping tick; true means send one heartbeat now.
    bool poll(bool attached);
    void setResponded();

    int getMissedBeats() const { return missedBeats; }
    int getTotalMissed() const { return totalMissed; }
    int getReplies() const { return replies; }

private:
    long long interval = beatIntervalMs;
    bool active = false;
    bool awaitingReply = false;
    KORTargetTimer beatTimer;
    int replies = 0;
    int missedBeats = 0;
    int totalMissed = 0;
};
