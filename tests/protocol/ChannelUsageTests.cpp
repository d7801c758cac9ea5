// Channel claims and releases, multi-channel masters, the automatic channel
// choice, the desk description, and the locks that guard them.
#include "ChannelUsage.h"
#include "DataLock.h"
#include "ProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace ZCP;

namespace
{
// One lockChannel call: claim or release, first channel, count, and the value the call must
// return.
struct Step
{
    bool lock;
    int channel;
    int count;
    bool result;
};

// After the steps, inUse must equal the set exactly. Owners and spans are checked only for the
// channels listed.
struct ClaimCase
{
    const char* what;
    std::vector<Step> steps;
    std::set<int> inUse;
    std::vector<std::pair<int, int>> owners; // channel, owner
    std::vector<std::pair<int, int>> spans; // channel, span
};

// Named values for lockChannel's boolean argument, so each step reads as claim or release.
constexpr bool claim = true;
constexpr bool release = false;

// Scans all numChannels entries, so the master section (64) appears in the set when held.
std::set<int> channelsInUse(const ChannelUsage& usage)
{
    std::set<int> result;
    for (int c = 0; c < numChannels; ++c)
        if (usage.channelInUse(c))
            result.insert(c);
    return result;
}
} // namespace

// A claimed group has each of its channels owned by its first channel, and the first channel's
// span is the count. A free channel owns itself with span 1. A refused claim changes nothing. A
// release reaching outside the range or over free channels frees what it can and returns false.
// For example, claiming 4 from 62 would need 62-65, so it is refused.
TEST(ChannelUsage, ClaimsAndReleasesFollowTheGroupRules)
{
    const ClaimCase cases[] = {
        { "a free channel can be claimed", { { claim, 5, 1, true } }, { 5 }, { { 5, 5 } }, { { 5, 1 } } },
        { "a held channel cannot be claimed again", { { claim, 5, 1, true }, { claim, 5, 1, false } }, { 5 }, {}, {} },
        { "a group of two is owned by its first channel",
          { { claim, 10, 2, true } }, { 10, 11 }, { { 10, 10 }, { 11, 10 }, { 12, 12 } }, { { 10, 2 }, { 11, 1 } } },
        { "a group that meets a claim changes nothing",
          { { claim, 12, 1, true }, { claim, 10, 4, false } }, { 12 }, { { 10, 10 }, { 11, 11 } }, { { 10, 1 } } },
        { "4 channels from 62 would need 66 and fail",
          { { claim, 62, 4, false } }, {}, { { 62, 62 }, { 63, 63 } }, { { 62, 1 } } },
        { "4 channels from 62 fail and leave a claimed 62-63 unchanged",
          { { claim, 62, 2, true }, { claim, 62, 4, false } }, { 62, 63 }, { { 63, 62 } }, { { 62, 2 } } },
        { "a group never takes the master section: 62-64 and 63-64 are refused",
          { { claim, 62, 3, false }, { claim, 63, 2, false } }, {}, { { 63, 63 }, { 64, 64 } }, { { 62, 1 }, { 63, 1 } } },
        { "a group may end on the last console channel",
          { { claim, 62, 2, true }, { claim, 64, 1, true } }, { 62, 63, 64 }, { { 63, 62 }, { 64, 64 } }, { { 62, 2 } } },
        { "the master section alone", { { claim, 64, 1, true } }, { 64 }, { { 64, 64 } }, { { 64, 1 } } },
        { "releasing a group restores owners and spans",
          { { claim, 10, 2, true }, { release, 10, 2, true } }, {}, { { 10, 10 }, { 11, 11 } }, { { 10, 1 } } },
        { "releasing a channel not in use fails and changes nothing",
          { { claim, 3, 1, true }, { release, 7, 1, false } }, { 3 }, { { 7, 7 } }, {} },
        { "releasing a partly claimed group frees the claimed part and fails",
          { { claim, 10, 1, true }, { release, 10, 2, false } }, {}, { { 10, 10 }, { 11, 11 } }, {} },
        { "releasing one channel inside a group frees only that channel",
          { { claim, 20, 3, true }, { release, 21, 1, true } }, { 20, 22 },
          { { 21, 21 }, { 22, 20 } }, { { 20, 3 }, { 21, 1 } } },
        { "a released group can be claimed again differently",
          { { claim, 30, 2, true }, { release, 30, 2, true }, { claim, 31, 1, true } }, { 31 },
          { { 30, 30 }, { 31, 31 } }, { { 30, 1 } } },
        { "releasing past 64 frees the channels in range and fails",
          { { claim, 62, 2, true }, { claim, 64, 1, true }, { release, 62, 4, false } }, {}, { { 63, 63 }, { 64, 64 } },
          { { 62, 1 } } },
        { "negative channels cannot be claimed",
          { { claim, -1, 1, false }, { claim, -2, 3, false } }, {}, { { 0, 0 } }, { { 0, 1 } } },
        { "releasing from a negative channel frees the channels in range and fails",
          { { claim, 0, 1, true }, { release, -1, 2, false } }, {}, { { 0, 0 } }, {} },
        { "a group of no channels is refused",
          { { claim, 5, 0, false }, { claim, 5, -3, false }, { release, 5, 0, false } }, {}, {}, { { 5, 1 } } },
        { "huge counts fail without touching anything",
          { { claim, 1, 1, true }, { claim, 0, INT_MAX, false }, { release, 60, INT_MAX, false } }, { 1 }, {}, {} },
        { "channels beyond 64 cannot be claimed", { { claim, 65, 1, false }, { claim, INT_MAX, 2, false } }, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Gives each case its own capture, so reports from one case do not carry into the next.
        DebugLines debug; // out-of-range releases report; keep them off stderr
        // A fresh usage per case keeps the cases independent.
        ChannelUsage usage;
        for (const auto& step : c.steps)
            EXPECT_EQ(usage.lockChannel(step.channel, step.lock, step.count), step.result)
                << (step.lock ? "claim " : "release ") << step.channel << "+" << step.count;
        EXPECT_EQ(channelsInUse(usage), c.inUse);
        const ChannelUsageData data = usage.getChannelUsageCopy();
        for (const auto& owner : c.owners)
            EXPECT_EQ(data.owner[owner.first], owner.second) << "owner of " << owner.first;
        for (const auto& span : c.spans)
            EXPECT_EQ(data.span[span.first], span.second) << "span of " << span.first;
        // Claims and releases leave the timestamp at 0.0.
        EXPECT_EQ(data.timeStamp, 0.0);
    }
}

// Releasing 4 from 63 reaches 65 and 66, which lie outside the range. The report must name the
// helper source and line where the range check sits.
TEST(ChannelUsage, ReleasingChannelsOutsideTheRangeReportsFromTheHelperSource)
{
    DebugLines debug;
    ChannelUsage usage;
    usage.lockChannel(63, true, 2);
    EXPECT_FALSE(usage.lockChannel(63, false, 4));
    EXPECT_GE(debug.assertions(), 1);
    EXPECT_TRUE(debug.anyContains("includes/protocol/ZemlarkPluginCommsHelper.cpp:55"));
}

// Refused claims (a group past the master section, a channel already held) raise no assertion. A
// group size of 0 raises exactly one.
TEST(ChannelUsage, ClaimFailuresAreQuietButRefusedGroupSizesAreReported)
{
    DebugLines debug;
    ChannelUsage usage;
    usage.lockChannel(62, true, 4);
    usage.lockChannel(5, true, 1);
    usage.lockChannel(5, true, 1);
    EXPECT_EQ(debug.assertions(), 0);
    usage.lockChannel(5, true, 0);
    EXPECT_EQ(debug.assertions(), 1);
}

// getMultiMaster returns a channel's owner, and isMultiChannelMaster is true when a channel owns
// itself, including free channels and the master section. Out-of-range channels give
// invalidMaster. 266 and -245 show that indexes are not wrapped modulo 256.
TEST(ChannelUsage, MultiChannelMastersRouteEveryChannelOfAGroupToItsFirstChannel)
{
    ChannelUsage usage;
    ASSERT_TRUE(usage.lockChannel(10, true, 2));
    ASSERT_TRUE(usage.lockChannel(40, true, 4));
    ASSERT_TRUE(usage.lockChannel(64, true, 1));

    struct Case
    {
        int channel;
        int master;
        bool isMaster;
    };
    const Case cases[] = {
        { 10, 10, true }, { 11, 10, false }, { 40, 40, true }, { 43, 40, false }, { 44, 44, true },
        { 5, 5, true }, // unclaimed channels own themselves
        { 64, 64, true },
        { -1, ChannelUsage::invalidMaster, false }, { 65, ChannelUsage::invalidMaster, false },
        { 256 + 10, ChannelUsage::invalidMaster, false }, // never aliases channel 10
        { -256 + 11, ChannelUsage::invalidMaster, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(usage.getMultiMaster(c.channel), c.master) << c.channel;
        EXPECT_EQ(usage.isMultiChannelMaster(c.channel), c.isMaster) << c.channel;
    }
    EXPECT_FALSE(usage.channelInUse(-1));
    EXPECT_FALSE(usage.channelInUse(65));
}

// The lowest free channel among 0-63 comes first. Only when those are all held is 64 returned, and
// -1 when 64 is held too. Releasing 30 makes it the answer again.
TEST(ChannelUsage, NextAvailableChannelIsTheLowestFreeOneThenTheMasterThenNone)
{
    ChannelUsage usage;
    DeskUsage desk;
    EXPECT_EQ(usage.getNextAvailableChannel(desk), 0);

    ASSERT_TRUE(usage.lockChannel(0, true, 3));
    EXPECT_EQ(usage.getNextAvailableChannel(desk), 3);

    for (int c = 3; c < 64; ++c)
        ASSERT_TRUE(usage.lockChannel(c, true, 1));
    EXPECT_EQ(usage.getNextAvailableChannel(desk), 64) << "0-63 full leaves the master section";

    ASSERT_TRUE(usage.lockChannel(64, true, 1));
    EXPECT_EQ(usage.getNextAvailableChannel(desk), -1) << "0-64 full leaves nothing";

    ASSERT_TRUE(usage.lockChannel(30, false, 1));
    EXPECT_EQ(usage.getNextAvailableChannel(desk), 30);

    DeskUsage deskWithoutChannels; // nothing offered: not consulted
    EXPECT_EQ(usage.getNextAvailableChannel(deskWithoutChannels), 30);
}

// The padding bytes are excluded from equality, while each of inUse, span, owner and timeStamp
// counts. init() returns the data to the default-constructed state.
TEST(ChannelUsage, UsageDataEqualityComparesSetSpansOwnersAndTimestampButNotPadding)
{
    ChannelUsage usage;
    usage.lockChannel(7, true, 2);
    const ChannelUsageData copy = usage.getChannelUsageCopy();

    const ChannelUsageData rebuilt(copy.inUse, copy.span, copy.owner, copy.timeStamp);
    EXPECT_EQ(rebuilt, copy);

    ChannelUsageData padded = copy;
    padded.padding1[0] = 0xFF;
    padded.padding2[6] = 0xFF;
    EXPECT_EQ(padded, copy);

    ChannelUsageData other = copy;
    other.inUse.set(50, true);
    EXPECT_NE(other, copy);
    other = copy;
    other.span[7] = 1;
    EXPECT_NE(other, copy);
    other = copy;
    other.owner[8] = 8;
    EXPECT_NE(other, copy);
    other = copy;
    other.timeStamp = 1.0;
    EXPECT_NE(other, copy);

    ChannelUsageData reset = copy;
    reset.init();
    EXPECT_EQ(reset, ChannelUsageData());
}

// Six threads race to claim the same 33 groups while a reader copies the usage. The test checks
// that each group goes to exactly one thread and that no copy shows a pair half updated.
TEST(ChannelUsage, ConcurrentClaimsGiveEveryGroupToExactlyOneClaimerAndCopiesAreWhole)
{
    // Groups are the pairs 0-1 ... 62-63 and the master section alone.
    std::vector<int> groupStarts;
    for (int c = 0; c < numConsoleChannels; c += 2)
        groupStarts.push_back(c);
    groupStarts.push_back(masterChannel);
    const auto groupSize = [](int start) { return start == masterChannel ? 1 : 2; };

    ChannelUsage usage;
    constexpr int threads = 6;
    // Each thread writes only its own vector, so the win lists need no lock of their own.
    std::vector<std::vector<int>> won(threads);
    std::atomic<bool> stopReading { false };
    std::atomic<int> tornCopies { 0 };

    // A copy taken while others claim and release must never show half a group.
    std::thread reader([&] {
        while (!stopReading.load())
        {
            const ChannelUsageData data = usage.getChannelUsageCopy();
            for (int c = 0; c < numConsoleChannels; c += 2)
            {
                const bool held = data.inUse.test(c);
                // A held pair must have both bits set, channel c+1 owned by c and span 2 on c. A
                // free pair must have both bits clear, c+1 owning itself and span 1. Anything else
                // is a torn copy.
                const bool whole = held ? data.inUse.test(c + 1) && data.owner[c + 1] == c && data.span[c] == 2
                                        : !data.inUse.test(c + 1) && data.owner[c + 1] == c + 1 && data.span[c] == 1;
                if (!whole)
                    ++tornCopies;
            }
        }
    });

    std::vector<std::thread> claimers;
    for (int t = 0; t < threads; ++t)
        claimers.emplace_back([&, t] {
            std::vector<int> order = groupStarts;
            // A different seed per thread gives each thread its own order, so threads meet on
            // different groups at different times.
            std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(t)));
            for (int start : order)
                if (usage.lockChannel(start, true, groupSize(start)))
                    won[t].push_back(start);
        });
    for (auto& th : claimers)
        th.join();

    std::multiset<int> all;
    for (const auto& list : won)
        all.insert(list.begin(), list.end());
    // The wins add up to one per group, with no group counted twice.
    EXPECT_EQ(all.size(), groupStarts.size());
    for (int start : groupStarts)
        EXPECT_EQ(all.count(start), 1u) << start;
    // 32 pairs plus the master section hold all numChannels channels.
    EXPECT_EQ(channelsInUse(usage).size(), size_t(numChannels));

    std::vector<std::thread> releasers;
    for (int t = 0; t < threads; ++t)
        releasers.emplace_back([&, t] {
            // Only the winner releases its groups, so every release must succeed.
            for (int start : won[t])
                EXPECT_TRUE(usage.lockChannel(start, false, groupSize(start)));
        });
    for (auto& th : releasers)
        th.join();
    // The reader stops only after the releases, so copies taken during both claiming and releasing
    // are checked.
    stopReading = true;
    reader.join();

    EXPECT_TRUE(channelsInUse(usage).empty());
    EXPECT_EQ(tornCopies.load(), 0);
}

