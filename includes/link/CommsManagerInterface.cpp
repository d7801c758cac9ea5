#include "CommsManagerInterface.h"

#include "ZemlarkPluginCommsHelper.h"

#include "DebugOutput.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace
{
std::mutex defaultSettingsLock;

// ZEMLARK_CONSOLE_PORT moves the listening port for development and for tests that
// load the built binaries (two hosts on one machine, or a port already taken);
// without it the console's own port is used.
CommsManager::Settings settingsFromEnvironment()
{
    CommsManager::Settings settings;
    if (const char* text = std::getenv("ZEMLARK_CONSOLE_PORT"))
    {
        char* end = nullptr;
        const long port = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && port >= 0 && port <= 65535)
            settings.port = int(port);
        else
            korDebug::output(std::string("ZEMLARK_CONSOLE_PORT ignored: not a port number: ") + text);
    }
    return settings;
}

CommsManager::Settings& defaultSettings()
{
    static CommsManager::Settings settings = settingsFromEnvironment();
    return settings;
}
} // namespace

void CommsManagerInterface::setDefaultSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> guard(defaultSettingsLock);
    defaultSettings() = settings;
}

CommsManager::Settings CommsManagerInterface::getDefaultSettings()
{
    std::lock_guard<std::mutex> guard(defaultSettingsLock);
    return defaultSettings();
}

CommsManagerInterface::CommsManagerInterface() : CommsManager(getDefaultSettings()) {}

CommsManagerInterface::CommsManagerInterface(const Settings& settings) : CommsManager(settings) {}

CommsManagerInterface::~CommsManagerInterface() = default;

CommsManagerInterface::AttachChange CommsManagerInterface::attachChangeSince(bool attachedSeen, uint32_t generationSeen,
                                                                             bool attachedNow, uint32_t generationNow)
{
    if (attachedNow != attachedSeen)
        return attachedNow ? AttachChange::attached : AttachChange::detached;
    if (attachedNow && generationNow != generationSeen)
        return AttachChange::reconnected;
    return AttachChange::none;
}

// ---- Sending ----

bool CommsManagerInterface::sendValueConsole(int channel, int control, float value)
{
    return sendToConsole(ZCP::setParameter(channel, control, value));
}

bool CommsManagerInterface::sendTouchConsole(int channel, int control, bool touch)
{
    return sendToConsole(ZCP::setParameterTouch(channel, control, touch));
}

bool CommsManagerInterface::sendGenCommand(ZCP::gCommands command, int channel)
{
    return sendToConsole(ZCP::zemCommand(command, channel));
}

bool CommsManagerInterface::sendGenCommand(ZCP::gCommands command, const uint8_t* data, int len, int channel)
{
    return sendToConsole(ZCP::zemCommand(command, data, len > 0 ? unsigned(len) : 0u, channel));
}

bool CommsManagerInterface::sendRequestInitStates(int channel)
{
    return sendGenCommand(ZCP::requestInitStates, channel);
}

bool CommsManagerInterface::sendSetupLoadConsole(std::string name)
{
    return sendToConsole(ZCP::makeLoadSetupCommand(name));
}

bool CommsManagerInterface::sendFaderSwapToggle(int channel)
{
    return sendGenCommand(ZCP::pluginAction, ZCP::toggleFaderSwap, channel);
}

bool CommsManagerInterface::sendChannelNames(int channel, ZemControls control, const std::string& name)
{
    if (!ZCP::isValidChannel(channel))
        return false;
    return sendToConsole(ZCP::makeChannelNamesCommand(channel, control, name));
}

bool CommsManagerInterface::sendChannelNameReset(bool toConsole)
{
    if (toConsole)
        return sendGenCommand(ZCP::channelNameReset, 1);

    const ZCP::zemCommand reset(ZCP::channelNames, 0);
    for (int channel = 0; channel < ZCP::numChannels; ++channel)
        if (channelUsage.channelInUse(channel))
            queueLocalCommand(channel, reset);
    return true;
}

void CommsManagerInterface::resetPluginSection(int channel, pluginSection section)
{
    const bool channelSection = section >= sectionEQ && section <= sectionFader;
    const bool masterSection = section >= sectionMasterRev && section <= sectionMasterFader;
    const ZCP::zemCommand reset(ZCP::resetSection, section, ZCP::noChannel);

    if (channelSection)
    {
        if (channel == ZCP::noChannel)
        {
            for (int c = 0; c < ZCP::numConsoleChannels; ++c)
                if (channelUsage.channelInUse(c))
                    queueLocalCommand(c, reset);
        }
        else if (channel != ZCP::masterChannel && channelUsage.channelInUse(channel))
        {
            queueLocalCommand(channel, reset);
        }
    }
    else if (masterSection)
    {
        if ((channel == ZCP::masterChannel || channel == ZCP::noChannel) && channelUsage.channelInUse(ZCP::masterChannel))
            queueLocalCommand(ZCP::masterChannel, reset);
    }
}

