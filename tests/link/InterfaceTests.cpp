// Rules of the interface the instances share: local resets and name resets, claims
// and the global channel, the store name, the shared preferences, and sharing.
#include "ManagerTestSupport.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace managerTest;

namespace
{
// Checks, on a CommsManagerInterface built with fastSettings, the rules every instance shares:
// section and name resets, claims through lockChannel and the global channel, the preferences, the
// stored setup name, panel presence, and sharing one interface through SharedHolder. Most tests
// claim channels, act on the interface, then read each channel queue with drain or
// channelsHolding. Reading a queue with serviceFromConsoleQ empties it, so each case starts from
// empty queues. The StoreCheck test passes times as offsets from one start instead of sleeping.
// Only the full-queue test and the sharing test call run.
struct ResetCase
{
    // Channel handed to resetPluginSection; -1 reaches every claimed group master from 0 to 63.
    int channel;
    pluginSection section;
    // Channels expected to hold a resetSection block, ascending, because channelsHolding scans
    // upward from 0.
    std::vector<int> reached;
};

// Drains every channel queue and returns the channels that held a block, ascending; a channel with
// two blocks appears twice. Each block must carry the given command and its own channel in the
// channel field. A negative expectedData skips the check of the first data word.
std::vector<int> channelsHolding(CommsManagerInterface& comms, ZCP::gCommands command, int expectedData)
{
    std::vector<int> channels;
    for (int channel = 0; channel < ZCP::numChannels; ++channel)
    {
        for (const auto& block : drain(comms, channel))
        {
            EXPECT_EQ(commandCode(*block), command);
            EXPECT_EQ(channelField(*block), channel);
            if (expectedData >= 0)
            {
                // The first data word after the command head; for a section reset it carries the
                // section number.
                EXPECT_EQ(block->readInt32At(ZCP::zemCommand::headSize), expectedData);
            }
            channels.push_back(channel);
        }
    }
    return channels;
}
} // namespace

TEST(Interface, SectionResetsReachOnlyTheInstancesThatHaveThatSection)
{
    CommsManagerInterface comms(fastSettings());
    ASSERT_TRUE(comms.lockChannel(3, 1, true, false));
    // A group of two: 21 is claimed too, but only 20 is a master, so only 20 is reached.
    ASSERT_TRUE(comms.lockChannel(20, 2, true, false));
    // Channel 64 is the master section, which only takes the master sections.
    ASSERT_TRUE(comms.lockChannel(64, 1, true, false));

    const ResetCase cases[] = {
        { -1, sectionEQ, { 3, 20 } },              // every claimed channel 0..63 (20's group master only)
        { -1, sectionFader, { 3, 20 } },
        { 3, sectionDynamics, { 3 } },
        { 5, sectionEQ, {} },                      // unclaimed
        { 64, sectionEQ, {} },                     // the master section has no channel strip
        { -1, sectionMasterRev, { 64 } },
        { 64, sectionMasterFader, { 64 } },
        { 3, sectionMasterAux, {} },
        { -1, sectionAll, {} },
        { 64, pluginSection(42), {} },
    };
    for (const auto& c : cases)
    {
        comms.resetPluginSection(c.channel, c.section);
        // The section is also the expected data word. Because channelsHolding drains every queue,
        // nothing from one case lingers into the next.
        EXPECT_EQ(channelsHolding(comms, ZCP::resetSection, c.section), c.reached)
            << "reset of section " << c.section << " for channel " << c.channel;
    }
}

TEST(Interface, ALocalNameResetReachesEveryClaimedInstanceAndSendsNothing)
{
    CommsManagerInterface comms(fastSettings());
    ASSERT_TRUE(comms.lockChannel(1, 1, true, false));
    ASSERT_TRUE(comms.lockChannel(64, 1, true, false));
    // false makes this a local reset: it queues one block to each claimed instance and still
    // returns true, although run was never called.
    EXPECT_TRUE(comms.sendChannelNameReset(false));
    for (int channel : { 1, 64 })
    {
        const auto blocks = drain(comms, channel);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(commandCode(*blocks[0]), ZCP::channelNames);
        EXPECT_EQ(blocks[0]->readInt32At(16), 0) << "no data: reset to the default names";
    }
    // Both claimed queues are already drained, so any block found here went to a channel that was
    // never claimed.
    EXPECT_EQ(queuedAnywhere(comms), 0);
}