// ---- Desk usage ----

TEST(DeskUsage, ChannelPresetIsTheAvailableChannelBit)
{
    DeskUsage desk;
    desk.availableChannels.set(0, true);
    desk.availableChannels.set(33, true);
    desk.availableChannels.set(64, true);
    // getChannelPreset reads the availableChannels bit. 64 is a valid index, while 65 and -1 read
    // false.
    const std::pair<int, bool> cases[] = { { 0, true }, { 1, false }, { 33, true }, { 63, false },
                                           { 64, true }, { 65, false }, { -1, false } };
    for (const auto& c : cases)
        EXPECT_EQ(desk.getChannelPreset(c.first), c.second) << c.first;
}

// Panel presence is stored per bank of eight channels. Channel 17 is in bank 17/8 = 2, so it sets
// bit 2 (0x04) of that panel's byte, and channels 16 to 23 then all read present.
TEST(DeskUsage, PanelPresenceIsOneBitPerBankOfEightChannels)
{
    DeskUsage desk;
    desk.setPanelPresent(17, panelDynamics, true);
    EXPECT_EQ(desk.panels[panelDynamics].getBits(), 0x04) << "channel 17 is bit 2 of the dynamics byte";

    struct Case
    {
        int channel;
        ZCPanels panel;
        bool present;
    };
    const Case cases[] = {
        { 16, panelDynamics, true }, { 23, panelDynamics, true }, { 15, panelDynamics, false },
        { 24, panelDynamics, false }, { 17, panelEQKest, false }, { 17, panelEQTern, false },
        { 64, panelDynamics, false }, { -1, panelDynamics, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(desk.getPanelPresent(c.channel, c.panel), c.present) << c.channel << " panel " << int(c.panel);

    // Clearing channel 20 clears the whole bank 2, so channel 17 reads absent too.
    desk.setPanelPresent(20, panelDynamics, false);
    EXPECT_FALSE(desk.getPanelPresent(17, panelDynamics));

    // Channel 64 and negative channels fall outside the banks, so these calls leave the byte at 0.
    desk.setPanelPresent(64, panelEQTern, true);
    desk.setPanelPresent(-8, panelEQTern, true);
    EXPECT_EQ(desk.panels[panelEQTern].getBits(), 0) << "the master section and negative channels have no bank";
}

// ZCPanels(7) and ZCPanels(-1) each raise one assertion. The set changes nothing, so the desk
// still equals a default one.
TEST(DeskUsage, UnknownPanelKindsAreReportedAndIgnored)
{
    DebugLines debug;
    DeskUsage desk;
    desk.setPanelPresent(0, ZCPanels(7), true);
    EXPECT_FALSE(desk.getPanelPresent(0, ZCPanels(-1)));
    EXPECT_EQ(debug.assertions(), 2);
    EXPECT_EQ(desk, DeskUsage());
}

TEST(DeskUsage, EqualityComparesEveryFieldButNotPadding)
{
    DeskUsage base;
    base.status = 1;
    base.numberOfChannels = 48;
    base.availableChannels.set(3, true);
    base.setPanelPresent(8, panelEQKest, true);
    base.version = 1.6;
    base.buildNumber = 12;

    DeskUsage copy;
    copy = base;
    EXPECT_EQ(copy, base);
    // Assigning through a const reference to itself must leave every field intact.
    const DeskUsage& self = copy;
    copy = self;
    EXPECT_EQ(copy, base) << "self-assignment changes nothing";

    // Padding differences must not affect equality.
    copy.padding1[1] = 0x7F;
    copy.padding2[3] = 0x7F;
    EXPECT_EQ(copy, base);

    using Change = void (*)(DeskUsage&);
    // Each change touches one field; any single changed field must make the descs unequal.
    const Change changes[] = {
        [](DeskUsage& d) { d.status = 2; },
        [](DeskUsage& d) { d.numberOfChannels = 24; },
        [](DeskUsage& d) { d.availableChannels.set(64, true); },
        [](DeskUsage& d) { d.setPanelPresent(0, panelUnused, true); },
        [](DeskUsage& d) { d.version = 1.7; },
        [](DeskUsage& d) { d.buildNumber = 13; },
    };
    for (const auto change : changes)
    {
        DeskUsage changed = base;
        change(changed);
        EXPECT_NE(changed, base);
    }
}

// Only bits 0 to 7 exist. Setting 8 or -1 does nothing, so the byte is 0x81 (bits 0 and 7), and
// reads above 7 give 0.
TEST(BitFieldByte, BitsAboveSevenReadZeroAndCannotBeSet)
{
    zemFuncts::BitField<uint8_t> field;
    EXPECT_EQ(field.getBits(), 0);
    field.setBitN(0, true);
    field.setBitN(7, true);
    field.setBitN(8, true);
    field.setBitN(-1, true);
    EXPECT_EQ(field.getBits(), 0x81);
    EXPECT_EQ(field.getBitN(7), 1);
    EXPECT_EQ(field.getBitN(6), 0);
    EXPECT_EQ(field.getBitN(8), 0);
    EXPECT_EQ(field.getBitN(100), 0);
    field.setBitN(7, false);
    EXPECT_EQ(field.getBits(), 0x01);
}

// ---- Data lock ----

TEST(DataLock, TheSameThreadMayTakeTheLockAgain)
{
    // The lock is re-entrant: a thread already holding it may take it again and leaves only when
    // its last locker goes.
    zemFuncts::DataLock lock;
    DeskUsage guarded;
    const auto setStatusLocked = [&](uint32_t status) {
        zemFuncts::DataLocker inner(lock);
        guarded.status = status;
    };
    zemFuncts::DataLocker outer(lock);
    setStatusLocked(42); // would deadlock on a plain mutex
    EXPECT_EQ(guarded.status, 42u);
}

// Each increment is a read followed by a write. 4 threads × 20000 only reach 80000 if every locker
// shuts out the others for the whole step.
TEST(DataLock, LockersSerialiseUpdatesFromSeveralThreads)
{
    zemFuncts::DataLock lock;
    DeskUsage guarded;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                zemFuncts::DataLocker locker(lock);
                guarded.buildNumber = guarded.buildNumber + 1;
            }
        });
    for (auto& th : writers)
        th.join();
    EXPECT_EQ(guarded.buildNumber, 80000);
}
