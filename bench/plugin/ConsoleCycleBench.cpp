// CPU cost of the 40 ms console cycle for a full desk: 65 instances (64 channels
// and the master) attached to a stand-in console over the loopback link.
//
//   zcConsoleCycleBench                      all figures
//   zcConsoleCycleBench --benchmark_filter=Timers   the real timers only
//
// One "iteration" of the cycle benchmarks is one 40 ms tick of all 65 instances, so
// (time per iteration) / 40 ms is the share of one core the desk's cycles take.
#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "ConsoleSim.h"
#include "PluginProcessor.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int numInstances = 65; // channels 0-63 and the master (64)
constexpr double tickMs = ZCLocalProcessorData::cycleIntervalMs;

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class Desk
{
public:
    Desk()
    {
        CommsManager::Settings settings;
        settings.port = 0; // never the console's own port
        CommsManagerInterface::setDefaultSettings(settings);

        for (int channel = 0; channel < numInstances; ++channel)
        {
            auto processor = std::make_unique<ZemlarkControlAudioProcessor>();
            for (int id : { 0, 1, 2 })
                processor->stopTimer(id); // the benchmark drives the cycles itself
            processor->comms->lockChannel(channel, 1, true, false);
            processor->consoleState.setNewChannel(channel, 1);
            processors.push_back(std::move(processor));
        }
        comms->run();
        console.connect(comms->getListeningPort(), 5000);
        while (!comms->consoleAttached())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tickAll(); // the first tick after attaching sends everything once
        settle();
    }

    void tickAll()
    {
        for (auto& processor : processors)
            processor->consoleState.hiResTimerCallback();
    }

    // Lets the link's writer catch up and forgets what the console received.
    void settle()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        console.clearReceived();
    }

    std::vector<std::unique_ptr<ZemlarkControlAudioProcessor>> processors;
    juce::SharedResourcePointer<CommsManagerInterface> comms;
    ConsoleSim console;
};

std::unique_ptr<Desk> theDesk; // made on first use, gone before the framework shuts down

Desk& desk()
{
    if (theDesk == nullptr)
        theDesk = std::make_unique<Desk>();
    return *theDesk;
}

void reportShareOfACore(benchmark::State& state, double seconds)
{
    const double perTick = seconds / double(state.iterations());
    state.counters["core_percent"] = 100.0 * perTick / (tickMs / 1000.0);
}

// No value changes anywhere: every instance scans its range and finds nothing to send.
void BM_CycleAllInstancesIdle(benchmark::State& state)
{
    auto& d = desk();
    const double start = processCpuSeconds();
    for (auto _ : state)
        d.tickAll();
    reportShareOfACore(state, processCpuSeconds() - start);
}
BENCHMARK(BM_CycleAllInstancesIdle)->Unit(benchmark::kMicrosecond);

// Host automation moves every control of every instance by more than a step each
// tick: 64 x 50 + 58 values sent to the console per tick.
void BM_CycleAllControlsMovingInTheHost(benchmark::State& state)
{
    auto& d = desk();
    bool up = false;
    const double start = processCpuSeconds();
    for (auto _ : state)
    {
        up = !up;
        for (auto& processor : d.processors)
            for (auto* parameter : processor->consoleState.parameters)
                parameter->setValue(up ? 0.75f : 0.25f);
        d.tickAll();
        d.console.clearReceived();
    }
    reportShareOfACore(state, processCpuSeconds() - start);
}
BENCHMARK(BM_CycleAllControlsMovingInTheHost)->Unit(benchmark::kMicrosecond);

// The console moves every control of every instance each tick: one parameter record
// per control through the receive queues, applied by the cycle, told to the host on
// the message thread (included), and echoed back to the console by the scan.
void BM_CycleAllControlsMovingOnTheConsole(benchmark::State& state)
{
    auto& d = desk();
    bool up = false;
    const double start = processCpuSeconds();
    for (auto _ : state)
    {
        up = !up;
        for (int channel = 0; channel < numInstances; ++channel)
        {
            const auto& cs = d.processors[size_t(channel)]->consoleState;
            for (int c = cs.firstControl(); c < cs.endControl(); ++c)
                d.comms->addToChannelQ(channel, ZCP::makeBlock(ZCP::setParameter(channel, c, up ? 0.75f : 0.25f)));
        }
        d.tickAll();
        for (auto& processor : d.processors)
            processor->consoleState.deliverHostCalls();
        d.console.clearReceived();
    }
    reportShareOfACore(state, processCpuSeconds() - start);
}
BENCHMARK(BM_CycleAllControlsMovingOnTheConsole)->Unit(benchmark::kMicrosecond);

// The real thing: 65 high-resolution timer threads running the cycle every 40 ms for
// two seconds with nothing changing, measured as process CPU time (thread wake-ups
// and the link's own threads included).
void BM_TimersAllInstancesIdle(benchmark::State& state)
{
    auto& d = desk();
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state)
    {
        for (auto& processor : d.processors)
            processor->consoleState.startCommsTimer(true);
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        for (auto& processor : d.processors)
            processor->consoleState.startCommsTimer(false);
    }
    state.counters["core_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_TimersAllInstancesIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference for the line above: 65 of the framework's high-resolution timers at 40 ms
// with empty callbacks, i.e. what the thread wake-ups alone cost on this machine.
void BM_TimersEmptyCallbacksReference(benchmark::State& state)
{
    struct EmptyTimer : juce::HighResolutionTimer
    {
        void hiResTimerCallback() override {}
    };
    std::vector<std::unique_ptr<EmptyTimer>> timers;
    for (int i = 0; i < numInstances; ++i)
        timers.push_back(std::make_unique<EmptyTimer>());
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state)
    {
        for (auto& timer : timers)
            timer->startTimer(int(tickMs));
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        for (auto& timer : timers)
            timer->stopTimer();
    }
    state.counters["core_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_TimersEmptyCallbacksReference)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theDesk.reset();
    return 0;
}