// The message thread queues local resets; a full queue (its instance stopped taking,
// or the console filled it before it left) must cost that reset only, never a wait.
TEST(Interface, ALocalResetOntoAFullChannelQueueReturnsAtOnceAndStillReachesTheOthers)
{
    // Built before the interface, so the "queue full" line written from the message thread is
    // captured.
    LogCapture log;
    // Held by unique_ptr so the test can destroy the interface early and end a blocked reset.
    auto comms = std::make_unique<CommsManagerInterface>(fastSettings());
    comms->run(); // running and detached, as after the console left
    ASSERT_TRUE(comms->lockChannel(3, 1, true, false));
    ASSERT_TRUE(comms->lockChannel(4, 1, true, false));
    // Fills channel 3 exactly to channelQueueCapacity; every one of these additions must still be
    // taken.
    for (int i = 0; i < CommsManager::channelQueueCapacity; ++i)
        ASSERT_TRUE(comms->addToChannelQ(3, frameOf(ZCP::setParameter(3, 0, 0.5f))));

    std::atomic<bool> done { false };
    bool oneMoreTaken = true;
    std::thread messageThread([&] {
        // One past capacity: expected to be refused at once, not to wait for room.
        oneMoreTaken = comms->addToChannelQ(3, frameOf(ZCP::setParameter(3, 0, 0.5f)));
        // noChannel asks for every claimed channel, so channel 4 should still get the reset while
        // 3 is full.
        comms->resetPluginSection(ZCP::noChannel, sectionEQ);
        done.store(true);
    });
    // Waits at most 2 s, so a blocked reset fails the test instead of hanging it.
    const bool returned = eventually([&] { return done.load(); }, 2000);
    EXPECT_TRUE(returned) << "the reset waits for room";
    if (!returned)
        comms.reset(); // releases the queues, ending the wait
    messageThread.join();
    // If the interface was destroyed to free the thread, the checks below have no object left to
    // read.
    if (!returned)
        return;
    EXPECT_FALSE(oneMoreTaken) << "a full queue drops, and says so";
    EXPECT_TRUE(log.contains("channel 3 queue full"));
    // Channel 3 holds exactly its capacity: neither the extra value nor the EQ reset got in.
    const auto full = drain(*comms, 3);
    EXPECT_EQ(int(full.size()), CommsManager::channelQueueCapacity);
    // Every block left on channel 3 is one of the setParameter values queued above.
    EXPECT_EQ(std::count_if(full.begin(), full.end(), [](const auto& block) { return block->getTag() != ZCP::setParameterTag; }), 0);
    EXPECT_EQ(channelsHolding(*comms, ZCP::resetSection, sectionEQ), std::vector<int> { 4 });
}

struct AttachCase
{
    bool attachedSeen;
    uint32_t generationSeen;
    bool attachedNow;
    uint32_t generationNow;
    // Expected verdict of attachChangeSince for this pair of looks.
    CommsManagerInterface::AttachChange expected;
};

TEST(Interface, AttachChangesAreToldApartByTheFlagAndTheGeneration)
{
    using Change = CommsManagerInterface::AttachChange;
    // A generation that moves while the link is attached in both looks is a reconnect. When the
    // link is not attached now, the result is detached if it was attached before, whatever the
    // generation, and none otherwise. A change of flag alone from false to true is attached.
    const AttachCase cases[] = {
        { false, 0, false, 0, Change::none },
        { false, 0, true, 1, Change::attached },
        { true, 1, true, 1, Change::none },
        { true, 1, true, 2, Change::reconnected }, // dropped and back between two looks
        { true, 2, false, 2, Change::detached },
        { true, 2, false, 3, Change::detached },
        { false, 2, false, 3, Change::none },      // a connection that came and went unseen
        { false, 3, true, 3, Change::attached },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommsManagerInterface::attachChangeSince(c.attachedSeen, c.generationSeen, c.attachedNow, c.generationNow),
                  c.expected)
            << c.attachedSeen << "/" << c.generationSeen << " -> " << c.attachedNow << "/" << c.generationNow;
}

