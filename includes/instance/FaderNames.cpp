// Fader names: the instance's names by slot, sent to and adopted from the console.
// Message thread (calls from the cycle are posted there as instance actions);
// the session hand-over (getNames, setNames, the saved store name) runs on host
// threads too, under stateLock.
#include "ZCLocalProcessorData.h"

#include "ConsoleStateTables.h"

using namespace consoleState;

namespace
{
// A channel has two slots: 0 is ChFader and any other slot is MnFader. On the master, slots 0-7
// map to controls five apart from MasterFader1 (slot 3 gives MasterFader1 + 15), and slot 8 or
// higher maps to MasterFaderLR.
ZemControls faderForSlot(int slot, bool master)
{
    if (!master)
        return slot == 0 ? ChFader : MnFader;
    if (slot >= 8)
        return MasterFaderLR;
    return static_cast<ZemControls>(MasterFader1 + 5 * slot);
}
} // namespace

// =====================================================================================
// Names (message thread)

int ZCLocalProcessorData::numNamedFaders() const
{
    // The master's ninth slot (LR) is only received, never sent or reset here.
    return isMaster() ? masterNamedFaders : channelNamedFaders;
}

ZemControls ZCLocalProcessorData::namedFader(int slot) const
{
    return faderForSlot(slot, isMaster());
}

std::vector<juce::String> ZCLocalProcessorData::getNames() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return names;
}

void ZCLocalProcessorData::setNames(std::vector<juce::String> newNames)
{
    std::lock_guard<std::mutex> guard(stateLock);
    names = std::move(newNames);
}

std::string ZCLocalProcessorData::getSavedStoreName() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return savedStoreName;
}

void ZCLocalProcessorData::setSavedStoreName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(stateLock);
    savedStoreName = name;
}

juce::String ZCLocalProcessorData::getChannelName(ZemControls c) const
{
    // The lock is released before the default name is built.
    const size_t slot = size_t(getNameIndex(c));
    {
        std::lock_guard<std::mutex> guard(stateLock);
        if (slot < names.size())
            return names[slot];
    }
    return juce::String(getDefaultChannelName(c, channel.load()));
}

void ZCLocalProcessorData::setChannelName(ZemControls c, const juce::String& name)
{
    std::lock_guard<std::mutex> guard(stateLock);
    const int slot = getNameIndex(c);
    // Slots in between get their fader's default name rather than an empty one.
    while (int(names.size()) < slot)
        names.emplace_back(getDefaultChannelName(faderForSlot(int(names.size()), isMaster()), channel.load()));
    if (int(names.size()) == slot)
        names.push_back(name);
    else
        names[size_t(slot)] = name;
}

void ZCLocalProcessorData::updateChannelNames()
{
    // Off the message thread the send is posted as sendNamesAction and done later on the message
    // thread.
    if (!HostNotifier::onMessageThread())
    {
        postAction(sendNamesAction);
        return;
    }
    const int current = channel.load();
    for (int slot = 0; slot < numNamedFaders(); ++slot)
    {
        const ZemControls fader = namedFader(slot);
        comms->sendChannelNames(current, fader, getChannelName(fader).toStdString());
    }
}

void ZCLocalProcessorData::resetChannelNames()
{
    if (!HostNotifier::onMessageThread())
    {
        postAction(resetNamesAction);
        return;
    }
    const int current = channel.load();
    std::vector<juce::String> defaults;
    for (int slot = 0; slot < numNamedFaders(); ++slot)
    {
        const ZemControls fader = namedFader(slot);
        const std::string name = getDefaultChannelName(fader, current);
        defaults.emplace_back(name);
        comms->sendChannelNames(current, fader, name);
    }
    // The whole list is replaced, so a name beyond numNamedFaders (the master's LR) is dropped and
    // falls back to its default.
    setNames(std::move(defaults));
}

void ZCLocalProcessorData::adoptNames(const ConsoleNames& received)
{
    std::vector<juce::String> adopted;
    for (int i = 0; i < received.count && i < ConsoleNames::maxNames; ++i)
        adopted.push_back(juce::String::fromUTF8(received.text[i]));
    // Fewer received names shorten the list; getChannelName then gives defaults for the missing
    // slots.
    setNames(std::move(adopted));
}
