// Client mode, the unbuffered link, shutdown and resource accounting.
#include "CommsTestSupport.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <filesystem>
#include <future>
#include <malloc.h>

using namespace commsTest;
using aComms::BoostSocketBuffered;
using aComms::BoostSocketUnbuffered;
using aComms::GenericCommsBaseError;

namespace
{
// Counts the entries of a directory. The lifecycle test reads /proc/self/task for the number of
// threads and /proc/self/fd for the number of open descriptors.
size_t entriesIn(const char* directory)
{
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(directory); it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

class ConsoleAndPlugin : public ::testing::Test
{
protected:
    // Port 0 lets the system pick a free port, which getListeningPort then reads back. ASSERT_GT
    // stops the test before any console tries to connect to port 0.
    void SetUp() override
    {
        server = std::make_unique<BoostSocketBuffered>(io.getContext(), true, serverBlocks.callback(), "Plugin");
        server->setWaitForConnects(true);
        server->connect(0, "127.0.0.1");
        port = server->getListeningPort();
        ASSERT_GT(port, 0);
    }
    void TearDown() override
    {
        // Both links are destroyed while the recorders their callbacks write into, and the io
        // context they run on, are still alive.
        console.reset();
        server.reset();
    }

    aComms::IoContextThread io { "TestContext" };
    BlockRecorder serverBlocks;
    BlockRecorder consoleBlocks;
    std::unique_ptr<BoostSocketBuffered> server;
    std::unique_ptr<BoostSocketBuffered> console;
    int port = 0;
};
} // namespace

TEST_F(ConsoleAndPlugin, AClientLinkWithoutAnAddressReadsItsNameUntilConnectedThenThePeer)
{
    // Hold the completion thread so the connection cannot come up before the first look.
    std::promise<void> hold;
    // The posted task blocks the io context's thread until hold is released. That keeps any
    // connect completion from running before the first name check.
    boost::asio::post(io.getContext(), [f = hold.get_future().share()] { f.wait(); });
    console = std::make_unique<BoostSocketBuffered>(io.getContext(), false, consoleBlocks.callback(), "Console");
    // With an empty address the connect returns false at once. Until it attaches, getRemoteIP
    // gives the link's own name.
    EXPECT_FALSE(console->connect(uint16_t(port), ""));
    EXPECT_EQ(console->getRemoteIP(), "Console");
    hold.set_value();
    ASSERT_TRUE(console->waitForAttach(5000));
    ASSERT_TRUE(waitUntil([&] { return server->getAttached(); }));
    EXPECT_EQ(console->getRemoteIP(), "127.0.0.1");

    console->writeBufferedBlock(parameterBlock(11));
    server->writeBufferedBlock(parameterBlock(22));
    ASSERT_TRUE(serverBlocks.waitForCount(1));
    ASSERT_TRUE(consoleBlocks.waitForCount(1));
    // Each side reads back the sequence number the other side wrote, found at offset 8 of the
    // received block.
    EXPECT_EQ(serverBlocks.takeBlocks()[0]->readInt32At(8), 11);
    EXPECT_EQ(consoleBlocks.takeBlocks()[0]->readInt32At(8), 22);
}

TEST_F(ConsoleAndPlugin, AClientThatWaitsForConnectsComesBackAfterThePluginDropsIt)
{
    console = std::make_unique<BoostSocketBuffered>(io.getContext(), false, consoleBlocks.callback(), "Console");
    console->setWaitForConnects(true);
    console->connect(uint16_t(port), "127.0.0.1");
    ASSERT_TRUE(waitUntil([&] { return server->getAttached() && console->getAttached(); }));

    // Both links wait for connects, so the server dropping the connection leads to a new
    // connection. A generation of 2 on both sides marks that second connection.
    server->disconnect();
    ASSERT_TRUE(waitUntil([&] { return server->getConnectionGeneration() == 2 && console->getConnectionGeneration() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return server->getAttached() && console->getAttached(); }));
    console->writeBufferedBlock(parameterBlock(5));
    ASSERT_TRUE(serverBlocks.waitForCount(1));
}

TEST_F(ConsoleAndPlugin, ABlockingClientConnectReturnsTrueWhenConnected)
{
    console = std::make_unique<BoostSocketBuffered>(io.getContext(), false, consoleBlocks.callback(), "Console");
    // With asynchronous connect turned off, connect blocks and returns true only once the link is
    // attached.
    console->setAsynConnect(false);
    EXPECT_TRUE(console->connect(uint16_t(port), "127.0.0.1"));
    EXPECT_TRUE(console->getAttached());
    EXPECT_EQ(console->getLocalIP(), "127.0.0.1");
}

TEST_F(ConsoleAndPlugin, AnUnbufferedClientReadsWithATimeout)
{
    BoostSocketUnbuffered scripted(io.getContext(), false, "Scripted");
    scripted.setAsynConnect(false);
    ASSERT_TRUE(scripted.connect(uint16_t(port), "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return server->getAttached(); }));

    server->writeBufferedBlock(parameterBlock(7));
    unsigned char buffer[20] = {};
    // The unbuffered link hands over raw wire bytes. The 4-byte length prefix and the 16-byte
    // payload arrive as the same 20 bytes that parameterFrame builds.
    EXPECT_EQ(scripted.readDataWithTimeout(buffer, 20, 5000), 20);
    EXPECT_EQ(Bytes(buffer, buffer + 20), parameterFrame(7));

    const Bytes reply = parameterFrame(8);
    EXPECT_EQ(scripted.writeBytes(reply.data(), int(reply.size())), 20);
    ASSERT_TRUE(serverBlocks.waitForCount(1));

    try
    {
        // Nothing more is in flight, so a 4-byte read with a 30 ms limit must throw ReadTimeout.
        scripted.readDataWithTimeout(buffer, 4, 30);
        FAIL() << "no timeout";
    }
    catch (const GenericCommsBaseError& e)
    {
        EXPECT_EQ(e.getCode(), GenericCommsBaseError::ReadTimeout);
    }
    EXPECT_FALSE(scripted.getAttached()) << "a timed-out read drops the connection";
    EXPECT_THROW(scripted.readBytes(buffer, 4), GenericCommsBaseError);
}

TEST(LinkLifecycle, CreatingAndDestroyingAListeningLink200TimesLeaksNoThreadSocketOrMemory)
{
    aComms::IoContextThread io("TestContext");
    // Even i destroys the link with only an accept pending. Odd i first attaches a client and
    // exchanges one block in each direction.
    auto cycle = [&](int i) {
        BlockRecorder blocks;
        BoostSocketBuffered link(io.getContext(), true, blocks.callback(), "Cycle");
        link.setWaitForConnects(true);
        link.setLargeWriteNaggle();
        link.connect(0, "127.0.0.1");
        if (i % 2 == 0)
            return; // destroyed with only an accept pending
        TestClient client;
        ASSERT_TRUE(client.connect(link.getListeningPort()));
        ASSERT_TRUE(link.waitForAttach(5000));
        client.send(parameterFrame(uint32_t(i)));
        link.writeBufferedBlock(parameterBlock(uint32_t(i)));
        ASSERT_TRUE(blocks.waitForCount(1));
        // destroyed attached, with a reader blocked in its read
    };
    // The warm-up cycle runs before the baselines are taken, so setup that stays for the life of
    // the process is not counted as a leak.
    cycle(1); // first use sets up what stays for the process (reporter, io services)

    const size_t threads = entriesIn("/proc/self/task");
    const size_t fds = entriesIn("/proc/self/fd");
    // uordblks is glibc's count of heap bytes in use. The check after 200 cycles allows up to 256
    // KiB of growth for allocator noise, while threads and descriptors must match exactly.
    const size_t heap = mallinfo2().uordblks;
    for (int i = 0; i < 200; ++i)
        cycle(i);
    EXPECT_EQ(entriesIn("/proc/self/task"), threads);
    EXPECT_EQ(entriesIn("/proc/self/fd"), fds);
    EXPECT_LT(mallinfo2().uordblks, heap + 256 * 1024);
}

TEST(LinkLifecycle, DestroyingALinkWhileConsolesKeepConnectingIsClean)
{
    aComms::IoContextThread io("TestContext");
    for (int i = 0; i < 20; ++i)
    {
        // This constructor takes no receive callback, so received frames go nowhere.
        auto link = std::make_unique<BoostSocketBuffered>(io.getContext(), true, "Race");
        link->setWaitForConnects(true);
        link->connect(0, "127.0.0.1");
        const int port = link->getListeningPort();
        std::atomic<bool> stop { false };
        std::thread consoles([&] {
            // A bounded number of attempts: past the listen backlog a connect would wait for SYN retries.
            for (int attempt = 0; attempt < 20 && !stop.load(); ++attempt)
            {
                TestClient client;
                if (client.connect(port))
                    client.send(parameterFrame(1));
            }
        });
        // The 2 ms sleep lets connects start arriving. stop is set only after reset, so
        // connections keep arriving while the link is being destroyed. Later connects fail and
        // skip the send.
        std::this_thread::sleep_for(2ms);
        link.reset();
        stop = true;
        consoles.join();
    }
    // A pass here only means that destruction and join completed without a crash or hang.
    SUCCEED();
}

TEST(IpAddresses, AHostNameThatDoesNotResolveGivesNoAddresses)
{
    // The .invalid top-level domain never resolves, so the list must be empty rather than an
    // error.
    EXPECT_TRUE(zemFuncts::getIpAddresses("name.invalid").empty());
}

TEST(IpAddresses, OnlyIpv4TextsAreListed)
{
    // Every listed address must contain a dot, which keeps IPv6 texts out. A localhost lookup must
    // include the loopback address.
    for (const auto& address : zemFuncts::getIpAddresses())
        EXPECT_NE(address.find('.'), std::string::npos) << address;
    const auto local = zemFuncts::getIpAddresses("localhost");
    EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());
}

TEST(IpAddresses, TheComputersAddressesAreItsInterfacesWithoutLoopback)
{
    const auto interfaces = zemFuncts::getInterfaceAddresses();
    for (const auto& address : interfaces)
        EXPECT_NE(address.rfind("127.", 0), 0u) << address;
    if (!interfaces.empty())
    {
        // This is compared only when interfaces exist: the no-argument lookup must then equal the
        // interface list in the same order.
        EXPECT_EQ(zemFuncts::getIpAddresses(), interfaces);
    }
}
