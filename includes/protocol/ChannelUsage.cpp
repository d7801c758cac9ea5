/*
 * Keeps the process's claim record and reads the console's desk description. ChannelUsage guards
 * one ChannelUsageData with its mutex. lockChannel is its only writer and keeps inUse, span and
 * owner in step, while the readers test or copy under the same mutex. init sets the unclaimed
 * state that every release returns a channel to: span 1 and each channel its own owner.
 */
#include "ChannelUsage.h"

#include "DebugOutput.h"
#include "ZemlarkPluginCommsHelper.h"

#include <algorithm>
#include <cstring>

namespace ZCP
{
ChannelUsageData::ChannelUsageData(const ChannelSet& set, const uint8_t (&spanIn)[numChannels],
                                   const uint8_t (&ownerIn)[numChannels], double timeStampIn)
    : inUse(set), timeStamp(timeStampIn)
{
    std::memcpy(span, spanIn, sizeof(span));
    std::memcpy(owner, ownerIn, sizeof(owner));
}

void ChannelUsageData::init()
{
    inUse = ChannelSet();
    // The record travels as its image, so padding bytes must be zero too.
    std::memset(padding1, 0, sizeof(padding1));
    std::memset(padding2, 0, sizeof(padding2));
    timeStamp = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        span[c] = 1;
        owner[c] = uint8_t(c);
    }
}

bool ChannelUsageData::operator==(const ChannelUsageData& other) const
{
    // Padding is left out of the comparison.
    return inUse == other.inUse && timeStamp == other.timeStamp && std::memcmp(span, other.span, sizeof(span)) == 0
        && std::memcmp(owner, other.owner, sizeof(owner)) == 0;
}

bool DeskUsage::getPanelPresent(int channel, ZCPanels panel) const
{
    if (panel < 0 || panel >= numPanelTypes)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return false;
    }
    // One bit per bank of eight: channel 13 reads bit 1. Channel 64 reads bit 8, which getBitN
    // returns as 0, so no panel is ever reported for the master.
    return channel >= 0 && panels[panel].getBitN(channel / 8) != 0;
}

void DeskUsage::setPanelPresent(int channel, ZCPanels panel, bool present)
{
    if (panel < 0 || panel >= numPanelTypes)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return;
    }
    if (channel >= 0)
        panels[panel].setBitN(channel / 8, present);
}

bool DeskUsage::operator==(const DeskUsage& other) const
{
    return status == other.status && numberOfChannels == other.numberOfChannels
        && availableChannels == other.availableChannels && std::equal(panels, panels + numPanelTypes, other.panels)
        && version == other.version && buildNumber == other.buildNumber;
}

bool ChannelUsage::lockChannel(int channel, bool lock, int count)
{
    std::lock_guard<std::mutex> guard(usageMutex);

    // A group of no channels would leave a span of 0 behind.
    if (count < 1)
    {
        KOR_DEBUG_ASSERT(count >= 1);
        return false;
    }
    // 64-bit arithmetic keeps channel + count - 1 from overflowing for a very large count.
    const int64_t first = channel;
    const int64_t last = first + count - 1;

    if (lock)
    {
        // All or nothing: a group that runs past 64, starts below 0 or meets a claim changes
        // nothing; the master section (64) is claimed alone, never as part of a group.
        if (first < 0 || last >= numChannels || (count > 1 && last >= masterChannel))
            return false;
        // Every channel is tested before any is written, so a refused claim leaves the record
        // untouched.
        for (int c = channel; c <= int(last); ++c)
            if (data.inUse.test(c))
                return false;

        for (int c = channel; c <= int(last); ++c)
        {
            data.span[c] = 1;
            data.inUse.set(c, true);
            // Channel 4 with count 3 gives span[4] = 3, span[5] = span[6] = 1 and owner 4 for all
            // three.
            data.owner[c] = uint8_t(channel);
        }
        data.span[channel] = uint8_t(count);
        return true;
    }

    bool error = false;
    // Channels of the group outside 0-64 are skipped; one report covers them all.
    if (first < 0)
        error = !rangeCheck(channel, 0, masterChannel);
    else if (last >= numChannels)
        error = !rangeCheck(int(std::min<int64_t>(last, numChannels)), 0, masterChannel);

    // Only the part inside 0-64 is freed. Channel 63 with count 4 frees 63 and 64, while 65 and 66
    // only make the call report false.
    const int from = int(std::max<int64_t>(first, 0));
    const int to = int(std::min<int64_t>(last, masterChannel));
    for (int c = from; c <= to; ++c)
    {
        data.span[c] = 1;
        // A channel that was not claimed still has its span and owner reset, but the release then
        // returns false.
        if (data.inUse.test(c))
            data.inUse.set(c, false);
        else
            error = true;
        data.owner[c] = uint8_t(c);
    }
    return !error;
}

bool ChannelUsage::channelInUse(int channel) const
{
    std::lock_guard<std::mutex> guard(usageMutex);
    return data.inUse.test(channel);
}

uint8_t ChannelUsage::getMultiMaster(int channel) const
{
    std::lock_guard<std::mutex> guard(usageMutex);
    return isValidChannel(channel) ? data.owner[channel] : invalidMaster;
}

bool ChannelUsage::isMultiChannelMaster(int channel) const
{
    std::lock_guard<std::mutex> guard(usageMutex);
    // An unclaimed channel is its own owner, so it counts as a group start too.
    return isValidChannel(channel) && data.owner[channel] == channel;
}

ChannelUsageData ChannelUsage::getChannelUsageCopy() const
{
    std::lock_guard<std::mutex> guard(usageMutex);
    return data;
}

int ChannelUsage::getNextAvailableChannel(DeskUsage&) const
{
    std::lock_guard<std::mutex> guard(usageMutex);
    // The master, 64, is included, and only after every console channel is taken.
    for (int c = 0; c < numChannels; ++c)
        if (!data.inUse.test(c))
            return c;
    return noChannel;
}
} // namespace ZCP
