// The TCP link against a plain blocking client on 127.0.0.1 (ephemeral ports only).
#include "CommsTestSupport.h"

#include "DebugOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace commsTest;
using aComms::BoostSocketBuffered;
using aComms::GenericCommsBaseError;

namespace
{
// A record as the protocol layer builds them: header first, plain image.
struct heartbeatRecord
{
    // Written with writeBufferedBlock while detached. The next client then reads exactly eight
    // bytes for it, taken from this header's image.
    commsHeader header { 0, 8 };
};

// TearDown destroys the link while the context thread and the recorder that its callback feeds are
// still alive. Without a callback argument the link queues blocks instead of calling the recorder.
class LoopbackLink : public ::testing::Test
{
protected:
    void TearDown() override { link.reset(); }

    // Port 0 asks the OS for a free port, and the bound port is then read back into port.
    // setWaitForConnects(true) is what lets a later client attach after the first one has gone,
    // without another connect call.
    void listen(const std::string& name = "TestLink")
    {
        link = std::make_unique<BoostSocketBuffered>(io.getContext(), true, recorder.callback(), name);
        link->setWaitForConnects(true);
        EXPECT_FALSE(link->connect(0, "127.0.0.1")); // asynchronous: returns before anyone connects
        port = link->getListeningPort();
        ASSERT_GT(port, 0);
    }

    // Connects a client and waits until the link has taken it as a new connection.
    void attach(TestClient& client)
    {
        // The generation is read before connecting. Waiting for it to rise tells a fresh
        // connection apart from an attached state left over from an earlier client.
        const uint64_t before = link->getConnectionGeneration();
        ASSERT_TRUE(client.connect(port));
        ASSERT_TRUE(waitUntil([&] { return link->getAttached() && link->getConnectionGeneration() > before; }));
    }

    // Runs the link's I/O context on its own thread for the whole test.
    aComms::IoContextThread io { "TestContext" };
    // Collects the delivered blocks and the identifiers passed to the callback. Tests wait on its
    // count.
    BlockRecorder recorder;
    std::unique_ptr<BoostSocketBuffered> link;
    // Stays 0 until listen or a test stores the bound port.
    int port = 0;
};

// Frames of every shape the protocol has, as the console would send them.
std::vector<Bytes> sampleFrames()
{
    // Each frame carries a 4-byte length prefix before its payload (see the checks on payload and
    // raw length below). Parameter frames are 20 bytes, so the stream is 8 + 20 + 4 + 4116 + 20 +
    // 305 = 4473 bytes.
    std::vector<Bytes> frames;
    frames.push_back(frame({ 0, 0, 0, 0 })); // heartbeat
    frames.push_back(parameterFrame(1));
    frames.push_back(frame({})); // empty payload
    Bytes command(4112, 0); // general command with 4096 data bytes
    command[0] = 3;
    // i * 7 wraps modulo 256, so the data is not one repeated byte and a misplaced chunk would
    // show.
    for (size_t i = 4; i < command.size(); ++i)
        command[i] = uint8_t(i * 7);
    // At 4116 bytes this is larger than the 4096-byte chunking, so even that chunking splits a
    // frame.
    frames.push_back(frame(command));
    frames.push_back(parameterFrame(2));
    frames.push_back(frame(Bytes(301, 0x5a)));
    return frames;
}

// Joins frames back to back, as the console's byte stream would carry them.
Bytes concat(const std::vector<Bytes>& frames)
{
    Bytes out;
    for (const auto& f : frames)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

size_t countOccurrences(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    // The search restarts one position past each match, so overlapping matches are counted too.
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
        ++n;
    return n;
}
} // namespace

TEST_F(LoopbackLink, ListensOnAnEphemeralPortAndReportsTheBoundOne)
{
    listen();
    // The default port is not used, because listen binds port 0.
    EXPECT_NE(port, 12450);
    EXPECT_EQ(link->getPort(), port);
    EXPECT_FALSE(link->getAttached());
    EXPECT_EQ(link->getConnectionGeneration(), 0u);
    // Before any client, the local address is the placeholder text, not an address.
    EXPECT_EQ(link->getLocalIP(), "not Connected");
    EXPECT_EQ(link->getLastError(), GenericCommsBaseError::NoError);
}

TEST_F(LoopbackLink, FramesSplitAnyWayOrJoinedGiveExactlyTheSameBlocks)
{
    listen();
    TestClient client;
    attach(client);

    const std::vector<Bytes> frames = sampleFrames();
    const Bytes stream = concat(frames);
    // The whole stream is sent six times: once in a single send, then in pieces of 1, 3, 5, 19 and
    // 4096 bytes, so prefixes and payloads are cut at many different points.
    const size_t chunkings[] = { stream.size(), 1, 3, 5, 19, 4096 };
    for (size_t chunk : chunkings)
        client.sendInChunks(stream, chunk);

    // 6 frames × 6 chunkings = 36 blocks. Block i must be frame i % 6.
    const size_t expectedCount = frames.size() * std::size(chunkings);
    ASSERT_TRUE(recorder.waitForCount(expectedCount));
    const auto blocks = recorder.takeBlocks();
    ASSERT_EQ(blocks.size(), expectedCount);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const Bytes& sent = frames[i % frames.size()];
        // The payload is the frame without its 4-byte prefix, while the raw length includes the
        // prefix.
        EXPECT_EQ(payloadOf(*blocks[i]), Bytes(sent.begin() + 4, sent.end())) << "block " << i;
        EXPECT_EQ(blocks[i]->getRawLen(), sent.size());
    }
    // The empty frame: a block with no payload and no tag.
    EXPECT_EQ(blocks[2]->getPayloadLen(), 0u);
    // Index 2 is the empty frame's first repetition.
    EXPECT_EQ(blocks[2]->getTag(), -1);
    for (unsigned id : recorder.takeIds())
        EXPECT_EQ(id, unsigned(port)) << "the callback identifier is the connection's port";
}