TEST(Interface, SendingBeforeRunReportsFalse)
{
    CommsManagerInterface comms(fastSettings());
    // Before run there is no connection, so every send returns false, including names for channel
    // 70.
    EXPECT_FALSE(comms.sendValueConsole(1, 2, 0.5f));
    EXPECT_FALSE(comms.sendChannelUsageConsole());
    EXPECT_FALSE(comms.sendChannelNames(3, ChFader, "Vox"));
    EXPECT_FALSE(comms.sendChannelNames(70, ChFader, "Vox"));
    // Both address getters give the text "Not Connected" until a connection exists.
    EXPECT_EQ(comms.getRemoteIP(), "Not Connected");
    EXPECT_EQ(comms.getLocalIP(), "Not Connected");
}

TEST(Interface, TheGlobalChannelIsTheFirstClaimAndPassesToTheLowestChannelLeft)
{
    CommsManagerInterface comms(fastSettings());
    // -1 means no channel holds the global role.
    EXPECT_EQ(comms.getGlobalChannel(), -1);
    // A negative start channel is refused.
    EXPECT_FALSE(comms.lockChannel(-4, 1, true, false));
    EXPECT_FALSE(comms.lockChannel(62, 4, true, false)); // runs past 64: fails...
    EXPECT_EQ(comms.getGlobalChannel(), -1);              // ...and does not take the session's voice
    EXPECT_FALSE(comms.channelInUse(62));

    // The first claim to succeed, 9, becomes global even though 5 is lower and claimed later.
    ASSERT_TRUE(comms.lockChannel(9, 1, true, false));
    ASSERT_TRUE(comms.lockChannel(5, 1, true, false));
    ASSERT_TRUE(comms.lockChannel(12, 1, true, false));
    EXPECT_TRUE(comms.isGlobalChannel(9));

    // false as the third argument releases the claim; the role passes to the lowest channel still
    // claimed, 5 rather than 12.
    ASSERT_TRUE(comms.lockChannel(9, 1, false, false));
    EXPECT_TRUE(comms.isGlobalChannel(5));
    ASSERT_TRUE(comms.lockChannel(12, 1, false, false)); // not the global channel: no change
    EXPECT_TRUE(comms.isGlobalChannel(5));
    ASSERT_TRUE(comms.lockChannel(5, 1, false, false));
    // The last claim is released, so no global channel is left.
    EXPECT_EQ(comms.getGlobalChannel(), -1);
}

TEST(Interface, NextAvailableChannelIsTheMasterSectionWhenEveryChannelIsTaken)
{
    CommsManagerInterface comms(fastSettings());
    EXPECT_EQ(comms.getNextAvailableChannel(), 0);
    // One group of 64 starting at 0 takes every strip, 0 to 63.
    ASSERT_TRUE(comms.lockChannel(0, 64, true, false));
    // The master section is offered only once every strip is taken.
    EXPECT_EQ(comms.getNextAvailableChannel(), 64);
    ASSERT_TRUE(comms.lockChannel(64, 1, true, false));
    EXPECT_EQ(comms.getNextAvailableChannel(), -1);
    // The usage copy records the group's length, 64, at its first channel.
    EXPECT_EQ(comms.getChannelUsageCopy().span[0], 64);
}

TEST(Interface, TheFirstPreferencesOfTheProcessWin)
{
    CommsManagerInterface comms(fastSettings());
    GlobalStoredData first;
    first.tooltipEnable = false;
    first.pluginFocus = true;
    first.grabControls = false;
    first.velocityControls = true;
    GlobalStoredData second; // all defaults

    // The first set returns true and is kept; any later set returns false and changes nothing,
    // even with other values.
    EXPECT_TRUE(comms.setGlobalData(first));
    EXPECT_FALSE(comms.setGlobalData(second));
    EXPECT_EQ(*comms.getGlobalData(), first);
    EXPECT_FALSE(comms.getToolTipEnable());
    EXPECT_TRUE(comms.getPluginFocus());
    EXPECT_FALSE(comms.getGrabControls());

    comms.getGlobalData()->grabControls = true; // the options screen flips flags in place
    // getGlobalData returns a pointer to the kept preferences, so a write through it is seen by
    // the getters at once.
    EXPECT_TRUE(comms.getGrabControls());
}

