// The manager against a stand-in console over loopback: attach, heartbeat
// supervision with shortened intervals, reconnects, sending, and a taken port.
#include "ConsoleSim.h"
#include "ManagerTestSupport.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace managerTest;

namespace
{
constexpr unsigned waitMs = 5000;

ZCP::ChannelUsageData firstUsage(const ConsoleSim& console)
{
    for (const auto& block : console.received())
        if (block->getTag() == ZCP::channelUsageTag)
            return block->readRecord<ZCP::channelUsageComms>().usage;
    ADD_FAILURE() << "no channel usage received";
    return {};
}

class Connection : public ::testing::Test
{
protected:
    explicit Connection(CommsManager::Settings settings = fastSettings()) : comms(settings) {}

    void SetUp() override
    {
        comms.run();
        port = comms.getListeningPort();
        ASSERT_GT(port, 0);
    }

    // Connects and waits until the manager has seen it and announced the claims.
    void attachConsole(ConsoleSim& console)
    {
        const int usageBefore = console.countTag(ZCP::channelUsageTag);
        ASSERT_TRUE(console.connect(port, waitMs));
        ASSERT_TRUE(console.waitForTag(ZCP::channelUsageTag, usageBefore + 1, waitMs));
        ASSERT_TRUE(eventually([&] { return comms.consoleAttached(); }));
    }

    // Lets the tests see how many blocks wait for a channel without taking them.
    struct Comms : CommsManagerInterface
    {
        using CommsManagerInterface::CommsManagerInterface;
        using CommsManager::getChannelQCount;
    };

    LogCapture log;
    Comms comms;
    int port = 0;
};
CommsManager::Settings withBeat(int beatMs)
{
    auto settings = fastSettings();
    settings.heartbeatInterval = std::chrono::milliseconds(beatMs);
    return settings;
}

// Replies must beat a 40 ms deadline in the fixture above; on a loaded machine a test
// that needs every reply in time gets more room.
class RelaxedBeat : public Connection
{
protected:
    RelaxedBeat() : Connection(withBeat(150)) {}
};

// Room for 25 000 records to cross the link before a missed beat counts.
class SlowBeat : public Connection
{
protected:
    SlowBeat() : Connection(withBeat(600)) {}
};
} // namespace

TEST_F(Connection, AnAttachingConsoleGetsTheChannelUsageThenAHeartbeat)
{
    ASSERT_TRUE(comms.lockChannel(4, 2, true, false));
    EXPECT_TRUE(comms.sendValueConsole(4, 1, 0.5f)); // running but detached: dropped, still true
    EXPECT_EQ(comms.getAttachGeneration(), 0u);

    ConsoleSim console;
    attachConsole(console);
    ASSERT_TRUE(console.waitForTag(ZCP::heartbeatTag, 1, waitMs));

    const auto blocks = console.received();
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->getTag(), ZCP::channelUsageTag);
    EXPECT_EQ(blocks[1]->getTag(), ZCP::heartbeatTag);
    const auto usage = blocks[0]->readRecord<ZCP::channelUsageComms>().usage;
    EXPECT_EQ(usage, comms.getChannelUsageCopy());
    EXPECT_EQ(usage.span[4], 2);
    EXPECT_EQ(console.countTag(ZCP::setParameterTag), 0) << "a value sent while detached must not arrive";

    EXPECT_EQ(comms.getAttachGeneration(), 1u);
    EXPECT_EQ(comms.getRemoteIP(), "127.0.0.1");
    EXPECT_EQ(comms.getLocalIP(), "127.0.0.1");
    EXPECT_TRUE(log.contains("Plugin Attach changed - Attached:1"));
}

TEST_F(Connection, WhoeverSeesTheConsoleAttachedSeesItsAddressesToo)
{
    // The settings page reads the flag and then the addresses on its own thread; a flag
    // published before the addresses showed "Not Connected" beside a console's version.
    std::atomic<bool> stop{ false };
    std::string remoteSeen;
    std::thread watcher([&] {
        while (!stop.load() && !comms.consoleAttached())
            std::this_thread::yield();
        remoteSeen = comms.getRemoteIP();
    });
    ConsoleSim console;
    attachConsole(console);
    stop.store(true);
    watcher.join();
    EXPECT_EQ(remoteSeen, "127.0.0.1");
}