TEST_F(LoopbackLink, ALinkWithoutACallbackQueuesBlocksForTheOwnerToTake)
{
    // No callback is passed here, and setWaitForConnects is not called. One client is still
    // accepted.
    link = std::make_unique<BoostSocketBuffered>(io.getContext(), true, "Polled");
    link->connect(0, "127.0.0.1");
    port = link->getListeningPort();
    TestClient client;
    attach(client);
    client.send(concat({ parameterFrame(1), parameterFrame(2) }));

    CommsBlockPtr block;
    // The timeout is in milliseconds. Blocks come out in the order their frames were sent.
    ASSERT_TRUE(link->popReceivedBlock(block, 5000));
    // A parameter frame holds its value at raw offset 8, which is payload offset 4.
    EXPECT_EQ(block->readInt32At(8), 1);
    ASSERT_TRUE(link->popReceivedBlock(block, 5000));
    EXPECT_EQ(block->readInt32At(8), 2);
    // A zero timeout returns false at once when nothing is queued.
    EXPECT_FALSE(link->popReceivedBlock(block, 0));
}

TEST_F(LoopbackLink, AConsoleThatClosesIsDroppedAndTheNextOneIsAcceptedUnasked)
{
    listen();
    TestClient first;
    attach(first);
    EXPECT_EQ(link->getRemoteIP(), "127.0.0.1");
    EXPECT_EQ(link->getLocalIP(), "127.0.0.1");
    const uint64_t generation = link->getConnectionGeneration();

    first.close();
    // The link notices the peer's close by itself, so the test polls for the detach.
    ASSERT_TRUE(waitUntil([&] { return !link->getAttached(); }));
    EXPECT_EQ(link->getLocalIP(), "not Connected");
    EXPECT_EQ(link->getRemoteIP(), "127.0.0.1") << "the last peer's address is kept";

    TestClient second;
    attach(second);
    // The second client is accepted without calling connect again, and the generation rises by
    // exactly one.
    EXPECT_EQ(link->getConnectionGeneration(), generation + 1);
    second.send(parameterFrame(9));
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(recorder.takeBlocks()[0]->readInt32At(8), 9);
}

