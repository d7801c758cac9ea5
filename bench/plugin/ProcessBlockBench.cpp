// processBlock with the play-position hand-over, side by side with a processor
// that only does the pass-through (denormals off, extra outputs cleared).
//
//   zcProcessBlockBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "CommsManagerInterface.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <functional>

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

// Runs blocks of `processor` under a running play head. `beforeBlock`, when given,
// runs before each block outside the timing.
template <typename Processor>
void runBlocks(benchmark::State& state, Processor& processor, const std::function<void()>& beforeBlock = {})
{
    RunningPlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(48000.0, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    double worstMicros = 0.0;
    for (auto _ : state)
    {
        if (!beforeBlock)
        {
            processor.processBlock(buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
            continue;
        }
        state.PauseTiming();
        beforeBlock();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock(buffer, midi);
        worstMicros = std::max(worstMicros,
                               std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (beforeBlock)
        state.counters["worst_block_us"] = worstMicros;
    processor.setPlayHead(nullptr);
}

template <typename Processor>
void runBlocks(benchmark::State& state)
{
    Processor processor;
    runBlocks(state, processor);
}

// A host that must be called from the audio thread, every control touched, moved and
// released at once (a console reset of 108 controls: 324 calls) waiting: each block
// makes at most maxHostCallsPerBlock of them. The argument stands for what one call
// costs inside such a host, in microseconds (Ardour: 5-50).
void BM_ProcessBlockDeliveringA108ControlBurst(benchmark::State& state)
{
    struct SlowHost : juce::AudioProcessorListener
    {
        std::chrono::microseconds cost;
        void spend() const
        {
            const auto until = std::chrono::steady_clock::now() + cost;
            while (std::chrono::steady_clock::now() < until)
            {
            }
        }
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { spend(); }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { spend(); }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { spend(); }
    } host;
    host.cost = std::chrono::microseconds(state.range(0));

    ZemlarkControlAudioProcessor processor;
    processor.consoleState.setHostCallRoute(HostNotifier::Route::audioThread);
    processor.addListener(&host);
    auto& console = processor.consoleState;
    runBlocks(state, processor, [&console] {
        if (console.getHostCallsWaiting() == 0) // drained: the next burst
            for (int c = 0; c < getMaxControls(); ++c)
                console.recordParameter(c, 0.5f, true);
    });
    processor.removeListener(&host);
}

void BM_ProcessBlockOnTheAudioRouteWithNothingWaiting(benchmark::State& state)
{
    ZemlarkControlAudioProcessor processor;
    processor.consoleState.setHostCallRoute(HostNotifier::Route::audioThread);
    runBlocks(state, processor);
}

void BM_PassThroughOnly(benchmark::State& state) { runBlocks<BarePassThrough<false>>(state); }
void BM_PassThroughAndHostQuery(benchmark::State& state) { runBlocks<BarePassThrough<true>>(state); }
void BM_ProcessBlockWithPlayPositionHandOver(benchmark::State& state) { runBlocks<ZemlarkControlAudioProcessor>(state); }
} // namespace

BENCHMARK(BM_PassThroughOnly);
BENCHMARK(BM_PassThroughAndHostQuery);
BENCHMARK(BM_ProcessBlockWithPlayPositionHandOver);
BENCHMARK(BM_ProcessBlockOnTheAudioRouteWithNothingWaiting);
BENCHMARK(BM_ProcessBlockDeliveringA108ControlBurst)->Arg(0)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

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
