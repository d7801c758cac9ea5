// Keeps one kind of diagnostic line from flooding the log: a peer that sends
// malformed records or reconnects in a loop would otherwise write a line each time.
// The first few lines pass, then one line per period carries the count held back.
// Thread-safe; the clock is injectable so tests need not wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

class LogRateLimiter
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr unsigned defaultBurst = 5;
    static constexpr std::chrono::seconds defaultPeriod { 10 };

    explicit LogRateLimiter(unsigned burstIn = defaultBurst,
                            std::chrono::steady_clock::duration periodIn = defaultPeriod, Clock clockIn = {})
        : burst(burstIn), period(periodIn), clock(clockIn ? std::move(clockIn) : Clock(&std::chrono::steady_clock::now)),
          freeLines(burstIn)
    {
    }

    // For one occurrence: true when `line` should be written. When lines were held back
    // since the last one written, their count is appended to it.
    bool admit(std::string& line)
    {
        uint64_t held = 0;
        if (!admit(held))
            return false;
        if (held > 0)
            line += " (" + std::to_string(held) + " more like this held back)";
        return true;
    }

    // As above, giving the count held back instead of appending it.
    bool admit(uint64_t& heldBefore)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto now = clock();
        // A calm spell of a whole period earns a fresh burst.
        if (seenAny && now - lastSeen >= period)
            freeLines = burst;
        seenAny = true;
        lastSeen = now;
        heldBefore = 0;
        if (freeLines > 0)
            --freeLines;
        else if (now - lastWritten < period)
        {
            ++heldBack;
            return false;
        }
        heldBefore = heldBack;
        heldBack = 0;
        lastWritten = now;
        return true;
    }

private:
    const unsigned burst;
    const std::chrono::steady_clock::duration period;
    const Clock clock;
    std::mutex lock; // guards the fields below
    unsigned freeLines;
    uint64_t heldBack = 0;
    bool seenAny = false;
    std::chrono::steady_clock::time_point lastSeen {};
    std::chrono::steady_clock::time_point lastWritten {};
};