TEST_F(LoopbackLink, DisconnectByTheOwnerClosesTheConsoleAndListensAgain)
{
    listen();
    TestClient first;
    attach(first);
    // disconnect detaches at once, since the check right after it does not poll. The link keeps
    // listening, so a second client attaches and makes generation 2.
    link->disconnect();
    EXPECT_FALSE(link->getAttached());
    EXPECT_TRUE(first.waitForClose());

    TestClient second;
    attach(second);
    EXPECT_EQ(link->getConnectionGeneration(), 2u);
}

TEST_F(LoopbackLink, EndSocketClosesTheConnectionAndLeavesNoAcceptPending)
{
    listen();
    TestClient first;
    attach(first);
    // Unlike disconnect, endSocket also closes the listener, so getListeningPort drops to 0 and
    // new clients are refused.
    link->endSocket();
    EXPECT_FALSE(link->getAttached());
    EXPECT_TRUE(first.waitForClose());
    EXPECT_EQ(link->getListeningPort(), 0);

    TestClient second;
    EXPECT_FALSE(second.connect(port)) << "nobody listens any more";
    // Gives any stray accept time to happen before checking that none did.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(link->getAttached());
    EXPECT_EQ(link->getConnectionGeneration(), 1u);
}

TEST_F(LoopbackLink, AnOversizedLengthPrefixDropsTheConnectionWithOneLineAndTheNextConsoleIsServed)
{
    listen();
    // The first prefix is one past the inclusive limit, and the second is the largest 32-bit
    // value. Both must be rejected the same way.
    const uint32_t prefixes[] = { aComms::GenericCommsBuffered::maxPayloadLength + 1, 0xffffffffu };
    size_t delivered = 0;
    for (uint32_t prefix : prefixes)
    {
        TestClient client;
        attach(client);
        // A good frame, then the bad prefix, then 64 filler bytes. The good frame must still be
        // delivered before the drop.
        Bytes bytes = parameterFrame(1);
        appendLE32(bytes, prefix);
        bytes.resize(bytes.size() + 64, 0xee);

        // The capture spans the send and both waits, so the link thread's line is already written
        // when it is read back.
        testing::internal::CaptureStdout();
        client.send(bytes);
        const bool closed = client.waitForClose();
        const bool detached = waitUntil([&] { return !link->getAttached(); });
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_TRUE(closed) << prefix;
        EXPECT_TRUE(detached) << prefix;
        EXPECT_EQ(countOccurrences(out, "over the limit"), 1u) << out;
        // One good frame per loop, so the recorder's total grows by one each time.
        delivered += 1;
        ASSERT_TRUE(recorder.waitForCount(delivered)) << "frames before the bad prefix still arrive";
    }
    TestClient next;
    attach(next);
    next.send(parameterFrame(5));
    ASSERT_TRUE(recorder.waitForCount(delivered + 1));
    EXPECT_EQ(recorder.takeBlocks().back()->readInt32At(8), 5);
}

TEST_F(LoopbackLink, AFrameAtTheLengthLimitIsDelivered)
{
    listen();
    TestClient client;
    attach(client);
    // Exactly maxPayloadLength bytes are accepted, so the limit is inclusive, and the connection
    // stays attached.
    Bytes payload(aComms::GenericCommsBuffered::maxPayloadLength, 0x11);
    client.send(frame(payload));
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(recorder.takeBlocks()[0]->getPayloadLen(), aComms::GenericCommsBuffered::maxPayloadLength);
    EXPECT_TRUE(link->getAttached());
}

