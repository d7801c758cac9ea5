// The channel list of the window: item ids and what they decode to, and which
// channels, groups and the master section a mono or stereo track is offered
// against other instances' claims and the console's description of the desk.
#include "ChannelChoice.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace ZCP;
using namespace ZCP::channelChoice;

namespace
{
// One decode expectation: an item id and the track's input count, with the channel and count
// decodeId should return.
struct DecodeCase
{
    int id;
    int numInputs;
    int channel;
    int count;
};

// Reading the cases, id 1 is "--" (channel -1), ids 2 to 65 are single channels (id minus 2), and
// 66 is the master section (channel 64). Ids from 102 are groups whose first channel is id minus
// 102 and whose width is the track's input count. For example, 106 on a stereo track gives channel
// 4, count 2. Any other id decodes to channel -1, count 1. Id 165 still decodes to 63/2, because
// the range is only checked when the claim is made.
TEST(ChannelChoiceIds, EachIdDecodesToTheClaimItStandsFor)
{
    const DecodeCase cases[] = {
        { 1, 1, -1, 1 },    // "--"
        { 1, 2, -1, 1 },
        { 2, 1, 0, 1 },     // Ch 1
        { 2, 2, 0, 1 },     // a single channel on a stereo track is still one channel
        { 65, 1, 63, 1 },   // Ch 64
        { 66, 1, 64, 1 },   // Master
        { 66, 2, 64, 1 },
        { 102, 2, 0, 2 },   // Ch 1-2
        { 106, 2, 4, 2 },   // Ch 5-6
        { 110, 4, 8, 4 },   // a four-wide group on a four-input track
        { 165, 2, 63, 2 },  // runs past 63: the claim itself fails later
        { 0, 1, -1, 1 },    // nothing a list makes: no channel
        { 67, 1, -1, 1 },
        { 101, 2, -1, 1 },
        { 166, 2, -1, 1 },
    };
    // Each message names the id and input count, so a failing row can be found without a debugger.
    for (const auto& c : cases)
    {
        const Choice choice = decodeId(c.id, c.numInputs);
        EXPECT_EQ(choice.channel, c.channel) << "id " << c.id << ", " << c.numInputs << " inputs";
        EXPECT_EQ(choice.count, c.count) << "id " << c.id << ", " << c.numInputs << " inputs";
    }
}

// encodeClaim must be the inverse of decodeId. A claim is encoded, decoded again, and must then
// compare as the instance's current claim.
TEST(ChannelChoiceIds, AClaimEncodesAsTheIdThatDecodesBackToIt)
{
    // Rows are channel, count and expected id. A count of -1 with channel -1 still encodes as 1,
    // the "--" item.
    const struct
    {
        int channel, count, id;
    } cases[] = {
        { -1, 1, 1 }, { -1, -1, 1 }, { 0, 1, 2 }, { 4, 1, 6 }, { 63, 1, 65 }, { 64, 1, 66 },
        { 0, 2, 102 }, { 4, 2, 106 }, { 8, 4, 110 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(encodeClaim(c.channel, c.count), c.id) << c.channel << "/" << c.count;
        // Single channels and "--" are decoded as if on a stereo track (2 inputs), so a
        // single-channel id must come back as count 1 even when the track is wider. Groups are
        // decoded with their own width.
        const Choice back = decodeId(c.id, c.count > 1 ? c.count : 2);
        EXPECT_TRUE(isCurrentClaim(back, c.channel, c.count)) << c.channel << "/" << c.count;
    }
}

// A choice matches when both channel and count equal the claim. "--" (channel -1) matches a claim
// of channel -1 whatever its count. The master section does not match an unclaimed instance.
TEST(ChannelChoiceIds, ChoosingWhatTheInstanceHasChangesNothing)
{
    EXPECT_TRUE(isCurrentClaim({ 4, 1 }, 4, 1));
    EXPECT_TRUE(isCurrentClaim({ 4, 2 }, 4, 2));
    EXPECT_TRUE(isCurrentClaim({ -1, 1 }, -1, -1)); // "--" on an instance left without a channel
    EXPECT_FALSE(isCurrentClaim({ 4, 1 }, 4, 2));   // the single channel of a claimed pair
    EXPECT_FALSE(isCurrentClaim({ 5, 1 }, 4, 1));
    EXPECT_FALSE(isCurrentClaim({ -1, 1 }, 4, 1));
    EXPECT_FALSE(isCurrentClaim({ 64, 1 }, -1, 1));
}

// ---- The list ----

std::vector<int> ids(const std::vector<Item>& items)
{
    // Keeps the list order, so the cases compare both which items appear and where.
    std::vector<int> out;
    for (const auto& item : items)
        out.push_back(item.id);
    return out;
}

std::vector<int> range(int from, int to) // ids from..to inclusive
{
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

// Concatenates the pieces in order, so each expected list reads as "--", then the group ids,
// master and single ids, in the order buildList emits them.
std::vector<int> join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Sets only the inUse bits and leaves owner and span at their defaults. It stands for channels
// held by other instances.
ChannelUsageData claimed(std::initializer_list<int> channels)
{
    ChannelUsageData usage;
    for (int c : channels)
        usage.inUse.set(c, true);
    return usage;
}

// Marks every one of the numChannels bits available, including the master section, then clears the
// ones in notOffered. numberOfChannels is set separately, so the count and the bits can disagree.
DeskUsage console(uint32_t channels, std::initializer_list<int> notOffered = {})
{
    DeskUsage desk;
    desk.numberOfChannels = channels;
    for (int c = 0; c < numChannels; ++c)
        desk.availableChannels.set(c, true);
    for (int c : notOffered)
        desk.availableChannels.set(c, false);
    return desk;
}

// One list case: a description used as the failure message, the builder's inputs, and the exact
// ids in order.
struct ListCase
{
    const char* what;
    ListInputs in;
    std::vector<int> expected;
};

// own and ownCount are this instance's current claim, which stays listed even when claimed or not
// offered. attached decides whether the desk description limits the list.
ListInputs inputs(ChannelUsageData usage, DeskUsage desk, bool attached, int own, int ownCount, int numInputs)
{
    ListInputs in;
    in.usage = usage;
    in.desk = desk;
    in.attached = attached;
    in.ownChannel = own;
    in.ownCount = ownCount;
    in.numInputs = numInputs;
    return in;
}

// With more than one input the order is "--", then the groups, then Master, then the singles; a
// mono track puts Master last. In the four-input case, channel 10 claimed and a 16-channel console
// give group starts 0-6 (102-108), then 11-12 (113-114). Starts 7-10 contain channel 10, and
// starts from 13 would pass channel 15.
TEST(ChannelList, OffersWhatIsFreeAndWhatTheConsoleOffers)
{
    const std::vector<ListCase> cases = {
        { "mono track, no console, nothing claimed: --, 64 channels, Master",
          inputs(claimed({}), DeskUsage {}, false, -1, 1, 1), join({ { 1 }, range(2, 65), { 66 } }) },
        { "stereo track: --, the 63 pairs, Master, then the 64 single channels",
          inputs(claimed({}), DeskUsage {}, false, -1, 1, 2),
          join({ { 1 }, range(102, 164), { 66 }, range(2, 65) }) },
        { "another instance's channel is not offered, alone or in a pair",
          inputs(claimed({ 5 }), DeskUsage {}, false, -1, 1, 2),
          join({ { 1 }, range(102, 105), range(108, 164), { 66 }, range(2, 6), range(8, 65) }) },
        { "the instance's own channel is offered",
          inputs(claimed({ 5 }), DeskUsage {}, false, 5, 1, 1), join({ { 1 }, range(2, 65), { 66 } }) },
        { "the instance's own pair and its channels are offered",
          inputs(claimed({ 4, 5 }), DeskUsage {}, false, 4, 2, 2),
          join({ { 1 }, range(102, 164), { 66 }, range(2, 65) }) },
        { "a pair reaching into the own claim and a foreign channel is left out",
          inputs(claimed({ 4, 5, 6 }), DeskUsage {}, false, 4, 2, 2),
          join({ { 1 }, range(102, 106), range(109, 164), { 66 }, range(2, 7), range(9, 65) }) },
        { "attached console of 24 channels: nothing above 24",
          inputs(claimed({}), console(24), true, -1, 1, 1), join({ { 1 }, range(2, 25), { 66 } }) },
        { "attached console of 24 channels, stereo: pairs up to Ch 23-24",
          inputs(claimed({}), console(24), true, -1, 1, 2), join({ { 1 }, range(102, 124), { 66 }, range(2, 25) }) },
        { "without the console its channel count does not matter",
          inputs(claimed({}), console(24), false, -1, 1, 1), join({ { 1 }, range(2, 65), { 66 } }) },
        { "channels the attached console does not offer are left out",
          inputs(claimed({}), console(8, { 2, 3 }), true, -1, 1, 1), join({ { 1 }, { 2, 3 }, range(6, 9), { 66 } }) },
        { "... and so are pairs that hold one of them",
          inputs(claimed({}), console(8, { 3 }), true, -1, 1, 2),
          join({ { 1 }, { 102, 103 }, range(106, 108), { 66 }, { 2, 3, 4 }, range(6, 9) }) },
        { "a console that reports more than 64 channels still lists 64",
          inputs(claimed({}), console(99), true, -1, 1, 1), join({ { 1 }, range(2, 65), { 66 } }) },
        { "the master section claimed by another instance is not offered",
          inputs(claimed({ 64 }), DeskUsage {}, false, -1, 1, 1), join({ { 1 }, range(2, 65) }) },
        { "the master section of this instance is offered",
          inputs(claimed({ 64 }), DeskUsage {}, false, 64, 1, 1), join({ { 1 }, range(2, 65), { 66 } }) },
        { "four inputs: groups of four, then single channels",
          inputs(claimed({ 10 }), console(16), true, -1, 1, 4),
          join({ { 1 }, range(102, 108), range(113, 114), { 66 }, range(2, 11), range(13, 17) }) },
        { "the own channel stays listed when the attached console does not offer it",
          inputs(claimed({ 3 }), console(8, { 3 }), true, 3, 1, 1), join({ { 1 }, range(2, 9), { 66 } }) },
        { "... and when it lies beyond the console's channel count, after the offered ones",
          inputs(claimed({ 62 }), console(8), true, 62, 1, 1), join({ { 1 }, range(2, 9), { 64, 66 } }) },
        { "an own pair beyond the count stays listed among the pairs",
          inputs(claimed({ 20, 21 }), console(8), true, 20, 2, 2),
          join({ { 1 }, range(102, 108), { 122, 66 }, range(2, 9) }) },
        { "an own single channel on a stereo track goes among the single channels",
          inputs(claimed({ 3 }), console(4, { 3 }), true, 3, 1, 2), join({ { 1 }, { 102, 103 }, { 66 }, range(2, 5) }) },
    };
    // Compares the ids only; labels are checked in the next test.
    for (const auto& c : cases)
        EXPECT_EQ(ids(buildList(c.in)), c.expected) << c.what;
}

// Labels count channels from 1 and end with a space. A group is named by its first and last
// channel, so id 102 on a stereo track reads "Ch 1-2 ".
TEST(ChannelList, LabelsNameTheChannelsFromOne)
{
    const auto stereo = buildList(inputs(claimed({}), console(4), true, -1, 1, 2));
    const std::vector<Item> expected = {
        { 1, "--" },        { 102, "Ch 1-2 " }, { 103, "Ch 2-3 " }, { 104, "Ch 3-4 " }, { 66, "Master" },
        { 2, "Ch 1 " },     { 3, "Ch 2 " },     { 4, "Ch 3 " },     { 5, "Ch 4 " },
    };
    EXPECT_EQ(stereo, expected);

    const auto mono = buildList(inputs(claimed({}), DeskUsage {}, false, -1, 1, 1));
    // Index 5 is id 6, channel 4, shown as "Ch 5 ". Index 64 is id 65, the last console channel.
    EXPECT_EQ(mono[5].label, "Ch 5 ");
    EXPECT_EQ(mono[64].label, "Ch 64 ");
    EXPECT_EQ(mono.back().label, "Master");
}

// When attached, the limit is the console's numberOfChannels capped at 64, and a count of 0 stays
// 0. When detached, the full 64 applies.
TEST(ChannelList, TheLimitIsTheAttachedConsolesChannelCount)
{
    EXPECT_EQ(channelLimit(inputs(claimed({}), console(24), true, -1, 1, 1)), 24);
    EXPECT_EQ(channelLimit(inputs(claimed({}), console(24), false, -1, 1, 1)), 64);
    EXPECT_EQ(channelLimit(inputs(claimed({}), console(200), true, -1, 1, 1)), 64);
    EXPECT_EQ(channelLimit(inputs(claimed({}), console(0), true, -1, 1, 1)), 0);
}

// Decoding every listed id must agree with its label, so the encoding in buildList and decodeId
// cannot drift apart. Channel 7 is claimed so that the list has gaps.
TEST(ChannelList, EveryItemDecodesToAClaimOfItsWidth)
{
    const auto items = buildList(inputs(claimed({ 7 }), console(32), true, -1, 1, 2));
    for (const auto& item : items)
    {
        const Choice choice = decodeId(item.id, 2);
        if (item.id == noChannelId)
            EXPECT_EQ(choice.channel, -1);
        else if (item.id >= groupBase)
            EXPECT_EQ(item.label, "Ch " + std::to_string(choice.channel + 1) + "-"
                                      + std::to_string(choice.channel + choice.count) + " ");
        else if (item.id == masterId)
            EXPECT_EQ(choice.channel, masterChannel);
        else
            EXPECT_EQ(item.label, "Ch " + std::to_string(choice.channel + 1) + " ");
    }
}
} // namespace
