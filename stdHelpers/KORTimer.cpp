/*
 * Reads microseconds from a test source or the steady clock, and builds stopwatches, target timers
 * and the heartbeat schedule on that reading.
 */
#include "KORTimer.h"

#include <atomic>
#include <chrono>

namespace
{
std::atomic<KORTimer::TimeSource> timeSource { nullptr };
}

int64_t KORTimer::now()
{
    if (auto source = timeSource.load(std::memory_order_relaxed))
        return source();
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void KORTimer::setTimeSource(TimeSource source)
{
    timeSource.store(source);
}

int64_t KORTimer::start()
{
    startTime = now();
    return startTime;
}

int64_t KORTimer::stop(bool restart)
{
    stopTime = now();
    if (restart)
        return start();
    return stopTime;
}

bool KORTargetTimer::expired(bool resetIfExpired, long long newTarget)
{
    if (newTarget >= 0)
        target = newTarget;
    const bool result = checkExpired(target);
    if (result && resetIfExpired)
        timer.reset(true);
    return result;
}

// A change of attached resets the counters and timer and returns true once; after that each
// expired interval returns true, counting a miss if no reply came since the last beat. Example, 10
// s interval: attach at 0 sends; no reply, so at 10 s missedBeats is 1; a reply at 12 s clears it;
// at 20 s it sends with no miss.
bool HeartBeatMonitor::poll(bool attached)
{
    bool sendNow = false;
    if (attached != active)
    {
        active = attached;
        awaitingReply = true;
        beatTimer.reset(true);
        replies = 0;
        missedBeats = 0;
        totalMissed = 0;
        beatTimer.setTargetTimeInc(interval);
        sendNow = true;
    }
    if (!active || !beatTimer.expired(true))
        return sendNow;

    beatTimer.reset(true);
    if (awaitingReply)
    {
        ++missedBeats;
        ++totalMissed;
    }
    awaitingReply = true;
    return true;
}

void HeartBeatMonitor::setResponded()
{
    ++replies;
    awaitingReply = false;
    missedBeats = 0;
}