TEST_F(Connection, EverySendOperationReachesTheConsoleAsItsRecord)
{
    ConsoleSim console;
    attachConsole(console);
    comms.getGlobalData()->grabControls = true;

    EXPECT_TRUE(comms.sendValueConsole(3, 12, 0.75f));
    EXPECT_TRUE(comms.sendTouchConsole(3, 12, true));
    EXPECT_TRUE(comms.sendGenCommand(ZCP::editorClick, 3));
    EXPECT_TRUE(comms.sendGenCommand(ZCP::pluginFocusEnable, true, 3));
    EXPECT_TRUE(comms.sendSetupLoadConsole("Mix 1"));
    EXPECT_TRUE(comms.sendFaderSwapToggle(3));
    EXPECT_TRUE(comms.sendChannelNames(3, ChFader, "Lead Vocal Left"));
    EXPECT_FALSE(comms.sendChannelNames(70, ChFader, "Nowhere"));
    EXPECT_TRUE(comms.sendChannelNameReset(true));
    EXPECT_TRUE(comms.lockChannel(8, 1, true, true)); // grab-controls on: also asks for the settings

    const std::vector<std::string> expected = {
        "setParameter ch:3 control:12 value:0.75",
        "touch ch:3 control:12 touch:1",
        "command code:13 ch:3 data:0",
        "command code:12 ch:3 data:1",
        "command code:1 ch:-1 data:6",
        "command code:4 ch:3 data:4",
        "command code:7 ch:3 data:16",
        "command code:8 ch:1 data:0",
        "channelUsage in use: 8",
        "command code:3 ch:8 data:0",
    };
    const auto isSent = [](const CommsBlock& block) { return block.getTag() != ZCP::heartbeatTag; };
    ASSERT_TRUE(console.waitFor(isSent, int(expected.size()) + 1, waitMs)); // + the usage at attach
    std::vector<std::string> seen;
    for (const auto& block : console.received())
        if (isSent(*block))
            seen.push_back(ConsoleSim::describe(*block));
    seen.erase(seen.begin());
    EXPECT_EQ(seen, expected);

    const auto names = console.received();
    for (const auto& block : names)
    {
        if (block->getTag() == ZCP::zemCommandTag && commandCode(*block) == ZCP::channelNames)
        {
            const auto record = block->readRecord<ZCP::zemCommand>();
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data + 4), 12), "Lead Vocal L");
        }
    }
}

TEST_F(RelaxedBeat, AConsoleThatAnswersEveryHeartbeatStaysAttached)
{
    ConsoleSim console; // answers
    attachConsole(console);
    // Ten heartbeat intervals: far beyond the four a silent console survives.
    ASSERT_TRUE(console.waitForTag(ZCP::heartbeatTag, 10, waitMs));
    EXPECT_TRUE(console.attached());
    EXPECT_TRUE(comms.consoleAttached());
    EXPECT_EQ(comms.getAttachGeneration(), 1u);
    EXPECT_EQ(comms.getMissedBeats(), 0);
    EXPECT_FALSE(log.contains("Heartbeat has failed"));
}

TEST_F(Connection, ASilentConsoleIsDroppedAfterFourMissedBeatsAndCanReconnectAtOnce)
{
    ASSERT_TRUE(comms.lockChannel(6, 1, true, false));
    ConsoleSim console(false);
    attachConsole(console);
    const auto attachedAt = std::chrono::steady_clock::now();

    ASSERT_TRUE(console.waitForDrop(waitMs));
    const auto lasted = std::chrono::steady_clock::now() - attachedAt;
    EXPECT_GE(lasted, std::chrono::milliseconds(3 * 40)) << "dropped before the fourth interval ended";
    for (int missed = 1; missed <= 4; ++missed)
        EXPECT_TRUE(log.contains("Heartbeat has failed Console " + std::to_string(missed)));
    ASSERT_TRUE(eventually([&] { return !comms.consoleAttached(); }));

    console.setAnswerHeartbeats(true);
    console.clearReceived();
    attachConsole(console); // the link listens again straight away
    EXPECT_EQ(comms.getAttachGeneration(), 2u);
    EXPECT_TRUE(firstUsage(console).inUse.test(6));
}

