// Routing of received blocks to the channel queues, without a socket: frames go
// straight into processingIncomming as the receive dispatch thread would hand them.
#include "ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace managerTest;

namespace
{
// Feeds frames straight into processingIncomming on an interface that is never run, then reads
// each channel queue with drain to see where they landed. Frames must reach the master of a
// claimed group with their channel field rewritten. Commands for every instance go to each master,
// or only to the lowest. A desk usage frame replaces the manager's copy. Bad tags, malformed or
// out-of-range records and frames of another connection are dropped, and oversized frames are
// queued cut to their record. The fixture's LogCapture is built before the interface, so the
// routing's debug lines can be counted.
class Routing : public ::testing::Test
{
protected:
    // Every frame is handed in with 0 as the first argument.
    void receive(const std::shared_ptr<CommsBlock>& block) { comms.processingIncomming(0, block); }

    LogCapture log;
    CommsManagerInterface comms { fastSettings() }; // never run: routing needs no connection
};

struct OwnerCase
{
    const char* what;
    std::shared_ptr<CommsBlock> frame;
    int expectedQueue; // -1: dropped
};
} // namespace

TEST_F(Routing, RecordsReachTheMasterOfTheirGroupWithTheChannelRewritten)
{
    ASSERT_TRUE(comms.lockChannel(5, 3, true, false)); // 5, 6, 7 owned by 5
    ASSERT_TRUE(comms.lockChannel(64, 1, true, false));

    // Each case drains all queues, so it starts clean and any copy outside the expected queue is
    // reported.
    const OwnerCase cases[] = {
        { "value for the last channel of a group", frameOf(ZCP::setParameter(7, 12, 0.5f)), 5 },
        { "touch for the middle of a group", frameOf(ZCP::setParameterTouch(6, 3, true)), 5 },
        { "command for one channel of a group", frameOf(ZCP::zemCommand(ZCP::focus, ZCP::focusGate, 7)), 5 },
        { "value for the master itself", frameOf(ZCP::setParameter(5, 0, 1.0f)), 5 },
        { "value for the master section", frameOf(ZCP::setParameter(64, 60, 0.25f)), 64 },
        { "value for an unclaimed channel", frameOf(ZCP::setParameter(20, 0, 0.5f)), -1 },
        { "value for channel 65", frameOf(ZCP::setParameter(65, 0, 0.5f)), -1 },
        { "value for channel 256 + 5", frameOf(ZCP::setParameter(261, 0, 0.5f)), -1 },
        { "value for no channel", frameOf(ZCP::setParameter(-1, 0, 0.5f)), -1 },
        { "command for channel -3", frameOf(ZCP::zemCommand(ZCP::updateAllControls, -3)), -1 },
    };
    for (const auto& c : cases)
    {
        receive(c.frame);
        for (int channel = 0; channel < ZCP::numChannels; ++channel)
        {
            const auto blocks = drain(comms, channel);
            if (channel == c.expectedQueue)
            {
                ASSERT_EQ(blocks.size(), 1u) << c.what;
                // The channel field is rewritten to the group master: frames for 6 and 7 arrive as
                // 5.
                EXPECT_EQ(channelField(*blocks[0]), c.expectedQueue) << c.what;
            }
            else
            {
                EXPECT_TRUE(blocks.empty()) << c.what << " also reached channel " << channel;
            }
        }
    }
}

TEST_F(Routing, GeneralCommandToAllReachesEveryGroupMasterAndToFirstOnlyTheLowest)
{
    ASSERT_TRUE(comms.lockChannel(2, 1, true, false));
    ASSERT_TRUE(comms.lockChannel(9, 2, true, false)); // 10 belongs to 9

    // Channel -1 asks for every group master: 2 and 9 each get a copy, and 10, which belongs to 9,
    // gets none.
    receive(frameOf(ZCP::zemCommand(ZCP::updateAllControls, -1)));
    const auto on2 = drain(comms, 2);
    const auto on9 = drain(comms, 9);
    ASSERT_EQ(on2.size(), 1u);
    ASSERT_EQ(on9.size(), 1u);
    EXPECT_EQ(commandCode(*on2[0]), ZCP::updateAllControls);
    EXPECT_EQ(channelField(*on2[0]), 2); // each instance gets its own copy
    EXPECT_EQ(channelField(*on9[0]), 9);
    EXPECT_TRUE(drain(comms, 10).empty());

    // Channel -2 sends only to the lowest claimed master, which is 2.
    receive(frameOf(ZCP::zemCommand(ZCP::updateAllControls, -2)));
    EXPECT_EQ(drain(comms, 2).size(), 1u);
    EXPECT_EQ(queuedAnywhere(comms), 0);
}