TEST_F(LoopbackLink, AnAcceptFilterThatRefusesAPeerClosesItAndKeepsListening)
{
    listen();
    std::atomic<int> calls { 0 };
    std::mutex seenLock;
    std::vector<std::string> seen;
    // The filter runs on the link's side, not the test thread, hence seenLock around seen.
    link->setAcceptFilter([&](const boost::asio::ip::address& peer) {
        std::lock_guard<std::mutex> lock(seenLock);
        seen.push_back(peer.to_string());
        // The post-increment compares the old value, so the first call gives 0 > 0, which is false
        // (refuse), and every later call returns true.
        return calls++ > 0; // refuse the first peer only
    });

    TestClient refused;
    ASSERT_TRUE(refused.connect(port));
    EXPECT_TRUE(refused.waitForClose());
    EXPECT_FALSE(link->getAttached());
    // A refused peer is closed without attaching and does not raise the generation.
    EXPECT_EQ(link->getConnectionGeneration(), 0u);

    TestClient accepted;
    attach(accepted);
    std::lock_guard<std::mutex> lock(seenLock);
    EXPECT_EQ(seen, (std::vector<std::string> { "127.0.0.1", "127.0.0.1" }));
}

TEST_F(LoopbackLink, APortAlreadyInUseIsReportedAsLinkAlreadyUsedWithoutThrowing)
{
    listen();
    BoostSocketBuffered second(io.getContext(), true, "Second");
    // The port is taken by the first link. The failure comes back as a false return and an error
    // code, with no exception.
    EXPECT_FALSE(second.connect(uint16_t(port), "127.0.0.1"));
    EXPECT_EQ(second.getLastError(), GenericCommsBaseError::LinkAlreadyUsed);
    EXPECT_EQ(second.getListeningPort(), 0);

    TestClient client;
    attach(client); // the first link is unaffected
}

TEST_F(LoopbackLink, ALoneBlockLeavesInAWriteOfItsOwn)
{
    listen();
    link->setLargeWriteNaggle();
    TestClient client;
    attach(client);
    link->writeBufferedBlock(parameterBlock(3));
    // 20 bytes is exactly one parameter frame.
    EXPECT_EQ(client.read(20), parameterFrame(3));
    // The writer counts a write once it returns, which may be after the client has read it.
    EXPECT_TRUE(waitUntil([&] { return link->getWriteStats().blocks == 1; }));
    const auto stats = link->getWriteStats();
    EXPECT_EQ(stats.writes, 1u);
    EXPECT_EQ(stats.blocks, 1u);
}

TEST_F(LoopbackLink, BlocksQueuedTogetherLeaveInOneWrite)
{
    listen();
    link->setLargeWriteNaggle();
    // The writer holds these while no client is attached, then sends all three in one write once
    // one attaches.
    for (uint32_t i = 0; i < 3; ++i)
        link->writeBufferedBlock(parameterBlock(i)); // queued while no console is there
    TestClient client;
    attach(client);
    // 60 bytes is three 20-byte frames in queue order.
    EXPECT_EQ(client.read(60), concat({ parameterFrame(0), parameterFrame(1), parameterFrame(2) }));
    EXPECT_TRUE(waitUntil([&] { return link->getWriteStats().blocks == 3; }));
    const auto stats = link->getWriteStats();
    EXPECT_EQ(stats.writes, 1u);
    EXPECT_EQ(stats.blocks, 3u);
}

TEST_F(LoopbackLink, BatchesStopOnceTheyHold4096Bytes)
{
    listen();
    std::vector<Bytes> frames;
    for (uint32_t i = 0; i < 1000; ++i)
    {
        frames.push_back(parameterFrame(i));
        // No client is attached yet, so all 1000 blocks are waiting when the first batch is built.
        link->writeBufferedBlock(parameterBlock(i));
    }
    TestClient client;
    attach(client);
    EXPECT_EQ(client.read(20000), concat(frames));
    EXPECT_TRUE(waitUntil([&] { return link->getWriteStats().blocks == 1000; }));
    const auto stats = link->getWriteStats();
    // 205 frames of 20 bytes make the first batch past 4096 bytes: 4100.
    EXPECT_EQ(stats.largestWrite, 4100u);
    // 1000 blocks in batches of 205 give four full batches (820 blocks) plus a fifth of 180, so 5
    // writes.
    EXPECT_EQ(stats.writes, 5u);
    EXPECT_EQ(stats.blocks, 1000u);
}