TEST_F(Connection, AReconnectDropsBlocksQueuedForTheOldConnection)
{
    ASSERT_TRUE(comms.lockChannel(3, 1, true, false));
    ConsoleSim console;
    attachConsole(console);
    console.sendRecord(ZCP::setParameter(3, 7, 0.25f));
    console.sendRecord(ZCP::setParameter(3, 8, 0.5f));
    ASSERT_TRUE(eventually([&] { return comms.getChannelQCount(3) == 2; })); // routed, not yet taken

    console.disconnect();
    ASSERT_TRUE(eventually([&] { return !comms.consoleAttached(); }));
    console.clearReceived();
    attachConsole(console);

    EXPECT_EQ(comms.getChannelQCount(3), 0) << "stale blocks must not survive a new connection";
    EXPECT_TRUE(firstUsage(console).inUse.test(3));
    console.sendRecord(ZCP::setParameter(3, 9, 1.0f));
    ASSERT_TRUE(eventually([&] { return comms.serviceFromConsoleQ(3) != nullptr; }));
}

TEST_F(Connection, ANewConnectionStartsWithTheChannelUsageNotWithWhatWasQueuedWhileDetached)
{
    ConsoleSim console;
    attachConsole(console);
    console.disconnect();
    ASSERT_TRUE(eventually([&] { return !comms.consoleAttached(); })); // the tick queues a heartbeat as it sees this
    console.clearReceived();
    attachConsole(console);
    // A heartbeat of the closed connection may still be passing through the console's own
    // receive thread after clearReceived (a slow machine): only this connection's blocks count.
    const uint64_t connection = console.connectionGeneration();
    ASSERT_TRUE(console.waitFor([&](const CommsBlock& block) {
        return block.getTag() == ZCP::heartbeatTag && block.getConnectionGeneration() == connection;
    }, 1, waitMs));
    std::vector<std::shared_ptr<CommsBlock>> blocks;
    for (const auto& block : console.received())
        if (block->getConnectionGeneration() == connection)
            blocks.push_back(block);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->getTag(), ZCP::channelUsageTag);
    EXPECT_EQ(blocks[1]->getTag(), ZCP::heartbeatTag);
}

TEST_F(Connection, ConsoleMovesReachTheOwningInstanceAndBadOnesDoNot)
{
    ASSERT_TRUE(comms.lockChannel(5, 3, true, false));
    ConsoleSim console;
    attachConsole(console);

    console.sendRecord(ZCP::setParameter(7, 20, std::numeric_limits<float>::quiet_NaN()));
    console.sendPayload({ 1, 0, 0, 0, 7, 0 }); // parameter record cut short
    console.sendPayload({ 9, 0, 0, 0 });       // unknown tag
    console.sendRecord(ZCP::setParameter(7, 20, 0.625f));

    std::shared_ptr<CommsBlock> block;
    ASSERT_TRUE(eventually([&] { return (block = comms.serviceFromConsoleQ(5)) != nullptr; }));
    const auto record = block->readRecord<ZCP::setParameter>();
    EXPECT_EQ(record.channel, 5);
    EXPECT_EQ(record.control, 20);
    EXPECT_FLOAT_EQ(record.value, 0.625f);
    EXPECT_EQ(comms.serviceFromConsoleQ(5), nullptr);
    EXPECT_TRUE(log.contains("value not finite"));
    EXPECT_TRUE(log.contains("Invalid Tag in CommsManager: Tag:9 size:4"));
    EXPECT_TRUE(comms.consoleAttached());
}

