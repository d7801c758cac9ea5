// The audio callback must never allocate: every operator new while a block runs is counted.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocationsWhileCounting { 0 };

void* allocate(std::size_t size)
{
    if (countingThisThread)
        ++allocationsWhileCounting;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace
{
class PlayingHost : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setIsRecording(true);
        info.setTimeInSeconds(3723.5);
        info.setFrameRate(FrameRate().withBaseRate(30).withDrop());
        return info;
    }
};

class CountAllocations
{
public:
    CountAllocations() { allocationsWhileCounting = 0; countingThisThread = true; }
    ~CountAllocations() { countingThisThread = false; }
    int count() const { return allocationsWhileCounting.load(); }
};
} // namespace

TEST(AudioCallback, ProcessBlockWithThePlayPositionDoesNotAllocate)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own operator new takes precedence; counted in the plain build";
#endif
    ZemlarkControlAudioProcessor processor;
    PlayingHost host;
    processor.setPlayHead(&host);
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;

    {
        CountAllocations counter;
        for (int block = 0; block < 100; ++block)
            processor.processBlock(buffer, midi);
        EXPECT_EQ(counter.count(), 0);
    }

    // The counter itself works: an allocation on this thread is seen.
    {
        CountAllocations counter;
        auto* probe = new int(5);
        delete probe;
        EXPECT_EQ(counter.count(), 1);
    }
    processor.setPlayHead(nullptr);
}
