// processBlock with the play-position hand-over, side by side with a processor
// that only does the pass-through (denormals off, extra outputs cleared).
//
//   zcProcessBlockBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "CommsManagerInterface.h"
#include "PluginProcessor.h"

namespace
{
constexpr int blockSize = 256;

// A host whose transport is running, as during playback.
class RunningPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setTimeInSeconds(seconds);
        info.setFrameRate(FrameRate().withBaseRate(25));
        seconds += blockSize / 48000.0;
        return info;
    }

private:
    mutable double seconds = 12.0;
};

// The pass-through alone: what processBlock did before the hand-over existed.
// With askHost it also asks the host for the position and drops it, which
// separates the host's own cost from the hand-over's.
template <bool askHost>
class BarePassThrough : public juce::AudioProcessor
{
public:
    BarePassThrough()
        : AudioProcessor(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
    }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;
        for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
            buffer.clear(channel, 0, buffer.getNumSamples());
        if constexpr (askHost)
            if (auto* host = getPlayHead())
                benchmark::DoNotOptimize(host->getPosition());
    }
    using juce::AudioProcessor::processBlock;
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

template <typename Processor>
void runBlocks(benchmark::State& state)
{
    Processor processor;
    RunningPlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(48000.0, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    processor.setPlayHead(nullptr);
}

void BM_PassThroughOnly(benchmark::State& state) { runBlocks<BarePassThrough<false>>(state); }
void BM_PassThroughAndHostQuery(benchmark::State& state) { runBlocks<BarePassThrough<true>>(state); }
void BM_ProcessBlockWithPlayPositionHandOver(benchmark::State& state) { runBlocks<ZemlarkControlAudioProcessor>(state); }
} // namespace

BENCHMARK(BM_PassThroughOnly);
BENCHMARK(BM_PassThroughAndHostQuery);
BENCHMARK(BM_ProcessBlockWithPlayPositionHandOver);

int main(int argc, char** argv)
{
    auto settings = CommsManagerInterface::getDefaultSettings();
    settings.port = 0;
    CommsManagerInterface::setDefaultSettings(settings);
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