TEST_F(SlowBeat, AChannelQueueNobodyTakesFromStallsNeitherTheHeartbeatNorTheShutdown)
{
    ASSERT_TRUE(comms.lockChannel(1, 1, true, false));
    ConsoleSim console;
    attachConsole(console);
    for (int i = 0; i < CommsManager::channelQueueCapacity + 50; ++i)
        console.sendRecord(ZCP::setParameter(1, i % 108, 0.5f));
    ASSERT_TRUE(eventually([&] { return comms.getChannelQCount(1) == CommsManager::channelQueueCapacity; }, 20000));

    // Routing waits for room; the tick does not: heartbeats go on, and as the replies
    // are stuck behind the full queue the console is dropped and may come back.
    const int beats = console.countTag(ZCP::heartbeatTag);
    ASSERT_TRUE(console.waitForTag(ZCP::heartbeatTag, beats + 2, 4 * waitMs));
    ASSERT_TRUE(console.waitForDrop(4 * waitMs));
    attachConsole(console);
    EXPECT_LT(comms.getChannelQCount(1), CommsManager::channelQueueCapacity);

    // Fill it once more and leave the destructor to cope with the blocked routing.
    for (int i = 0; i < CommsManager::channelQueueCapacity + 50; ++i)
        console.sendRecord(ZCP::setParameter(1, 0, 0.5f));
    ASSERT_TRUE(eventually([&] { return comms.getChannelQCount(1) == CommsManager::channelQueueCapacity; }, 20000));
}

namespace
{
// A tick far longer than a reconnect, so the console can leave and come back unseen.
CommsManager::Settings slowTickSettings()
{
    auto settings = fastSettings();
    settings.houseKeepingPeriod = std::chrono::milliseconds(400);
    settings.heartbeatInterval = std::chrono::milliseconds(60000);
    return settings;
}

class SlowTick : public Connection
{
protected:
    SlowTick() : Connection(slowTickSettings()) {}
};
} // namespace

TEST_F(SlowTick, AReconnectFasterThanOneTickIsStillSeenAsANewConnection)
{
    ASSERT_TRUE(comms.lockChannel(2, 1, true, false));
    ConsoleSim console;
    attachConsole(console);
    ASSERT_EQ(comms.getAttachGeneration(), 1u);
    const uint64_t consoleGeneration = console.connectionGeneration();

    console.disconnect();
    console.clearReceived();
    ASSERT_TRUE(console.connect(port, waitMs));
    ASSERT_EQ(console.connectionGeneration(), consoleGeneration + 1);

    ASSERT_TRUE(console.waitForTag(ZCP::channelUsageTag, 1, waitMs));
    ASSERT_TRUE(console.waitForTag(ZCP::heartbeatTag, 1, waitMs));
    EXPECT_EQ(comms.getAttachGeneration(), 2u);
    EXPECT_TRUE(comms.consoleAttached());
}

TEST(PortInUse, ATakenPortLeavesTheManagerDetachedWithOneClearLine)
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor other(context, { boost::asio::ip::tcp::v4(), 0 });
    const int taken = other.local_endpoint().port();

    LogCapture log;
    auto settings = fastSettings();
    settings.port = taken;
    CommsManagerInterface comms(settings);
    comms.run();
    EXPECT_TRUE(comms.isRunning());
    EXPECT_EQ(comms.getListeningPort(), 0);
    EXPECT_EQ(log.count("port " + std::to_string(taken) + ": the port is already in use by another process"), 1);
    EXPECT_TRUE(comms.sendValueConsole(0, 0, 0.5f)); // running, detached: dropped
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(comms.consoleAttached());
}

namespace
{
// A console that connects and never reads: once the socket buffers are full the
// plug-in's writer stalls and the send queue fills. It never answers a heartbeat either.
class MuteConsole
{
public:
    explicit MuteConsole(int port) : socket(context)
    {
        socket.open(boost::asio::ip::tcp::v4());
        socket.set_option(boost::asio::socket_base::receive_buffer_size(4096));
        socket.connect({ boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port) });
    }

private:
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket;
};

