// Loopback figures of the console link: receive throughput through reader, receive queue
// and dispatch callback against bare blocking readers of the same frames, and the one-way
// latency of a lone frame through the writer. Results and command: docs/PERFORMANCE.md.
#include "BoostSocket.h"

#include <benchmark/benchmark.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using tcp = boost::asio::ip::tcp;
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr uint32_t framesPerRound = 200000;
constexpr size_t sendChunk = 65536;

void appendLE32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// framesPerRound parameter frames (20 bytes each, channel field = sequence number).
const Bytes& parameterStream()
{
    static const Bytes stream = [] {
        Bytes out;
        out.reserve(size_t(framesPerRound) * 20);
        for (uint32_t i = 0; i < framesPerRound; ++i)
        {
            appendLE32(out, 16);
            appendLE32(out, 1);
            appendLE32(out, i);
            appendLE32(out, 7);
            appendLE32(out, 0x3f000000);
        }
        return out;
    }();
    return stream;
}

tcp::socket connectTo(boost::asio::io_context& context, int port)
{
    tcp::socket socket(context);
    socket.connect({ boost::asio::ip::make_address("127.0.0.1"), uint16_t(port) });
    socket.set_option(tcp::no_delay(true));
    return socket;
}

void sendStream(tcp::socket& socket)
{
    const Bytes& stream = parameterStream();
    for (size_t offset = 0; offset < stream.size(); offset += sendChunk)
        boost::asio::write(socket, boost::asio::buffer(stream.data() + offset, std::min(sendChunk, stream.size() - offset)));
}

// Each round sends the whole stream and waits until the reader side has counted it.
void feedRounds(benchmark::State& state, tcp::socket& console, const std::atomic<uint64_t>& delivered)
{
    uint64_t target = 0;
    for (auto _ : state)
    {
        target += framesPerRound;
        sendStream(console);
        while (delivered.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * framesPerRound);
}

// Frames from a console through the link's reader, receive queue and dispatch callback.
void BM_LinkReceivePath(benchmark::State& state)
{
    aComms::IoContextThread io("BenchContext");
    std::atomic<uint64_t> delivered { 0 };
    aComms::BoostSocketBuffered link(
        io.getContext(), true, [&](unsigned, CommsBlockPtr) { delivered.fetch_add(1, std::memory_order_release); }, "Bench");
    link.connect(0, "127.0.0.1");
    boost::asio::io_context clientContext;
    tcp::socket console = connectTo(clientContext, link.getListeningPort());
    link.waitForAttach(5000);

    feedRounds(state, console, delivered);
}

// Feeds the stream to a plain accepted socket read by readFrames(peer, delivered) on its own thread.
template <typename ReadFrames>
void runBareReader(benchmark::State& state, ReadFrames readFrames)
{
    boost::asio::io_context context;
    tcp::acceptor acceptor(context, { boost::asio::ip::make_address("127.0.0.1"), 0 });
    tcp::socket console = connectTo(context, acceptor.local_endpoint().port());
    tcp::socket peer = acceptor.accept();
    std::atomic<uint64_t> delivered { 0 };
    std::thread reader([&] { readFrames(peer, delivered); });

    feedRounds(state, console, delivered);
    console.close(); // ends the reader's blocking read
    reader.join();
}

// The same frames read by a plain blocking reader: length, then payload, per frame.
void BM_BareBlockingReader(benchmark::State& state)
{
    runBareReader(state, [](tcp::socket& peer, std::atomic<uint64_t>& delivered) {
        unsigned char payload[65536];
        for (;;)
        {
            uint32_t length = 0;
            boost::system::error_code error;
            boost::asio::read(peer, boost::asio::buffer(&length, 4), error);
            if (error || length > sizeof(payload))
                return;
            boost::asio::read(peer, boost::asio::buffer(payload, length), error);
            if (error)
                return;
            delivered.fetch_add(1, std::memory_order_release);
        }
    });
}

// Upper bound: large reads parsed in place, no block, no allocation, no hand-over.
void BM_BareBulkReader(benchmark::State& state)
{
    runBareReader(state, [](tcp::socket& peer, std::atomic<uint64_t>& delivered) {
        std::vector<unsigned char> buffer(2 * 65536 + 4);
        size_t fill = 0;
        for (;;)
        {
            boost::system::error_code error;
            fill += peer.read_some(boost::asio::buffer(buffer.data() + fill, buffer.size() - fill), error);
            if (error)
                return;
            size_t offset = 0;
            uint64_t frames = 0;
            while (fill - offset >= 4)
            {
                uint32_t length = 0;
                std::memcpy(&length, buffer.data() + offset, 4);
                if (fill - offset - 4 < length)
                    break;
                offset += 4 + length;
                ++frames;
            }
            std::memmove(buffer.data(), buffer.data() + offset, fill - offset);
            fill -= offset;
            delivered.fetch_add(frames, std::memory_order_release);
        }
    });
}

// One frame at a time from writeBufferedBlock to the console's read; arg 1 = the manager's
// coalescing (a lone block waits 100 us for company), arg 0 = the default (no first wait).
void BM_LoneFrameLatency(benchmark::State& state)
{
    constexpr int frames = 2000;
    aComms::IoContextThread io("BenchContext");
    aComms::BoostSocketBuffered link(io.getContext(), true, "Bench");
    if (state.range(0) == 1)
        link.setLargeWriteNaggle();
    link.connect(0, "127.0.0.1");
    boost::asio::io_context clientContext;
    tcp::socket console = connectTo(clientContext, link.getListeningPort());
    link.waitForAttach(5000);

    std::vector<double> latencyUs;
    latencyUs.reserve(frames);
    for (auto _ : state)
    {
        latencyUs.clear();
        unsigned char received[20];
        for (int i = 0; i < frames; ++i)
        {
            auto block = std::make_shared<CommsBlock>();
            block->setNewSize(16);
            const auto start = Clock::now();
            link.writeBufferedBlock(block);
            boost::asio::read(console, boost::asio::buffer(received, sizeof(received)));
            latencyUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    std::sort(latencyUs.begin(), latencyUs.end());
    state.counters["p50_us"] = latencyUs[latencyUs.size() / 2];
    state.counters["p99_us"] = latencyUs[latencyUs.size() * 99 / 100];
    state.counters["max_us"] = latencyUs.back();
    state.counters["frames"] = double(latencyUs.size());
}
} // namespace

BENCHMARK(BM_BareBlockingReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareBulkReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LinkReceivePath)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoneFrameLatency)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
