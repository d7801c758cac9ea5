// Single-slot hand-over of a small plain value from one writing thread to any
// number of readers, without locks: the host's play position goes from the audio
// thread to the instance's console cycle, the desk description from the message
// thread to the cycle and the editor.
//
// A sequence lock over atomic 64-bit words. The writer never waits and never
// allocates (two counter stores and one relaxed store per word), so the audio
// thread may call store() from its callback. A reader copies the words and
// retries when the writer was inside store() meanwhile, so it never returns a
// torn value. Every shared byte is an atomic, so there is no data race in the
// language's sense either. One writer at a time: two threads that both write
// must be ordered by something else (a host never runs one instance's
// processBlock on two threads at once). Plain C++, no JUCE.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

template <typename T>
class SnapshotExchange
{
    static_assert(std::is_trivially_copyable<T>::value, "a snapshot is copied as bytes");
    static_assert(std::is_default_constructible<T>::value, "readers start from a default value");

public:
    SnapshotExchange() noexcept { store(T {}); sequence.store(0, std::memory_order_relaxed); }
    explicit SnapshotExchange(const T& initial) noexcept { store(initial); sequence.store(0, std::memory_order_relaxed); }

    SnapshotExchange(const SnapshotExchange&) = delete;
    SnapshotExchange& operator=(const SnapshotExchange&) = delete;

    // Writer side: wait-free, no allocation.
    void store(const T& value) noexcept
    {
        Words image {};
        std::memcpy(image.data(), static_cast<const void*>(&value), sizeof(T));
        const uint32_t start = sequence.load(std::memory_order_relaxed);
        sequence.store(start + 1, std::memory_order_relaxed); // odd: writing
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < numWords; ++i)
            words[i].store(image[i], std::memory_order_relaxed);
        sequence.store(start + 2, std::memory_order_release);
    }

    // Reader side: a consistent copy, or false (out untouched) when the writer kept
    // the slot busy for `attempts` tries in a row.
    bool tryLoad(T& out, int attempts = 64) const noexcept
    {
        Words image;
        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            const uint32_t before = sequence.load(std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;
            for (size_t i = 0; i < numWords; ++i)
                image[i] = words[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before)
            {
                std::memcpy(static_cast<void*>(&out), image.data(), sizeof(T));
                return true;
            }
        }
        return false;
    }

    // A consistent copy; yields to the writer while it is inside store().
    T load() const noexcept
    {
        T value {};
        while (!tryLoad(value))
            std::this_thread::yield();
        return value;
    }

    // Number of stores since construction (moves on by one per store). A reader that
    // keeps the last count it saw can tell whether anything new arrived.
    uint32_t getVersion() const noexcept { return sequence.load(std::memory_order_acquire) / 2; }

private:
    static constexpr size_t numWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    using Words = std::array<uint64_t, numWords>;

    std::atomic<uint32_t> sequence { 0 };
    std::array<std::atomic<uint64_t>, numWords> words {};

    static_assert(std::atomic<uint64_t>::is_always_lock_free, "the writer must never take a lock");
};

// The host's transport as the audio callback last saw it: the part the console
// reports (play, record, time, frame rate) and the loop flag the cycle needs.
struct PlayPosition
{
    static constexpr int32_t frameRateUnknown = 99; // the host's "unknown" frame-rate value

    double timeInSeconds = 0.0;
    int32_t frameRate = frameRateUnknown; // juce::AudioPlayHead::FrameRateType value
    bool isPlaying = false;
    bool isRecording = false;
    bool isLooping = false;
};
static_assert(std::is_trivially_copyable<PlayPosition>::value, "copied by the audio thread as bytes");

using PlayPositionExchange = SnapshotExchange<PlayPosition>;