TEST_F(Routing, AConsoleMessageToEveryInstanceReachesOneOnly)
{
    for (int channel : { 2, 5, 9 })
        ASSERT_TRUE(comms.lockChannel(channel, 1, true, false));
    const std::string text = "Hello";
    // Sent to every instance (-1), yet only channel 2, the lowest claim, receives it.
    receive(frameOf(ZCP::zemCommand(ZCP::consoleMessage, reinterpret_cast<const uint8_t*>(text.data()), unsigned(text.size()), -1)));
    EXPECT_EQ(drain(comms, 2).size(), 1u) << "one box for the user, shown by the lowest instance";
    EXPECT_EQ(queuedAnywhere(comms), 0);
}

TEST_F(Routing, GeneralCommandToAllWithNoClaimsGoesNowhere)
{
    receive(frameOf(ZCP::zemCommand(ZCP::updateAllControls, -1)));
    EXPECT_EQ(queuedAnywhere(comms), 0);
}

TEST_F(Routing, DeskUsageReplacesTheManagersCopy)
{
    ZCP::DeskUsage desk;
    desk.numberOfChannels = 24;
    desk.version = 2.5;
    desk.setPanelPresent(17, ZCP::panelDynamics, true);
    receive(frameOf(ZCP::deskUsageComms(desk)));
    // The whole desk image replaces the copy. Panel presence follows it, so 16, in 17's bank of
    // eight, reads present.
    EXPECT_EQ(comms.getDeskUsageCopy(), desk);
    EXPECT_TRUE(comms.getPanelPresent(16, ZCP::panelDynamics));

    auto shortFrame = frameOf(ZCP::deskUsageComms(ZCP::DeskUsage {}));
    shortFrame->setNewSize(20); // cut inside the desk image
    receive(shortFrame);
    EXPECT_EQ(comms.getDeskUsageCopy(), desk) << "a short desk usage must not be half-applied";
}

TEST_F(Routing, InvalidTagsAreDroppedWithTheDebugLine)
{
    ASSERT_TRUE(comms.lockChannel(0, 1, true, false));
    for (int32_t tag : { 4, 6, 7, 1000, -5 })
    {
        auto frame = frameOf(ZCP::setParameter(0, 0, 0.5f));
        // Overwrites the frame's tag word with an invalid value.
        frame->writeInt32At(4, tag);
        receive(frame);
        // The logged tag is the word read as unsigned, so -5 appears as 4294967291.
        EXPECT_TRUE(log.contains("Invalid Tag in CommsManager: Tag:" + std::to_string(uint32_t(tag)) + " size:16"))
            << "tag " << tag;
    }
    receive(frameOfBytes({ 1, 0 })); // too short to hold a tag
    EXPECT_EQ(queuedAnywhere(comms), 0);
}

TEST_F(Routing, MalformedRecordsNeverReachAnInstance)
{
    ASSERT_TRUE(comms.lockChannel(3, 1, true, false));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto shortValue = frameOf(ZCP::setParameter(3, 0, 0.5f));
    shortValue->setNewSize(12); // channel and control only
    // A consoleMessage for channel 3 carrying 3 data bytes.
    auto overstatedData = frameOf(ZCP::zemCommand(ZCP::consoleMessage, reinterpret_cast<const uint8_t*>("hi"), 3, 3));
    overstatedData->writeInt32At(16, 4000); // data size field beyond the 3 bytes present
    auto headless = frameOf(ZCP::zemCommand(ZCP::updateAllControls, 3));
    headless->setNewSize(10);

    // Non-finite values, controls past both ends of the valid range, an out-of-range touch, and
    // the three cut or overstated frames.
    const std::shared_ptr<CommsBlock> frames[] = {
        frameOf(ZCP::setParameter(3, 0, nan)),   frameOf(ZCP::setParameter(3, 0, inf)),
        frameOf(ZCP::setParameter(3, 0, -inf)),  frameOf(ZCP::setParameter(3, 108, 0.5f)),
        frameOf(ZCP::setParameter(3, -1, 0.5f)), frameOf(ZCP::setParameterTouch(3, 500, true)),
        shortValue,                              overstatedData,
        headless,
    };
    for (const auto& frame : frames)
        receive(frame);
    EXPECT_EQ(queuedAnywhere(comms), 0);
    // A line each for the first few; the rest are held back by the rate limit.
    EXPECT_EQ(log.count("Dropped record in CommsManager"), int(LogRateLimiter::defaultBurst));
    EXPECT_TRUE(log.contains("value not finite"));

    receive(frameOf(ZCP::setParameter(3, 107, 1.0f))); // the edges are still valid
    receive(frameOf(ZCP::setParameter(3, 0, 0.0f)));
    EXPECT_EQ(drain(comms, 3).size(), 2u);
}