// A record put into the channel's own receive queue, as if the console had sent it.
// Never waits (the message thread calls this): a full queue drops it with a line.
void CommsManagerInterface::queueLocalCommand(int channel, const ZCP::zemCommand& command)
{
    ZCP::zemCommand addressed = command;
    addressed.channel = channel;
    addToChannelQ(channel, ZCP::makeBlock(addressed));
}

// ---- Channels ----

bool CommsManagerInterface::lockChannel(int channel, int count, bool lock, bool requestInit)
{
    if (channel < 0)
        return false;
    const bool claimed = channelUsage.lockChannel(channel, lock, count);
    if (!lock || claimed)
    {
        // Blocks left for a released claim (or routed as it was released) must never
        // replay into the next instance that claims the channel.
        for (int64_t c = channel; c < int64_t(channel) + std::max(count, 1) && c < numChannelQueues; ++c)
            clearChannelQ(int(c));
    }
    sendChannelUsageConsole();
    if (requestInit && lock && claimed && getGrabControls())
        sendRequestInitStates(channel);

    if (!lock && globalChannel.load() == channel)
    {
        // Two stores, not one transaction: the session's speaker passes to the lowest channel left.
        globalChannel.store(ZCP::noChannel);
        for (int c = 0; c < ZCP::numChannels; ++c)
        {
            if (channelUsage.channelInUse(c))
            {
                globalChannel.store(c);
                break;
            }
        }
    }
    else if (lock && claimed)
    {
        // Only a claim that succeeded takes the session's voice: a failed one would leave
        // transport and timecode without a speaker until that channel was claimed and released.
        int none = ZCP::noChannel;
        globalChannel.compare_exchange_strong(none, channel);
    }
    return claimed;
}

int CommsManagerInterface::getNextAvailableChannel()
{
    zemFuncts::DataLocker locker(dataLock);
    return channelUsage.getNextAvailableChannel(deskUsage);
}

ZCP::ChannelUsageData CommsManagerInterface::getChannelUsageCopy() const
{
    return channelUsage.getChannelUsageCopy();
}

bool CommsManagerInterface::channelInUse(int channel) const
{
    return channelUsage.channelInUse(channel);
}

ZCP::DeskUsage CommsManagerInterface::getDeskUsageCopy()
{
    zemFuncts::DataLocker locker(dataLock);
    return deskUsage;
}

bool CommsManagerInterface::getPanelPresent(int channel, ZCP::ZCPanels panel)
{
    zemFuncts::DataLocker locker(dataLock);
    return deskUsage.getPanelPresent(channel, panel);
}

void CommsManagerInterface::setPanelPresent(int channel, ZCP::ZCPanels panel, bool present)
{
    zemFuncts::DataLocker locker(dataLock);
    deskUsage.setPanelPresent(channel, panel, present);
}

std::shared_ptr<CommsBlock> CommsManagerInterface::serviceFromConsoleQ(int channel)
{
    // Called by every instance's 40 ms cycle; an empty queue (the usual case) must not
    // cost a lock and a timed wait. A block that arrives meanwhile is taken next time.
    if (getChannelQCount(channel) == 0)
        return {};
    return popChannelQ(channel);
}

// ---- Store name ----

void CommsManagerInterface::setLoadedSetupName(std::string name)
{
    zemFuncts::DataLocker locker(dataLock);
    currentStore = std::move(name);
}

bool CommsManagerInterface::setStoredSetupName(std::string name)
{
    zemFuncts::DataLocker locker(dataLock);
    if (!currentStore.empty())
        return false;
    currentStore = std::move(name);
    return true;
}

std::string CommsManagerInterface::getCurrentStore()
{
    zemFuncts::DataLocker locker(dataLock);
    return currentStore;
}

// ---- Shared preferences ----

bool CommsManagerInterface::setGlobalData(const GlobalStoredData& data)
{
    zemFuncts::DataLocker locker(dataLock);
    if (globalDataSet)
        return false;
    globalData = data;
    globalDataSet = true;
    return true;
}

bool CommsManagerInterface::getToolTipEnable() const
{
    return globalData.tooltipEnable;
}

bool CommsManagerInterface::getPluginFocus() const
{
    return globalData.pluginFocus;
}

bool CommsManagerInterface::getGrabControls() const
{
    return globalData.grabControls;
}