TEST(Interface, StoredSetupNameOnlyFillsAnEmptyStore)
{
    CommsManagerInterface comms(fastSettings());
    // An empty name is accepted but leaves the store empty, so the next name still fills it.
    EXPECT_TRUE(comms.setStoredSetupName(""));
    EXPECT_EQ(comms.getCurrentStore(), "");
    EXPECT_TRUE(comms.setStoredSetupName("Session A"));
    // Once the store holds a name, a different one is refused.
    EXPECT_FALSE(comms.setStoredSetupName("Session B"));
    EXPECT_EQ(comms.getCurrentStore(), "Session A");
    comms.setLoadedSetupName("From Console"); // the console's word always wins
    EXPECT_EQ(comms.getCurrentStore(), "From Console");
}

TEST(StoreCheck, TheQuestionComesOnceAboutTenSecondsAfterTheFirstReportWhenTheNamesDiffer)
{
    using namespace std::chrono_literals;
    // Every step's time is an offset from this one start, so the test never sleeps.
    const auto t0 = StoreCheck::Clock::now();
    struct Step
    {
        enum Kind
        {
            session,
            console,
            tick
        } kind;
        std::chrono::milliseconds at;
        std::string name;     // session or console name
        std::string expected; // tick: the question's name, or empty
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    // Each case runs on a fresh StoreCheck. The deadline is 10 s after the first console report.
    // In the first case, the tick at 9900 ms gives nothing and the tick at 10000 ms gives "Mix A".
    // The tick at 10500 ms is empty again, because a question is taken only once.
    const std::vector<Case> cases {
        { "two saved instances, another store on the console: asked at 10 s, not at 5 s, once",
          { { Step::session, 0ms, "Mix A", "" }, { Step::session, 0ms, "Mix A", "" }, { Step::console, 0ms, "Mix B", "" },
            { Step::tick, 5000ms, "", "" }, { Step::tick, 9900ms, "", "" }, { Step::tick, 10000ms, "", "Mix A" },
            { Step::tick, 10500ms, "", "" } } },
        { "a later report does not move the deadline",
          { { Step::session, 0ms, "Mix A", "" }, { Step::console, 0ms, "Mix B", "" }, { Step::console, 8000ms, "Mix C", "" },
            { Step::tick, 10000ms, "", "Mix A" } } },
        { "the session is restored after the report: still asked",
          { { Step::console, 0ms, "Mix B", "" }, { Step::session, 3000ms, "Mix A", "" }, { Step::tick, 10000ms, "", "Mix A" } } },
        { "no session name at the deadline: asked once one is known",
          { { Step::console, 0ms, "Mix B", "" }, { Step::tick, 10000ms, "", "" }, { Step::session, 20000ms, "Mix A", "" },
            { Step::tick, 20500ms, "", "Mix A" } } },
        { "a later, different session name does not replace the first",
          { { Step::session, 0ms, "Mix A", "" }, { Step::session, 100ms, "Mix B", "" }, { Step::console, 0ms, "Mix B", "" },
            { Step::tick, 10000ms, "", "Mix A" } } },
        { "the same store: never asked",
          { { Step::session, 0ms, "Mix A", "" }, { Step::console, 0ms, "Mix A", "" }, { Step::tick, 10000ms, "", "" },
            { Step::console, 11000ms, "Mix B", "" }, { Step::tick, 12000ms, "", "" } } },
    };
    for (const auto& c : cases)
    {
        StoreCheck check;
        for (const auto& step : c.steps)
        {
            switch (step.kind)
            {
                case Step::session: check.sessionRestored(step.name); break;
                case Step::console: check.consoleReported(step.name, t0 + step.at); break;
                case Step::tick:
                    // takeDueQuestion gives the session name when the question is due and an empty
                    // string otherwise.
                    EXPECT_EQ(check.takeDueQuestion(t0 + step.at), step.expected) << c.what << " at " << step.at.count();
                    break;
            }
        }
    }
}

TEST(Interface, ServiceQueueOutsideTheChannelsGivesNothing)
{
    CommsManagerInterface comms(fastSettings());
    // Out-of-range channels give nullptr instead of failing; 65 is one past the master section.
    for (int channel : { -2, -1, 65, 1000 })
        EXPECT_EQ(comms.serviceFromConsoleQ(channel), nullptr);
}

TEST(Interface, PanelPresenceIsKeptPerBankOfEight)
{
    CommsManagerInterface comms(fastSettings());
    // Presence is kept per bank of eight, so setting 17 marks 16 to 23: 23 reads present and 24,
    // in the next bank, does not. Each panel kind is kept apart.
    comms.setPanelPresent(17, ZCP::panelEQKest, true);
    EXPECT_TRUE(comms.getPanelPresent(23, ZCP::panelEQKest));
    EXPECT_FALSE(comms.getPanelPresent(24, ZCP::panelEQKest));
    EXPECT_FALSE(comms.getPanelPresent(17, ZCP::panelEQTern));
}

namespace
{
// Default-constructible like the product's interface, but on an ephemeral port.
struct TestInterface : CommsManagerInterface
{
    // SharedHolder builds its object with make_shared and no arguments, so the fast settings must
    // come from here.
    TestInterface() : CommsManagerInterface(fastSettings()) {}
};
} // namespace

TEST(Sharing, TwoInstancesShareOneInterfaceAndTheLastOneDestroysIt)
{
    std::weak_ptr<TestInterface> observed;
    int port = 0;
    {
        // The first holder sits in a unique_ptr so it can be dropped while the second one lives.
        auto first = std::make_unique<SharedHolder<TestInterface>>();
        SharedHolder<TestInterface> second;
        // observe returns the weak pointer both holders share; its expiry shows when the last
        // holder has gone.
        observed = SharedHolder<TestInterface>::observe();
        EXPECT_EQ(&**first, &*second);

        (*first)->run();
        // The settings ask for port 0, so the real port is known only after run and must be above
        // 0.
        port = second->getListeningPort();
        ASSERT_GT(port, 0);
        second->run(); // the second instance's call starts nothing new
        EXPECT_EQ(second->getListeningPort(), port);

        ASSERT_TRUE((*first)->lockChannel(0, 1, true, false));
        ASSERT_TRUE(second->lockChannel(1, 1, true, false));
        EXPECT_TRUE(second->channelInUse(0));

        // The second holder still keeps the object alive.
        first.reset();
        EXPECT_FALSE(observed.expired());
    }
    // The second holder has left scope, so the shared interface is destroyed.
    EXPECT_TRUE(observed.expired());

    // Its listening socket went with it: the port can be bound again at once.
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor(context);
    acceptor.open(boost::asio::ip::tcp::v4());
    boost::system::error_code error;
    // Binds with an error code instead of throwing; success shows the destroyed interface's socket
    // closed.
    acceptor.bind({ boost::asio::ip::make_address("0.0.0.0"), static_cast<unsigned short>(port) }, error);
    EXPECT_FALSE(error) << error.message();
}

// A claim is released with blocks still waiting (its instance stopped taking, or went):
// the next instance to claim the channel, alone or as part of a group, starts empty.
TEST(Interface, AReleasedChannelsLeftoverBlocksNeverReachTheNextClaim)
{
    struct Case
    {
        const char* what;
        int channel;
        int count;
        int nextChannel;
        int nextCount;
    };
    const Case cases[] {
        { "the same channel claimed again", 5, 1, 5, 1 },
        { "a stereo group's channel claimed alone", 10, 2, 10, 1 },
        { "a single channel claimed as the start of a group", 20, 1, 20, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CommsManagerInterface comms(fastSettings());
        ASSERT_TRUE(comms.lockChannel(c.channel, c.count, true, false));
        // Three blocks wait on the claimed channel when it is released.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(comms.addToChannelQ(c.channel, frameOf(ZCP::setParameter(c.channel, i, 0.5f))));
        // Releases the claim; the result is not checked.
        comms.lockChannel(c.channel, c.count, false, false);

        ASSERT_TRUE(comms.lockChannel(c.nextChannel, c.nextCount, true, false));
        // The new claim, alone or as a group, starts with an empty queue.
        EXPECT_EQ(comms.serviceFromConsoleQ(c.nextChannel), nullptr);
        // No leftover block was moved to any other queue either.
        EXPECT_EQ(queuedAnywhere(comms), 0);
    }
}