TEST_F(Routing, ABlockForAClaimedChannelThatIsNotAMasterIsNotQueued)
{
    ASSERT_TRUE(comms.lockChannel(10, 2, true, false));
    // 11 belongs to 10's group, and addToChannelQ returns true for it, yet no block is queued
    // anywhere.
    EXPECT_TRUE(comms.addToChannelQ(11, frameOf(ZCP::setParameter(11, 0, 0.5f))));
    EXPECT_FALSE(comms.addToChannelQ(12, frameOf(ZCP::setParameter(12, 0, 0.5f)))); // unclaimed
    EXPECT_FALSE(comms.addToChannelQ(-1, frameOf(ZCP::setParameter(-1, 0, 0.5f))));
    EXPECT_FALSE(comms.addToChannelQ(65, frameOf(ZCP::setParameter(65, 0, 0.5f))));
    EXPECT_EQ(queuedAnywhere(comms), 0);
}

namespace
{
struct OversizedCase
{
    const char* what;
    int channel;          // the command's channel field
    uint32_t dataSize;    // as the command states it
    std::vector<int> reached;
};
} // namespace

// A peer may send frames far longer than their record; a queued block must hold the
// record only, or every instance's copy would keep the whole frame alive.
TEST_F(Routing, OversizedFramesAreQueuedCutToTheirRecord)
{
    ASSERT_TRUE(comms.lockChannel(2, 1, true, false));
    ASSERT_TRUE(comms.lockChannel(40, 1, true, false));

    const OversizedCase cases[] = {
        { "to every instance, a few data bytes", -1, 10, { 2, 40 } },
        { "to every instance, the most data", -1, ZCP::zemCommand::maxDataSize, { 2, 40 } },
        { "to the first instance, no data", -2, 0, { 2 } },
        { "to one channel", 40, 100, { 40 } },
    };
    for (const auto& c : cases)
    {
        // A 64 KiB frame of filler, far past any record.
        std::vector<unsigned char> payload(64 * 1024, 0x5a);
        // A command head of four int32 words: tag, channel, command and stated data size; the rest
        // stays filler.
        const int32_t head[] = { ZCP::zemCommandTag, c.channel, ZCP::channelNames, int32_t(c.dataSize) };
        std::memcpy(payload.data(), head, sizeof(head));
        receive(frameOfBytes(payload));

        std::vector<int> reached;
        for (int channel = 0; channel < ZCP::numChannels; ++channel)
        {
            for (const auto& block : drain(comms, channel))
            {
                reached.push_back(channel);
                // Each copy holds the head plus the stated data only; with 10 data bytes that is
                // headSize + 10. Its storage stays within largestRecordSize.
                EXPECT_EQ(block->getRawLen(), ZCP::zemCommand::headSize + c.dataSize) << c.what;
                EXPECT_LE(block->getStorageBytes(), ZCP::largestRecordSize) << c.what;
                EXPECT_EQ(channelField(*block), channel) << c.what;
            }
        }
        EXPECT_EQ(reached, c.reached) << c.what;
    }

    // A setParameter head with tag, channel 2 and control 7; the value word stays zero.
    std::vector<unsigned char> value(64 * 1024, 0);
    const int32_t head[] = { ZCP::setParameterTag, 2, 7 };
    std::memcpy(value.data(), head, sizeof(head));
    receive(frameOfBytes(value));
    const auto blocks = drain(comms, 2);
    ASSERT_EQ(blocks.size(), 1u);
    // The 64 KiB frame is cut to exactly one setParameter record.
    EXPECT_EQ(blocks[0]->getRawLen(), sizeof(ZCP::setParameter));
    EXPECT_LE(blocks[0]->getStorageBytes(), sizeof(ZCP::setParameter));
}

// Frames tagged with a connection the link no longer has (it has none here) are dropped.
TEST_F(Routing, FramesOfAnotherConnectionAreDropped)
{
    ASSERT_TRUE(comms.lockChannel(3, 1, true, false));
    auto local = frameOf(ZCP::setParameter(3, 1, 0.5f));
    auto fromOldConnection = frameOf(ZCP::setParameter(3, 2, 0.5f));
    // Generation 7 matches no connection, since this link has none, so only the untagged frame
    // should pass.
    fromOldConnection->setConnectionGeneration(7);
    receive(fromOldConnection);
    receive(local);
    const auto blocks = drain(comms, 3);
    ASSERT_EQ(blocks.size(), 1u);
    // Only the frame with control 1 arrived.
    EXPECT_EQ(blocks[0]->readInt32At(offsetof(ZCP::setParameter, control)), 1);
}
