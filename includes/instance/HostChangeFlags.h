// Which controls the host has set since the console cycle last looked: one bit per
// control, set from any thread (the host's audio, GUI or state threads) without
// waiting, taken by the cycle's scan. The scan then reads only the parameters that
// may have moved instead of all of them every 40 ms, which on a full desk is the
// difference between touching 3258 parameter objects per tick and touching a few.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class HostChangeFlags
{
public:
    static constexpr int capacity = 128;

    // Any thread, wait-free. Out-of-range indices are ignored.
    void mark(int control) noexcept
    {
        if (control < 0 || control >= capacity)
            return;
        words[size_t(control / 64)].fetch_or(uint64_t(1) << (control % 64), std::memory_order_acq_rel);
    }

    void markAll() noexcept
    {
        for (auto& word : words)
            word.store(~uint64_t(0), std::memory_order_release);
    }

    // The scan: calls fn(control) for every marked control in [first, end), in order,
    // after clearing its mark (marks outside the range stay). A mark set while fn runs
    // is seen by the next call.
    template <typename Fn>
    void take(int first, int end, Fn fn)
    {
        if (first < 0)
            first = 0;
        if (end > capacity)
            end = capacity;
        for (int w = first / 64; w * 64 < end; ++w)
        {
            const int base = w * 64;
            uint64_t mask = ~uint64_t(0);
            if (first > base)
                mask &= ~uint64_t(0) << (first - base);
            if (end < base + 64)
                mask &= (uint64_t(1) << (end - base)) - 1;
            uint64_t bits = words[size_t(w)].fetch_and(~mask, std::memory_order_acq_rel) & mask;
            while (bits != 0)
            {
                const int bit = __builtin_ctzll(bits);
                bits &= bits - 1;
                fn(base + bit);
            }
        }
    }

    bool isMarked(int control) const noexcept
    {
        if (control < 0 || control >= capacity)
            return false;
        return (words[size_t(control / 64)].load(std::memory_order_acquire) >> (control % 64)) & 1u;
    }

private:
    std::array<std::atomic<uint64_t>, capacity / 64> words {};
};
