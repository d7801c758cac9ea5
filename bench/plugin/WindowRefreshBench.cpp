// One 40 ms refresh tick of an open channel window (automation, dynamics and Tern
// EQ rows and the fader strip), with nothing changing and with every control of the
// channel changing by more than a step, alone and followed by the window's paint of
// what the tick invalidated. Also a master window. No screen: the editor paints
// into an image, as a host's window would be painted.
//
//   zcWindowRefreshBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "CommsManagerInterface.h"
#include "MainScreen.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ScreenAutom.h"
#include "ScreenDyn.h"
#include "ScreenEQKest.h"
#include "ScreenEQTern.h"
#include "ScreenFader.h"
#include "ScreenMasterEvents.h"
#include "ScreenMasterFaders.h"

#include <memory>
#include <vector>

namespace
{
struct OpenChannelWindow
{
    explicit OpenChannelWindow(int channel)
    {
        for (int id : { 0, 1, 2 })
            processor.stopInstanceTimer(id);
        processor.consoleState.firstTime = false;
        processor.comms->lockChannel(channel, 1, true, false);
        processor.consoleState.setNewChannel(channel, 1);
        editor.reset(static_cast<ZemlarkControlAudioProcessorEditor*>(processor.createEditorIfNeeded()));
        auto& main = editor->getMainScreen();
        for (ScreenBase* screen : std::initializer_list<ScreenBase*> {
                 &main.getAutom(), &main.getDyn(), &main.getEQTern(), &main.getEQKest(), &main.getFader(),
                 &main.getMasterEvents(), &main.getMasterFaders() })
            if (screen->isVisible())
            {
                screen->stopTimer(ScreenBase::refreshTimer); // ticked by the benchmark instead
                screens.push_back(screen);
            }
        tick();
        canvas = juce::Image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        paint();
    }

    ~OpenChannelWindow()
    {
        processor.editorBeingDeleted(editor.get());
        editor.reset();
        processor.comms->lockChannel(processor.consoleState.channel.load(), 1, false, false);
    }

    void tick()
    {
        for (auto* screen : screens)
            screen->refreshNow();
    }

    void paint()
    {
        juce::Graphics g(canvas);
        editor->paintEntireComponent(g, true);
    }

    // Every control of the instance's range to one of two values far apart.
    void moveEverything(bool high)
    {
        auto& state = processor.consoleState;
        for (int c = state.firstControl(); c < state.endControl(); ++c)
            state.parameters[size_t(c)]->setValue(high ? 0.8f : 0.2f);
        state.deliverHostCalls();
    }

    ZemlarkControlAudioProcessor processor;
    std::unique_ptr<ZemlarkControlAudioProcessorEditor> editor;
    std::vector<ScreenBase*> screens;
    juce::Image canvas;
};

constexpr int channel = 3;

void BM_ChannelWindowTickIdle(benchmark::State& state)
{
    OpenChannelWindow window(channel);
    for (auto _ : state)
        window.tick();
}
BENCHMARK(BM_ChannelWindowTickIdle)->Unit(benchmark::kMicrosecond);

void BM_ChannelWindowTickAndPaintIdle(benchmark::State& state)
{
    OpenChannelWindow window(channel);
    for (auto _ : state)
    {
        window.tick();
        window.paint();
    }
}
BENCHMARK(BM_ChannelWindowTickAndPaintIdle)->Unit(benchmark::kMicrosecond);

// Every control of the window's instance moves before each tick; with `paint` the
// window then paints what the tick invalidated.
void tickWithEverythingMoving(benchmark::State& state, int windowChannel, bool paint)
{
    OpenChannelWindow window(windowChannel);
    bool high = false;
    for (auto _ : state)
    {
        high = !high;
        window.moveEverything(high);
        window.tick();
        if (paint)
            window.paint();
    }
}

void BM_ChannelWindowTickAllChanging(benchmark::State& state)
{
    tickWithEverythingMoving(state, channel, false);
}
BENCHMARK(BM_ChannelWindowTickAllChanging)->Unit(benchmark::kMicrosecond);

void BM_ChannelWindowTickAndPaintAllChanging(benchmark::State& state)
{
    tickWithEverythingMoving(state, channel, true);
}
BENCHMARK(BM_ChannelWindowTickAndPaintAllChanging)->Unit(benchmark::kMicrosecond);

void BM_MasterWindowTickAndPaintAllChanging(benchmark::State& state)
{
    tickWithEverythingMoving(state, ZCP::masterChannel, true);
}
BENCHMARK(BM_MasterWindowTickAndPaintAllChanging)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    auto settings = CommsManagerInterface::getDefaultSettings();
    settings.port = 0; // never the console's own port
    CommsManagerInterface::setDefaultSettings(settings);
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
