// The channel list of the plug-in window: what an item id of the list means, and
// which items the list offers for an instance, given the claims of every instance
// in the process, the console's description of the desk and the track's width.
// Plain C++, no JUCE: the window's strip (ScreenChannelOptions) only shows it.
#pragma once

#include "ChannelUsage.h"

#include <string>
#include <vector>

namespace ZCP
{
namespace channelChoice
{
// Item ids. An id encodes the choice, so the list can be rebuilt at any time and
// the selection still says which claim it stands for.
constexpr int noChannelId = 1;    // "--"
constexpr int singleBase = 2;     // 2 + c: channel c alone (c = 0..63)
constexpr int masterId = singleBase + masterChannel; // 66: the master section
constexpr int groupBase = 102;    // 102 + c: a group from c, as wide as the track's inputs

// A claim as the list sees it: first channel (-1: none) and channel count.
struct Choice
{
    int channel = noChannel;
    int count = 1;
};

// The claim an item id stands for on a track with `numInputs` input channels.
// Ids below 1 or above the group range decode to no channel.
Choice decodeId(int id, int numInputs);

// The id of an instance's current claim: channel + 2, plus 100 for a group of more
// than one channel; no channel gives 1.
int encodeClaim(int channel, int channelCount);

// Whether choosing `chosen` changes nothing for an instance on (channel, channelCount).
bool isCurrentClaim(const Choice& chosen, int channel, int channelCount);

// Everything the list is built from.
struct ListInputs
{
    ChannelUsageData usage;   // claims of every instance in the process
    DeskUsage desk;           // the console's description (read only while attached)
    bool attached = false;    // a console is attached
    int ownChannel = noChannel; // this instance's claim ...
    int ownCount = 1;           // ... and its width
    int numInputs = 1;          // the track's input channels
};

struct Item
{
    int id;
    std::string label;
    bool operator==(const Item& o) const { return id == o.id && label == o.label; }
};

// The channels a list offers: all 64 without a console, the console's channel count
// while attached (never more than 64).
int channelLimit(const ListInputs& in);

// "--"; then, on a track of two or more inputs, the free groups as wide as the track
// ("Ch 5-6 "); "Master" (when channel 64 is free or this instance's); then the free
// single channels ("Ch 5 "). A mono track lists "--", the single channels, "Master".
// A group or channel is left out when it runs past the limit, when the attached console
// does not offer one of its channels, or when another instance has claimed one of them.
std::vector<Item> buildList(const ListInputs& in);
} // namespace channelChoice
} // namespace ZCP
