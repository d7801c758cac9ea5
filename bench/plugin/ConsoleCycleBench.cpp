// CPU cost of the 40 ms console cycle for a full desk: 65 instances (64 channels
// and the master) attached to a stand-in console over the loopback link.
//
//   zcConsoleCycleBench                           all figures
//   zcConsoleCycleBench --benchmark_filter=Idle   the idle desk, clock against timers
//   zcConsoleCycleBench --benchmark_filter=ToHost console move -> host latency
//
// One "iteration" of the cycle benchmarks is one 40 ms tick of all 65 instances, so
// (time per iteration) / 40 ms is the share of one core the desk's cycles take.
//
// The benchmarks run on the main thread while the message thread is a stand-in for the
// framework's own plug-in message thread, as a DAW's process on Linux runs it (tests/support/
// PluginMessageThread.h): host calls and timer ticks posted there are delivered as in a
// host, and the instances quieten its loop as the product does (FrameworkMessageThread.h).
#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "ConsoleSim.h"
#include "FrameworkMessageThread.h"
#include "PluginMessageThread.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int numInstances = 65; // channels 0-63 and the master (64)
constexpr double tickMs = double(ConsoleClock::defaultPeriod.count());

std::unique_ptr<PluginMessageThread> messageThread;

// Runs fn on the message thread and waits for it.
void onMessageThread(std::function<void()> fn)
{
    std::atomic<bool> done { false };
    juce::MessageManager::callAsync([&] {
        fn();
        done = true;
    });
    while (!done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A fresh framework plug-in message thread: its own loop, polling every millisecond, until
// `quieten` hands it to the waiting loop (as the product's first timer tick does).
void restartMessageThread(bool quieten)
{
    messageThread->stopThread(-1);
    messageThread->start();
    if (quieten)
        onMessageThread([] { zcFrameworkThread::adopt(); });
}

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
        for (int channel = 0; channel < numInstances; ++channel)
        {
            auto processor = std::make_unique<ZemlarkControlAudioProcessor>();
            for (int id : { 0, 1, 2 })
                processor->stopInstanceTimer(id); // the benchmark drives the cycles itself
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
        restartMessageThread(true); // the product's loop (its timers are stopped above)
    }

    void tickAll()
    {
        for (auto& processor : processors)
            processor->consoleState.consoleCycle();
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

// How cost grows with the desk: only the first N instances run their cycle (the rest
// stay attached without one, which the floor benchmark shows costs nothing measurable).
void runCycles(Desk& d, int n, bool on)
{
    for (int i = 0; i < n; ++i)
        d.processors[size_t(i)]->consoleState.startCommsTimer(on);
}

// CPU of the whole process over `seconds` of wall time, as a share of one core,
// with `running` in place (thread wake-ups and the link's own threads included).
template <typename Start, typename Stop>
void measureIdle(benchmark::State& state, Start start, Stop stop, int seconds = 2)
{
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state)
    {
        start();
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        stop();
    }
    state.counters["core_percent"] = 100.0 * cpu / wall;
}

// measureIdle with a set of the framework's timers running every 40 ms.
template <typename Timer>
void measureIdleTimers(benchmark::State& state, std::vector<std::unique_ptr<Timer>>& timers)
{
    measureIdle(
        state,
        [&] {
            for (auto& timer : timers)
                timer->startTimer(int(tickMs));
        },
        [&] {
            for (auto& timer : timers)
                timer->stopTimer();
        });
}

// The product: the process's one console clock runs all 65 cycles every 40 ms,
// nothing changing.
void BM_ClockAllInstancesIdle(benchmark::State& state)
{
    auto& d = desk();
    measureIdle(state, [&] { runCycles(d, numInstances, true); }, [&] { runCycles(d, numInstances, false); });
}
BENCHMARK(BM_ClockAllInstancesIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The earlier design, side by side: one framework high-resolution timer thread per
// instance, each running its instance's cycle every 40 ms.
void BM_PerInstanceTimersAllInstancesIdle(benchmark::State& state)
{
    struct CycleTimer : juce::HighResolutionTimer
    {
        explicit CycleTimer(ZCLocalProcessorData& s) : consoleState(s) {}
        ~CycleTimer() override { stopTimer(); }
        void hiResTimerCallback() override { consoleState.consoleCycle(); }
        ZCLocalProcessorData& consoleState;
    };
    auto& d = desk();
    std::vector<std::unique_ptr<CycleTimer>> timers;
    for (auto& processor : d.processors)
        timers.push_back(std::make_unique<CycleTimer>(processor->consoleState));
    measureIdleTimers(state, timers);
}
BENCHMARK(BM_PerInstanceTimersAllInstancesIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the attached desk with no cycle at all (the link's heartbeat, house-keeping
// and the framework's own threads).
void BM_AttachedDeskWithoutCycles(benchmark::State& state)
{
    desk();
    measureIdle(state, [] {}, [] {});
}
BENCHMARK(BM_AttachedDeskWithoutCycles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: 65 of the framework's high-resolution timers at 40 ms with empty
// callbacks, i.e. what one thread per instance costs in wake-ups alone.
void BM_TimersEmptyCallbacksReference(benchmark::State& state)
{
    struct EmptyTimer : juce::HighResolutionTimer
    {
        ~EmptyTimer() override { stopTimer(); }
        void hiResTimerCallback() override {}
    };
    std::vector<std::unique_ptr<EmptyTimer>> timers;
    for (int i = 0; i < numInstances; ++i)
        timers.push_back(std::make_unique<EmptyTimer>());
    measureIdleTimers(state, timers);
}
BENCHMARK(BM_TimersEmptyCallbacksReference)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a host's message thread carries of the idle attached desk besides the clock: every
// instance's own timers as they run once the console is attached (house-keeping every
// 500 ms: attachment, desk usage, store question), with the clock running all 65 cycles.
// Arg 1: the product, the process's one timer hub (one hand-over to the message thread for
// all the ticks due together), whose first tick puts the message thread into the waiting
// loop; arg 0: the earlier design, one framework multi-timer per instance (the framework's
// timer thread wakes and posts for each of them) and the framework's polling loop.
void BM_ClockAndInstanceTimersIdle(benchmark::State& state)
{
    using Processor = ZemlarkControlAudioProcessor;
    struct FrameworkTimers : juce::MultiTimer
    {
        explicit FrameworkTimers(Processor& p) : processor(p) {}
        ~FrameworkTimers() override { stopTimer(Processor::housekeepingTimer); }
        void timerCallback(int id) override { processor.timerCallback(id); }
        Processor& processor;
    };
    auto& d = desk();
    static bool attachmentSeen = false;
    if (!attachmentSeen)
    {
        // The first house-keeping tick after the attach resends everything: not part of idle.
        onMessageThread([&] {
            for (auto& processor : d.processors)
                processor->timerCallback(Processor::housekeepingTimer);
        });
        d.settle();
        attachmentSeen = true;
    }
    const bool hub = state.range(0) == 1;
    restartMessageThread(false); // the product's first hub tick quietens it; the earlier design never did
    std::vector<std::unique_ptr<FrameworkTimers>> perInstance;
    for (auto& processor : d.processors)
        perInstance.push_back(std::make_unique<FrameworkTimers>(*processor));
    measureIdle(
        state,
        [&] {
            runCycles(d, numInstances, true);
            for (size_t i = 0; i < d.processors.size(); ++i)
                if (hub)
                    d.processors[i]->startInstanceTimer(Processor::housekeepingTimer, Processor::housekeepingIntervalMs);
                else
                    perInstance[i]->startTimer(Processor::housekeepingTimer, Processor::housekeepingIntervalMs);
        },
        [&] {
            for (size_t i = 0; i < d.processors.size(); ++i)
            {
                d.processors[i]->stopInstanceTimer(Processor::housekeepingTimer);
                perInstance[i]->stopTimer(Processor::housekeepingTimer);
            }
            runCycles(d, numInstances, false);
        },
        10);
    restartMessageThread(true);
}
BENCHMARK(BM_ClockAndInstanceTimersIdle)->ArgName("hub")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Console write -> host notification: the console sends a fader value over the real
// socket at a random phase of the 40 ms grid; the time until the host's listener
// hears of it is taken on the thread that tells the host. Arg 0: wake on arrival
// (the product) or 1: wait for the next tick (the earlier timing). Arg 1: message
// route (a host called from its message thread) or audio route with 64-sample blocks
// at 48 kHz (Ardour). 500 moves per run.
void BM_ConsoleMoveToHostNotification(benchmark::State& state)
{
    struct Heard : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override
        {
            at.store(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        void parameterGestureChanged(int, bool) override {}
        std::atomic<std::chrono::steady_clock::rep> at { 0 };
    };
    const bool wake = state.range(0) == 1;
    const bool audioRoute = state.range(1) == 1;
    const int running = int(state.range(2)); // instances whose cycles run meanwhile
    constexpr int moves = 500;
    constexpr int channel = 0;
    const auto fader = int(ChFader);

    auto& d = desk();
    auto& processor = *d.processors[size_t(channel)];
    auto& cs = processor.consoleState;
    auto* parameter = cs.getControl(fader);
    Heard heard;
    parameter->addListener(&heard);
    cs.setHostCallRoute(audioRoute ? HostNotifier::Route::audioThread : HostNotifier::Route::messageThread);
    d.comms->consoleClock().setWakeOnInput(wake);
    cs.setPopupHoldOffTime(0);
    runCycles(d, running, true);

    std::atomic<bool> audioRunning { audioRoute };
    std::thread audio([&] {
        const auto block = std::chrono::microseconds(1333); // 64 samples at 48 kHz
        auto next = std::chrono::steady_clock::now();
        while (audioRunning.load())
        {
            cs.deliverHostCallsOnAudioThread();
            next += block;
            std::this_thread::sleep_until(next);
        }
    });

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phaseUs(0, int(tickMs * 1000.0));
    std::vector<double> latencyMs;
    for (auto _ : state)
    {
        latencyMs.clear();
        for (int i = 0; i < moves; ++i)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(phaseUs(random)));
            heard.at.store(0);
            const float value = (i % 2 == 0) ? 0.25f : 0.75f;
            const auto sent = std::chrono::steady_clock::now();
            d.console.sendRecord(ZCP::setParameter(channel, fader, value));
            const auto giveUp = sent + std::chrono::milliseconds(500);
            while (heard.at.load() == 0 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            const auto at = heard.at.load();
            if (at == 0)
            {
                state.SkipWithError("a console move never reached the host");
                break;
            }
            latencyMs.push_back(double(at - sent.time_since_epoch().count()) / 1e6);
        }
    }

    audioRunning.store(false);
    audio.join();
    runCycles(d, running, false);
    d.comms->consoleClock().setWakeOnInput(true);
    cs.setHostCallRoute(HostNotifier::Route::messageThread);
    parameter->removeListener(&heard);
    d.settle();

    if (latencyMs.empty())
        return;
    std::sort(latencyMs.begin(), latencyMs.end());
    const auto at = [&](double q) { return latencyMs[std::min(latencyMs.size() - 1, size_t(q * double(latencyMs.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p90_ms"] = at(0.90);
    state.counters["p99_ms"] = at(0.99);
    state.counters["p99_per_tick"] = at(0.99) / tickMs;
}
BENCHMARK(BM_ConsoleMoveToHostNotification)
    ->ArgsProduct({ { 1, 0 }, { 0, 1 }, { numInstances } })
    ->ArgNames({ "wake", "audio", "instances" })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The same on the message route with 1 to 32 instances running (65: above).
BENCHMARK(BM_ConsoleMoveToHostNotification)
    ->ArgsProduct({ { 1 }, { 0 }, { 1, 8, 16, 32 } })
    ->ArgNames({ "wake", "audio", "instances" })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- Scaling: 1 to 65 instances ----

// Idle: process CPU while the clock runs N instances' cycles.
void BM_ScaleIdleClock(benchmark::State& state)
{
    auto& d = desk();
    const int n = int(state.range(0));
    measureIdle(state, [&] { runCycles(d, n, true); }, [&] { runCycles(d, n, false); });
}
BENCHMARK(BM_ScaleIdleClock)->Arg(1)->Arg(8)->Arg(16)->Arg(32)->Arg(65)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every control of N instances moved by the host every tick: one tick's cycle CPU.
void BM_ScaleCycleAllControlsMovingInTheHost(benchmark::State& state)
{
    auto& d = desk();
    const int n = int(state.range(0));
    bool up = false;
    const double start = processCpuSeconds();
    for (auto _ : state)
    {
        up = !up;
        for (int i = 0; i < n; ++i)
        {
            auto& cs = d.processors[size_t(i)]->consoleState;
            for (auto* parameter : cs.parameters)
                parameter->setValue(up ? 0.75f : 0.25f);
            cs.consoleCycle();
        }
        d.console.clearReceived();
    }
    reportShareOfACore(state, processCpuSeconds() - start);
}
BENCHMARK(BM_ScaleCycleAllControlsMovingInTheHost)->Arg(1)->Arg(8)->Arg(16)->Arg(32)->Arg(65)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Before any shared object exists: never the console's own port.
    CommsManager::Settings settings;
    settings.port = 0;
    CommsManagerInterface::setDefaultSettings(settings);

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    messageThread = std::make_unique<PluginMessageThread>();
    messageThread->start();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theDesk.reset();
    onMessageThread([] {}); // what the instances handed to the message thread goes first
    messageThread.reset();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    return 0;
}