TEST_F(LoopbackLink, ARecordQueuedWhileDetachedIsSentFirstOnTheNextConnection)
{
    listen();
    TestClient first;
    attach(first);
    std::this_thread::sleep_for(20ms); // the writer now waits on the empty send queue
    first.close();
    ASSERT_TRUE(waitUntil([&] { return !link->getAttached(); }));

    // Written after the detach, so only the next connection can carry it.
    link->writeBufferedBlock(heartbeatRecord {});
    std::this_thread::sleep_for(20ms);
    TestClient second;
    attach(second);
    // These are the eight bytes of heartbeatRecord's header image.
    EXPECT_EQ(second.read(8), (Bytes { 4, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST_F(LoopbackLink, AFreshQueuesLinkStartsEachConnectionWithNothingFromBefore)
{
    listen();
    // With fresh queues, blocks queued before a connection must not reach it.
    link->setFreshQueuesPerConnection(true);
    TestClient first;
    attach(first);
    std::this_thread::sleep_for(20ms); // the writer now waits on the empty send queue
    first.close();
    ASSERT_TRUE(waitUntil([&] { return !link->getAttached(); }));

    for (uint32_t i = 0; i < 3; ++i)
        link->writeBufferedBlock(parameterBlock(i)); // queued while no console is there: the writer stages one
    // Lets the writer take one of the three blocks while detached, so a staged block is dropped as
    // well as the queued ones.
    std::this_thread::sleep_for(20ms);
    TestClient second;
    attach(second);
    // The new connection begins with an empty send queue.
    EXPECT_EQ(link->getSendQueueCount(), 0);
    link->writeBufferedBlock(parameterBlock(42));
    EXPECT_EQ(second.read(20), parameterFrame(42));
    EXPECT_TRUE(link->flushSendQueue(1000ms));
    // A count of 1 shows that only block 42 was written, and none of the staged or queued ones.
    EXPECT_EQ(link->getWriteStats().blocks, 1u);
    // No block has arrived from the console yet.
    EXPECT_EQ(recorder.takeBlocks().size(), 0u);
    second.send(parameterFrame(7));
    ASSERT_TRUE(recorder.waitForCount(1));
    // A delivered block carries the generation of the connection it came in on.
    EXPECT_EQ(recorder.takeBlocks()[0]->getConnectionGeneration(), link->getConnectionGeneration());
}

TEST_F(LoopbackLink, TryWriteNeverWaitsAndKeepsTheReserveForControlBlocks)
{
    listen(); // nobody connects: the writer takes nothing
    using Priority = aComms::GenericCommsBuffered::Priority;
    // Ordinary blocks may fill the send queue only up to the places left after the control
    // reserve.
    const int ordinaryRoom = aComms::GenericCommsBuffered::sendQueueMax - aComms::GenericCommsBuffered::controlReservePlaces;
    int taken = 0;
    // The taken <= ordinaryRoom guard ends the loop if tryWrite were to take more than
    // ordinaryRoom.
    while (taken <= ordinaryRoom && link->tryWriteBufferedBlock(parameterBlock(uint32_t(taken))))
        ++taken;
    EXPECT_EQ(taken, ordinaryRoom);
    EXPECT_FALSE(link->tryWriteBufferedBlock(parameterBlock(0)));
    // Control priority may use the reserved places, so the count becomes ordinaryRoom + 1.
    EXPECT_TRUE(link->tryWriteBufferedBlock(parameterBlock(0), Priority::control));
    EXPECT_EQ(link->getSendQueueCount(), ordinaryRoom + 1);
    // With no client, the queue never drains, so the flush times out and returns false.
    EXPECT_FALSE(link->flushSendQueue(50ms)) << "nothing can be written while detached";
}

TEST_F(LoopbackLink, RefusedPeersAreLoggedWithTheOwnersNoteAndRateLimited)
{
    listen();
    // The second argument is a note appended to each refusal line.
    link->setAcceptFilter([](const boost::asio::ip::address&) { return false; }, "; see the allowed list");
    testing::internal::CaptureStdout();
    // Five more refusals than the burst, all quick enough to fall in one rate-limit period, so
    // only the burst is logged.
    const int attempts = int(LogRateLimiter::defaultBurst) + 5;
    for (int i = 0; i < attempts; ++i)
    {
        TestClient refused;
        ASSERT_TRUE(refused.connect(port));
        EXPECT_TRUE(refused.waitForClose());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOccurrences(out, "refused a connection from 127.0.0.1; see the allowed list"),
              size_t(LogRateLimiter::defaultBurst));
}

TEST_F(LoopbackLink, WritingAfterTerminationThrowsCodeFourWithADebugAssertion)
{
    listen();
    // After terminateObject, writeBufferedBlock must throw and must also count one debug
    // assertion.
    link->terminateObject();
    EXPECT_TRUE(link->isTerminated());
    const long assertions = korDebug::assertionCount();
    try
    {
        link->writeBufferedBlock(parameterBlock(1));
        FAIL() << "no exception";
    }
    catch (const GenericCommsBaseError& e)
    {
        EXPECT_EQ(e.getCode(), GenericCommsBaseError::WriteBufferedWhenOff);
    }
    EXPECT_EQ(korDebug::assertionCount(), assertions + 1);
}

TEST_F(LoopbackLink, HundredThousandFramesFromTheConsoleArriveCompleteAndInOrder)
{
    listen();
    TestClient client;
    attach(client);
    constexpr uint32_t total = 100000;
    Bytes stream;
    // 100000 frames × 20 bytes = 2,000,000 bytes.
    stream.reserve(total * 20);
    for (uint32_t i = 0; i < total; ++i)
    {
        const Bytes f = parameterFrame(i);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    client.sendInChunks(stream, 65536); // chunk edges fall inside frames
    ASSERT_TRUE(recorder.waitForCount(total, 30000ms));
    const auto blocks = recorder.takeBlocks();
    ASSERT_EQ(blocks.size(), total);
    for (uint32_t i = 0; i < total; ++i)
        ASSERT_EQ(blocks[i]->readInt32At(8), int32_t(i)) << "block " << i;
}

TEST_F(LoopbackLink, HundredThousandFramesToTheConsoleArriveCompleteAndInOrder)
{
    listen();
    TestClient client;
    attach(client);
    constexpr uint32_t total = 100000;
    Bytes received;
    // The reader runs at the same time, because writeBufferedBlock waits when the send queue is
    // full and the queue drains only as fast as the client reads.
    std::thread reader([&] { received = client.read(size_t(total) * 20, 30000ms); });
    for (uint32_t i = 0; i < total; ++i)
        link->writeBufferedBlock(parameterBlock(i)); // waits whenever the send queue is full
    reader.join();
    const auto payloads = splitFrames(received);
    ASSERT_EQ(payloads.size(), total);
    for (uint32_t i = 0; i < total; ++i)
        ASSERT_EQ(readLE32(payloads[i].data() + 4), i) << "frame " << i;
}

TEST_F(LoopbackLink, WorkerThreadsCarryTheLinkNameCutToTheOsLimit)
{
    // The short name keeps the cut names predictable: "Lk:bufferReadTh" is 15 characters, the
    // Linux thread-name limit.
    listen("Lk");
    auto threadNames = [] {
        std::vector<std::string> names;
        // Each entry under /proc/self/task is one thread, and its comm file holds that thread's OS
        // name. This is Linux-only.
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        }
        return names;
    };
    for (const char* expected : { "Lk:bufferReadTh", "Lk:bufferWriteT", "Lk RQ:dispatchT" })
        EXPECT_TRUE(waitUntil([&] {
            const auto names = threadNames();
            return std::find(names.begin(), names.end(), expected) != names.end();
        })) << expected; // threads name themselves as they start
}