// Beats far enough apart that a flood fills the send queue before the mute console is dropped.
// Both socket buffers are fixed (the console's receive buffer above, the plug-in's send
// buffer here): left to the kernel, a machine that lets them grow to tens of MiB takes
// longer to fill them than a slow (sanitized) build can flood in the test's time.
CommsManager::Settings muteConsoleSettings()
{
    auto settings = withBeat(300);
    settings.socketSendBufferBytes = 16 * 1024;
    return settings;
}

class MuteConsoleLink : public Connection
{
protected:
    MuteConsoleLink() : Connection(muteConsoleSettings()) {}

    // Sends values until one is dropped; false if none was within the bounds.
    bool floodUntilADrop()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i)
            if (!comms.sendValueConsole(4, i % 108, 0.5f))
                return true;
        return false;
    }
};

using Clock = std::chrono::steady_clock;

int64_t ticksNow()
{
    return Clock::now().time_since_epoch().count();
}
} // namespace

TEST_F(MuteConsoleLink, SendersNeverWaitForAConsoleThatStoppedReadingAndTheNextConsoleIsServed)
{
    ASSERT_TRUE(comms.lockChannel(4, 1, true, false));
    MuteConsole mute(port);
    ASSERT_TRUE(eventually([&] { return comms.consoleAttached(); }));

    constexpr int senders = 4;
    std::atomic<bool> stop { false };
    std::atomic<int64_t> longestCall { 0 };
    std::atomic<int64_t> lastCallStart[senders] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i)
            {
                const int64_t start = ticksNow();
                comms.sendValueConsole(4, (t * 27 + i) % 108, 0.5f);
                const int64_t took = ticksNow() - start;
                int64_t longest = longestCall.load();
                while (took > longest && !longestCall.compare_exchange_weak(longest, took))
                {
                }
                lastCallStart[t].store(start);
            }
        });
    }

    EXPECT_TRUE(eventually([&] { return log.contains("send queue full"); }, 20000));
    EXPECT_TRUE(eventually([&] { return !comms.consoleAttached(); }, 20000)) << "the heartbeat drops the mute console";
    const int64_t dropSeen = ticksNow();
    EXPECT_TRUE(eventually([&] {
        return std::all_of(std::begin(lastCallStart), std::end(lastCallStart),
                           [&](const std::atomic<int64_t>& start) { return start.load() > dropSeen; });
    })) << "a sender is still waiting on the dropped console";

    ConsoleSim next;
    EXPECT_TRUE(next.connect(port, waitMs));
    EXPECT_TRUE(next.waitForTag(ZCP::channelUsageTag, 1, waitMs)) << "the next console is accepted";
    stop.store(true);
    for (auto& thread : threads)
        thread.join();

    EXPECT_LT(std::chrono::nanoseconds(Clock::duration(longestCall.load())), std::chrono::seconds(1));
    EXPECT_GT(comms.getDroppedSends(), 0u);
    // One line per burst of drops, and a flapping queue is rate-limited.
    EXPECT_LE(log.count("send queue full"), int(LogRateLimiter::defaultBurst));
}

TEST_F(MuteConsoleLink, AConsoleAttachingAfterAMuteOneGetsTheChannelUsageFirstAndNoStaleRecord)
{
    ASSERT_TRUE(comms.lockChannel(4, 1, true, false));
    MuteConsole mute(port);
    ASSERT_TRUE(eventually([&] { return comms.consoleAttached(); }));
    ASSERT_TRUE(floodUntilADrop()) << "a dropped send must report false";
    ASSERT_TRUE(eventually([&] { return !comms.consoleAttached(); }, 20000));

    ConsoleSim next;
    const auto connectStart = Clock::now();
    ASSERT_TRUE(next.connect(port, waitMs));
    EXPECT_TRUE(next.waitForTag(ZCP::channelUsageTag, 1, 1000)) << "the attach announcement within 1 s";
    EXPECT_LT(Clock::now() - connectStart, std::chrono::milliseconds(waitMs));
    ASSERT_TRUE(next.waitForTag(ZCP::heartbeatTag, 1, waitMs));
    const auto blocks = next.received();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0]->getTag(), ZCP::channelUsageTag);
    EXPECT_EQ(next.countTag(ZCP::setParameterTag), 0) << "records queued for the mute console reached the next one";
}

