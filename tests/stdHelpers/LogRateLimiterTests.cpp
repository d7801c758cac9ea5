// The rate limit of repeated diagnostic lines, on an injected clock.
#include "LogRateLimiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// One call to admit at time at, with the result and the held count it must produce.
struct Occurrence
{
    std::chrono::milliseconds at;
    bool written;
    // Is 0 for every occurrence that is held back, so admit must also write the count when it
    // refuses.
    uint64_t heldBefore; // count carried by a written line
};

struct LimiterCase
{
    const char* what;
    std::vector<Occurrence> occurrences;
};

// Burst of 3, period of 10 s.
const LimiterCase limiterCases[] = {
    { "the first few pass", { { 0ms, true, 0 }, { 1ms, true, 0 }, { 2ms, true, 0 } } },
    { "then the rest of the period is held back",
      { { 0ms, true, 0 }, { 1ms, true, 0 }, { 2ms, true, 0 }, { 3ms, false, 0 }, { 9s, false, 0 } } },
    { "one line per period carries the count",
      { { 0s, true, 0 }, { 1s, true, 0 }, { 2s, true, 0 }, { 3s, false, 0 }, { 4s, false, 0 }, { 12s, true, 2 },
        { 13s, false, 0 }, { 21s, false, 0 }, { 22s, true, 2 } } },
    { "a calm spell earns a fresh burst and reports what was held",
      { { 0s, true, 0 }, { 0s, true, 0 }, { 0s, true, 0 }, { 1s, false, 0 }, { 30s, true, 1 }, { 30s, true, 0 },
        { 30s, true, 0 }, { 30s, false, 0 } } },
    { "occurrences spread wider than the period all pass",
      { { 0s, true, 0 }, { 10s, true, 0 }, { 20s, true, 0 }, { 30s, true, 0 }, { 40s, true, 0 } } },
};
} // namespace

TEST(LogRateLimiter, PassesTheFirstFewThenOneCountPerPeriod)
{
    // Each case uses a new limiter and a new clock, so the cases do not affect each other.
    for (const auto& c : limiterCases)
    {
        std::chrono::steady_clock::time_point now {};
        // The clock closure reads now by reference, so setting now below moves the limiter's time.
        // Time is measured from the clock's epoch.
        LogRateLimiter limiter(3, 10s, [&] { return now; });
        for (size_t i = 0; i < c.occurrences.size(); ++i)
        {
            const auto& o = c.occurrences[i];
            now = std::chrono::steady_clock::time_point {} + o.at;
            // The value is preset so the check shows admit always writes held, even when it
            // refuses.
            uint64_t held = 12345;
            EXPECT_EQ(limiter.admit(held), o.written) << c.what << ", occurrence " << i;
            EXPECT_EQ(held, o.heldBefore) << c.what << ", occurrence " << i;
        }
    }
}

// Burst of 1: the first line passes unchanged, the next four are held, and the first line after a
// full period carries the 4 in its text.
TEST(LogRateLimiter, AWrittenLineCarriesTheCountHeldBack)
{
    std::chrono::steady_clock::time_point now {};
    LogRateLimiter limiter(1, 10s, [&] { return now; });
    std::string first = "bad record";
    EXPECT_TRUE(limiter.admit(first));
    EXPECT_EQ(first, "bad record");
    for (int i = 0; i < 4; ++i)
    {
        std::string line = "bad record";
        EXPECT_FALSE(limiter.admit(line));
    }
    now += 10s;
    std::string line = "bad record";
    // This string form of admit appends the held count to the line it lets through.
    EXPECT_TRUE(limiter.admit(line));
    EXPECT_EQ(line, "bad record (4 more like this held back)");
}
