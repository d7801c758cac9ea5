// Claiming a console channel. Three claimants, one function, under the assignment
// lock the caller holds (a session restore reads the rest of its block under the
// same lock), on the message thread (claim timer, window) or a host thread (restore):
// - the claim timer: once, before the first attach, while nobody chose (not even
//   "--") and the instance has no channel: the lowest free channel, one wide, without
//   asking the console for its settings; remembered as automatic;
// - the user (the window's channel list): release, then claim; the choice ends the
//   claim timer's turn for good; a choice another instance took a moment earlier
//   leaves no channel; choosing the current claim changes nothing;
// - a session restore: only over no channel or an automatic one (the user's choice
//   stays); the automatic channel is released first, and unpublished before released;
//   the session's channel is published only once claimed; when it is taken, an
//   automatic claim is not made again (that would save the wrong channel again).
#include "ZCLocalProcessorData.h"

#include "ChannelChoice.h"
#include "DebugOutput.h"

bool ZCLocalProcessorData::sessionMayClaim(const AssignmentLock& held) const
{
    jassert(held.owns_lock() && held.mutex() == &assignmentLock);
    juce::ignoreUnused(held);
    return channel.load() == ZCP::noChannel || claimedAutomatically.load();
}

ZCLocalProcessorData::ClaimResult ZCLocalProcessorData::claimChannel(const ChannelClaim& claim, const AssignmentLock& held)
{
    jassert(held.owns_lock() && held.mutex() == &assignmentLock);
    switch (claim.by)
    {
        case Claimant::claimTimer:
        {
            if (!firstTime || !autoClaim || channel.load() != ZCP::noChannel)
                return ClaimResult::unchanged;
            const int next = comms->getNextAvailableChannel();
            if (next == ZCP::noChannel || !comms->lockChannel(next, 1, true, false))
                return ClaimResult::unchanged;
            setNewChannel(next, 1);
            claimedAutomatically = true; // a session restored later takes its own channel instead
            return ClaimResult::claimed;
        }

        case Claimant::user:
        {
            const int current = channel.load();
            const int currentCount = channelCount.load();
            if (ZCP::channelChoice::isCurrentClaim({ claim.channel, claim.count }, current, currentCount))
                return ClaimResult::unchanged;
            autoClaim = false;
            comms->lockChannel(current, currentCount, false, true);
            if (claim.channel >= 0 && comms->lockChannel(claim.channel, claim.count, true, true))
            {
                setNewChannel(claim.channel, claim.count);
                return ClaimResult::claimed;
            }
            setNewChannel(ZCP::noChannel, -1);
            return ClaimResult::noChannel;
        }

        case Claimant::session:
            return claimSessionChannel(claim.channel, claim.count, held);
    }
    return ClaimResult::unchanged;
}

ZCLocalProcessorData::ClaimResult ZCLocalProcessorData::claimSessionChannel(int newChannel, int count,
                                                                            const AssignmentLock& held)
{
    if (!sessionMayClaim(held))
        return ClaimResult::unchanged;

    // The claim timer chose before the host restored (a slow session load, a preset, an
    // undo): the session's channel wins.
    const int automatic = claimedAutomatically.load() ? channel.load() : ZCP::noChannel;
    if (automatic != ZCP::noChannel)
    {
        const int automaticCount = channelCount.load();
        setNewChannel(ZCP::noChannel, 1);
        comms->lockChannel(automatic, automaticCount, false, false);
        korDebug::output("setStateInformation: automatic channel " + std::to_string(automatic)
                         + " released for the session's channel " + std::to_string(newChannel));
    }

    // Published only once claimed: a running cycle must never drain a channel that
    // belongs to another instance, not even for one tick.
    if (comms->lockChannel(newChannel, count, true, true))
    {
        if (automatic != ZCP::noChannel)
            setNewChannel(newChannel, count); // every value goes out again on the new channel
        else
        {
            channelCount = count;
            channel = newChannel;
        }
        firstTime = false;
        return ClaimResult::claimed;
    }
    if (automatic != ZCP::noChannel)
    {
        autoClaim = false;
        korDebug::output("setStateInformation: the session's channel " + std::to_string(newChannel)
                         + " is taken; no channel");
    }
    return ClaimResult::noChannel;
}