TEST(LastRelease, TheConsoleSeesTheLastReleaseBeforeTheLinkCloses)
{
    auto comms = std::make_unique<CommsManagerInterface>(withBeat(60000));
    comms->run();
    ASSERT_TRUE(comms->lockChannel(9, 1, true, false));
    ConsoleSim console;
    ASSERT_TRUE(console.connect(comms->getListeningPort(), waitMs));
    ASSERT_TRUE(console.waitForTag(ZCP::channelUsageTag, 1, waitMs));
    ASSERT_TRUE(eventually([&] { return comms->consoleAttached(); }));

    comms->lockChannel(9, 1, false, false); // the last instance goes ...
    comms.reset();                          // ... and with it the shared interface
    ASSERT_TRUE(console.waitForDrop(waitMs));

    const auto blocks = console.received();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back()->getTag(), ZCP::channelUsageTag);
    EXPECT_FALSE(blocks.back()->readRecord<ZCP::channelUsageComms>().usage.inUse.test(9)) << "the release was lost";
}

// The receive side stalls (a channel queue nobody takes from), the console is dropped
// and another connects: nothing the first one sent may reach the instance after that.
TEST_F(SlowBeat, FramesOfAReplacedConnectionNeverReachAnInstance)
{
    ASSERT_TRUE(comms.lockChannel(1, 1, true, false));
    ConsoleSim first;
    attachConsole(first);
    constexpr int oldControl = 5;
    constexpr int newControl = 99;
    for (int i = 0; i < CommsManager::channelQueueCapacity + 8000; ++i)
        first.sendRecord(ZCP::setParameter(1, oldControl, 0.5f));
    ASSERT_TRUE(eventually([&] { return comms.getChannelQCount(1) == CommsManager::channelQueueCapacity; }, 20000));
    ASSERT_TRUE(first.waitForDrop(4 * waitMs)); // its heartbeat replies are stuck behind the flood

    ConsoleSim second;
    attachConsole(second);
    second.sendRecord(ZCP::setParameter(1, newControl, 1.0f));
    int oldSeen = 0;
    bool newSeen = false;
    ASSERT_TRUE(eventually([&] {
        while (auto block = comms.serviceFromConsoleQ(1))
        {
            const int control = block->readRecord<ZCP::setParameter>().control;
            oldSeen += control == oldControl ? 1 : 0;
            newSeen = newSeen || control == newControl;
        }
        return newSeen;
    }, 20000));
    EXPECT_EQ(oldSeen, 0);
}

namespace
{
// An idle tick far longer than the waits below: the attach and the drop must bring the tick.
CommsManager::Settings longIdleTickSettings()
{
    auto settings = fastSettings();
    settings.idleHouseKeepingPeriod = std::chrono::milliseconds(600000);
    return settings;
}

class LongIdleTick : public Connection
{
protected:
    LongIdleTick() : Connection(longIdleTickSettings()) {}
};
} // namespace

TEST_F(LongIdleTick, AConsoleAttachingOrDroppingIsSeenAtOnceWhateverTheIdleTick)
{
    ConsoleSim console;
    attachConsole(console); // the channel usage and the attached state come without an idle tick
    ASSERT_TRUE(console.waitForTag(ZCP::heartbeatTag, 1, waitMs)) << "the attached tick keeps its rate";

    console.disconnect();
    EXPECT_TRUE(eventually([&] { return !comms.consoleAttached(); }));
    console.clearReceived();
    attachConsole(console);
    EXPECT_EQ(comms.getAttachGeneration(), 2u);
}
