/*
 * Turns list item ids into claims and back, and builds the window's channel list. buildList fills
 * the list in passes through addPass, which asks offered for each start channel against the limit,
 * the desk and the claims of other instances. It then uses encodeClaim to find this instance's own
 * claim and inserts it when no pass listed it. decodeId and isCurrentClaim let the window map a
 * selection back to a claim and tell whether choosing it changes anything.
 */
#include "ChannelChoice.h"

#include <algorithm>

namespace ZCP
{
namespace channelChoice
{
Choice decodeId(int id, int numInputs)
{
    const int single = id - singleBase;
    // Ids from 102 up are groups, counted as wide as the track: id 107 on a two-input track gives
    // channel 5, count 2, and a group from channel 64 or above gives no channel. Ids 67 to 101,
    // like id 1, decode to no channel.
    if (single > 99)
    {
        const int first = id - groupBase;
        if (first >= numConsoleChannels)
            return {};
        return { first, std::max(1, numInputs) };
    }
    if (single < 0 || single > masterChannel)
        return {};
    return { single, 1 };
}

int encodeClaim(int channel, int channelCount)
{
    if (!isValidChannel(channel))
        return noChannelId;
    // A group adds the 100 between the two bases: channel 4 with count 2 gives 4 + 2 + 100 = 106,
    // and alone it gives 6.
    return channel + singleBase + (channelCount > 1 ? groupBase - singleBase : 0);
}

bool isCurrentClaim(const Choice& chosen, int channel, int channelCount)
{
    // When either side has no channel, the counts are ignored and only "both none" counts as
    // unchanged.
    if (chosen.channel < 0 || channel < 0)
        return chosen.channel < 0 && channel < 0;
    return chosen.channel == channel && chosen.count == channelCount;
}

int channelLimit(const ListInputs& in)
{
    if (!in.attached)
        return numConsoleChannels;
    // While attached, this is the console's count capped at 64, so the master never falls under
    // the limit; it is listed separately.
    return int(std::min<uint32_t>(in.desk.numberOfChannels, uint32_t(numConsoleChannels)));
}

namespace
{
bool isOwn(const ListInputs& in, int c)
{
    // The instance's own channels count as free, so its own group stays on offer; a count below 1
    // still covers the first channel.
    return in.ownChannel >= 0 && c >= in.ownChannel && c < in.ownChannel + std::max(1, in.ownCount);
}

bool offered(const ListInputs& in, int first, int width, int limit)
{
    for (int k = 0; k < width; ++k)
    {
        const int c = first + k;
        // A group is refused whole if any channel runs past the limit: with limit 8 and width 2,
        // start 7 needs channel 8.
        if (c >= limit)
            return false;
        if (in.attached && !in.desk.getChannelPreset(c))
            return false;
        if (!isOwn(in, c) && in.usage.inUse.test(c))
            return false;
    }
    return true;
}

std::string itemLabel(int first, int width)
{
    std::string label = "Ch " + std::to_string(first + 1);
    if (width > 1)
        label += "-" + std::to_string(first + width);
    return label + " ";
}

void addPass(std::vector<Item>& items, const ListInputs& in, int width, int limit)
{
    // Every start channel is tried, so groups overlap: with channels 0-3 free, a stereo track
    // lists Ch 1-2, Ch 2-3 and Ch 3-4.
    for (int s = 0; s < limit; ++s)
        if (offered(in, s, width, limit))
            items.push_back({ (width > 1 ? groupBase : singleBase) + s, itemLabel(s, width) });
}
} // namespace

std::vector<Item> buildList(const ListInputs& in)
{
    const int limit = channelLimit(in);
    const bool grouped = in.numInputs >= 2;
    std::vector<Item> items { { noChannelId, "--" } };
    addPass(items, in, grouped ? in.numInputs : 1, limit);
    // The master is checked against the claims only, not against the limit or the console's
    // offered channels.
    if (!in.usage.inUse.test(masterChannel) || in.ownChannel == masterChannel)
        items.push_back({ masterId, "Master" });
    if (grouped)
        addPass(items, in, 1, limit);

    // The instance's own claim is always listed, also when the console does not offer it
    // (or offers fewer channels): the list shows what the window drives.
    const int own = encodeClaim(in.ownChannel, in.ownCount);
    const bool listed = std::any_of(items.begin(), items.end(), [own](const Item& item) { return item.id == own; });
    if (own != noChannelId && own != masterId && !listed)
    {
        const bool ownIsGroup = own >= groupBase;
        // In its own pass, in channel order.
        auto at = std::find_if(items.begin() + 1, items.end(), [&](const Item& item) {
            return item.id != masterId && (item.id >= groupBase) == ownIsGroup && item.id > own;
        });
        // A group with nothing after it, or a single on a mono track, goes just before Master,
        // which ends that pass. A single on a grouped track stays at the end.
        if (at == items.end() && (ownIsGroup || !grouped))
            at = std::find_if(items.begin(), items.end(), [](const Item& item) { return item.id == masterId; });
        items.insert(at, { own, itemLabel(in.ownChannel, ownIsGroup ? std::max(1, in.ownCount) : 1) });
    }
    return items;
}
} // namespace channelChoice
} // namespace ZCP
