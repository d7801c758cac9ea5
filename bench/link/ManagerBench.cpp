// Cost of the comms manager's routing, measured from the receive callback
// (processingIncomming) to the block sitting in its channel queue. No socket: the
// transport's own cost (read, block allocation, dispatch hand-over) is not included.
#include "CommsManagerInterface.h"
#include "DebugOutput.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void quietSink(const std::string&) {}

struct BenchManager : CommsManagerInterface
{
    BenchManager() : CommsManagerInterface(settings()) {}
    ~BenchManager() override { korDebug::setSink(nullptr); }
    static Settings settings()
    {
        korDebug::setSink(quietSink); // before the base class says hello
        Settings s;
        s.port = 0; // never run: no port is opened
        return s;
    }
    void drainAll()
    {
        for (int channel = 0; channel < ZCP::numChannels; ++channel)
            while (serviceFromConsoleQ(channel))
            {
            }
    }
};

// Queues are emptied out of the timed region, well before they fill (25000 blocks).
constexpr int64_t drainEvery = 10000;

void routeOneParameterRecord(benchmark::State& state)
{
    BenchManager comms;
    comms.lockChannel(5, 3, true, false); // the record names channel 7, owned by 5
    const auto block = ZCP::makeBlock(ZCP::setParameter(7, 12, 0.5f));
    int64_t queued = 0;
    for (auto _ : state)
    {
        block->writeInt32At(ZCP::channelFieldOffset, 7);
        comms.processingIncomming(0, block);
        if (++queued == drainEvery)
        {
            state.PauseTiming();
            comms.drainAll();
            queued = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(routeOneParameterRecord);

// A general command to -1 with every one of the 65 channels claimed by its own instance.
void routeGeneralCommandToAll(benchmark::State& state)
{
    BenchManager comms;
    for (int channel = 0; channel < ZCP::numChannels; ++channel)
        comms.lockChannel(channel, 1, true, false);
    std::vector<uint8_t> data(size_t(state.range(0)), 0x5A);
    const auto command = ZCP::zemCommand(ZCP::consoleMessage, data.data(), unsigned(data.size()), -1);
    const auto frame = ZCP::makeBlock(command);
    const int64_t drainCommands = drainEvery / ZCP::numChannels;
    int64_t queued = 0;
    for (auto _ : state)
    {
        // The last channel takes the received block itself, so each pass needs a fresh one
        // (as each received frame is); its copy is part of the cost here.
        comms.processingIncomming(0, std::make_shared<CommsBlock>(*frame));
        if (++queued == drainCommands)
        {
            state.PauseTiming();
            comms.drainAll();
            queued = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(routeGeneralCommandToAll)->Arg(0)->Arg(4)->Arg(4096);
} // namespace

BENCHMARK_MAIN();
