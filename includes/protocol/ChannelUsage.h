// Which console channels the plug-in instances of this process have claimed,
// and the console's own description of the desk. Both travel as plain
// little-endian images (tags 6 and 5), so every offset below is wire format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are sent as their in-memory image");

namespace zemFuncts
{
// A small unsigned integer used as a set of flags.
template <typename T>
class BitField
{
public:
    static constexpr int numBits = int(sizeof(T) * 8);

    T getBitN(int n) const
    {
        if (n < 0 || n >= numBits)
            return 0;
        return T((bits >> n) & 1u);
    }

    void setBitN(int n, bool on)
    {
        if (n < 0 || n >= numBits)
            return;
        if (on)
            bits = T(bits | (T(1) << n));
        else
            bits = T(bits & ~(T(1) << n));
    }

    T getBits() const { return bits; }
    bool operator==(const BitField& other) const { return bits == other.bits; }
    bool operator!=(const BitField& other) const { return !(*this == other); }

private:
    T bits = 0;
};
static_assert(sizeof(BitField<uint8_t>) == 1 && std::is_trivially_copyable<BitField<uint8_t>>::value,
              "a panel byte is one wire byte");
} // namespace zemFuncts

namespace ZCP
{
// Console channels 0-63, the master section 64, no channel -1.
constexpr int numConsoleChannels = 64;
constexpr int masterChannel = 64;
constexpr int numChannels = 65;
constexpr int noChannel = -1;

inline bool isValidChannel(int channel)
{
    return channel >= 0 && channel < numChannels;
}

// A 65-bit channel set: bit c lives in bit (c % 64) of word (c / 64); bits 65-127 stay zero.
struct ChannelSet
{
    uint64_t words[2] = { 0, 0 };

    bool test(int channel) const
    {
        if (!isValidChannel(channel))
            return false;
        return ((words[channel / 64] >> (channel % 64)) & 1u) != 0;
    }

    void set(int channel, bool on)
    {
        if (!isValidChannel(channel))
            return;
        const uint64_t mask = uint64_t(1) << (channel % 64);
        if (on)
            words[channel / 64] |= mask;
        else
            words[channel / 64] &= ~mask;
    }

    bool operator==(const ChannelSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1];
    }
    bool operator!=(const ChannelSet& other) const { return !(*this == other); }
};
static_assert(sizeof(ChannelSet) == 16, "channel set is wire format");

// Claimed channels: the set, each group's span (at its first channel) and each
// channel's owner (the first channel of its group, itself when alone).
struct ChannelUsageData
{
    ChannelSet inUse;
    uint8_t span[numChannels];
    uint8_t padding1[7] = {};
    double timeStamp = 0.0; // reserved, always sent as 0.0
    uint8_t owner[numChannels];
    uint8_t padding2[7] = {};

    ChannelUsageData() { init(); }
    ChannelUsageData(const ChannelSet& set, const uint8_t (&spanIn)[numChannels],
                     const uint8_t (&ownerIn)[numChannels], double timeStampIn);

    void init();

    bool operator==(const ChannelUsageData& other) const;
    bool operator!=(const ChannelUsageData& other) const { return !(*this == other); }
};
static_assert(std::is_trivially_copyable<ChannelUsageData>::value, "records are plain images");
static_assert(sizeof(ChannelUsageData) == 168, "ChannelUsageData is wire format");
static_assert(offsetof(ChannelUsageData, inUse) == 0, "ChannelUsageData is wire format");
static_assert(offsetof(ChannelUsageData, span) == 16, "ChannelUsageData is wire format");
static_assert(offsetof(ChannelUsageData, padding1) == 81, "ChannelUsageData is wire format");
static_assert(offsetof(ChannelUsageData, timeStamp) == 88, "ChannelUsageData is wire format");
static_assert(offsetof(ChannelUsageData, owner) == 96, "ChannelUsageData is wire format");
static_assert(offsetof(ChannelUsageData, padding2) == 161, "ChannelUsageData is wire format");

// Kinds of optional panel fitted per bank of eight channels.
enum ZCPanels : int
{
    panelDynamics = 0,
    panelEQKest = 1,
    panelEQTern = 2,
    panelUnused = 3,
    numPanelTypes = 4
};

// The console's description of the desk (written by the console only).
struct DeskUsage
{
    uint32_t status = 0; // not interpreted, only compared
    uint32_t numberOfChannels = 0;
    ChannelSet availableChannels;
    zemFuncts::BitField<uint8_t> panels[numPanelTypes]; // bit n: fitted to channels 8n..8n+7
    uint8_t padding1[4] = {};
    double version = 0.0;
    int32_t buildNumber = 0;
    uint8_t padding2[4] = {};

    // Whether the console offers the channel for assignment.
    bool getChannelPreset(int channel) const { return availableChannels.test(channel); }

    bool getPanelPresent(int channel, ZCPanels panel) const;
    void setPanelPresent(int channel, ZCPanels panel, bool present);

    bool operator==(const DeskUsage& other) const;
    bool operator!=(const DeskUsage& other) const { return !(*this == other); }
};
static_assert(std::is_trivially_copyable<DeskUsage>::value, "records are plain images");
static_assert(sizeof(DeskUsage) == 48, "DeskUsage is wire format");
static_assert(offsetof(DeskUsage, status) == 0, "DeskUsage is wire format");
static_assert(offsetof(DeskUsage, numberOfChannels) == 4, "DeskUsage is wire format");
static_assert(offsetof(DeskUsage, availableChannels) == 8, "DeskUsage is wire format");
static_assert(offsetof(DeskUsage, panels) == 24, "DeskUsage is wire format");
static_assert(offsetof(DeskUsage, padding1) == 28, "DeskUsage is wire format");
static_assert(offsetof(DeskUsage, version) == 32, "DeskUsage is wire format");
static_assert(offsetof(DeskUsage, buildNumber) == 40, "DeskUsage is wire format");
static_assert(offsetof(DeskUsage, padding2) == 44, "DeskUsage is wire format");

// The live claim record of the process. Every call holds the mutex for its whole
// duration and takes no other lock, so callers may hold the data lock around it.
class ChannelUsage
{
public:
    ChannelUsage() = default;
    ChannelUsage(const ChannelUsage&) = delete;
    ChannelUsage& operator=(const ChannelUsage&) = delete;

    // Claims (lock) or releases the group of count channels starting at channel.
    // A claim is all or nothing, and a group of two or more lies within 0-63 (the
    // master, 64, is claimed alone); a release frees what it can and reports false
    // when part of the group was not claimed or lay outside 0-64.
    bool lockChannel(int channel, bool lock, int count);

    bool channelInUse(int channel) const;

    // The first channel of the group that channel belongs to. Outside 0-64 it is
    // invalidMaster: truncating the channel to 8 bits would turn 256 + c into a
    // real channel c and route a bogus record to that instance.
    static constexpr uint8_t invalidMaster = 0xFF;
    uint8_t getMultiMaster(int channel) const;

    // True for a claimed group's first channel and for an unclaimed channel; false outside 0-64.
    bool isMultiChannelMaster(int channel) const;

    ChannelUsageData getChannelUsageCopy() const;

    // Lowest channel 0-64 not in use, or -1. The desk description is not consulted.
    int getNextAvailableChannel(DeskUsage& deskUsage) const;

private:
    ChannelUsageData data;
    mutable std::mutex usageMutex;
};
} // namespace ZCP
