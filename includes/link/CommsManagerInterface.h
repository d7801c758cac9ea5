// The one object through which every plug-in instance in the process talks to the
// console and to the other instances: the comms manager plus the store name in
// use, the shared preferences and the global channel. Shared by reference count
// (the plug-in holds it through juce::SharedResourcePointer), so it must stay
// default-constructible. Plain C++, no JUCE.
#pragma once

#include "CommsManager.h"
#include "GlobalStoredData.h"
#include "StoreCheck.h"
#include "ZemDefs.h"
#include "ZemlarkPluginComms.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

class CommsManagerInterface : public CommsManager
{
public:
    CommsManagerInterface(); // with getDefaultSettings()
    explicit CommsManagerInterface(const Settings& settings); // tests: other port, short intervals
    ~CommsManagerInterface() override;

    // Settings the shared (default-constructed) object starts with: the product's own
    // unless a test program points them at an ephemeral port before the first
    // instance takes the shared object.
    static void setDefaultSettings(const Settings& settings);
    static Settings getDefaultSettings();

    // How the console link changed since an instance last looked, from the attached flag
    // and attach generation it saw then and sees now. A console that dropped and came
    // back between two looks never reads as detached, but its generation moved on.
    enum class AttachChange
    {
        none,
        attached,
        detached,
        reconnected
    };
    static AttachChange attachChangeSince(bool attachedSeen, uint32_t generationSeen, bool attachedNow,
                                          uint32_t generationNow);

    // ---- Sending. Each returns sendToConsole's result: false before run() and when
    // the record was dropped because the send queue is full. ----

    bool sendValueConsole(int channel, int control, float value);
    bool sendTouchConsole(int channel, int control, bool touch);
    bool sendGenCommand(ZCP::gCommands command, int channel);
    bool sendGenCommand(ZCP::gCommands command, const uint8_t* data, int len, int channel);

    // Command whose data is the bytes of a value (ZC_Transport, bool, ZCP::PluginAction ...).
    template <typename T, typename = std::enable_if_t<!std::is_pointer<T>::value>>
    bool sendGenCommand(ZCP::gCommands command, const T& value, int channel)
    {
        static_assert(std::is_trivially_copyable<T>::value, "command data is a plain image");
        return sendToConsole(ZCP::zemCommand(command, value, channel));
    }

    bool sendRequestInitStates(int channel);

    // loadSetup to channel -1; the data is the name with its terminating NUL.
    bool sendSetupLoadConsole(std::string name);

    bool sendFaderSwapToggle(int channel);

    // channelNames out: the control, then the name's first 12 bytes of UTF-8.
    // False, nothing sent, for a channel outside 0..64.
    bool sendChannelNames(int channel, ZemControls control, const std::string& name);

    // toConsole: channelNameReset (channel field 1) to the console. Otherwise nothing is
    // sent; every claimed channel gets an empty channelNames record in its own queue so
    // each instance resets its names. Returns true in that case.
    bool sendChannelNameReset(bool toConsole);

    // Queues resetSection records locally: channel sections (0-3) for `channel`, or for
    // every claimed channel 0..63 when it is -1; master sections (4-7) for channel 64
    // when `channel` is 64 or -1 and 64 is claimed; nothing for any other section.
    // Never waits: a record for a full queue is dropped with a debug line.
    void resetPluginSection(int channel, pluginSection section);

    // ---- Channels ----

    // Claims (lock) or releases `count` channels from `channel`, tells the console the
    // new claims, asks for the channel's current settings when requestInit, lock, the
    // claim succeeded and grab-controls is on, and moves the global channel.
    // Returns the claim's result; false at once for a negative channel.
    bool lockChannel(int channel, int count, bool lock, bool requestInit);

    // Lowest unclaimed channel 0..64, or -1.
    int getNextAvailableChannel();

    ZCP::ChannelUsageData getChannelUsageCopy() const;
    bool channelInUse(int channel) const;
    ZCP::DeskUsage getDeskUsageCopy();
    bool getPanelPresent(int channel, ZCP::ZCPanels panel);
    void setPanelPresent(int channel, ZCP::ZCPanels panel, bool present);

    // The channel of the instance that speaks for the session (transport, timecode).
    bool isGlobalChannel(int channel) const { return channel == globalChannel.load(); }
    int getGlobalChannel() const { return globalChannel.load(); }

    // Oldest block queued for the channel without waiting; empty when there is none
    // or the channel is outside 0..64.
    std::shared_ptr<CommsBlock> serviceFromConsoleQ(int channel);

    // ---- Store (console setup) name ----

    void setLoadedSetupName(std::string name);   // as reported by the console: always replaces
    bool setStoredSetupName(std::string name);   // from a session: only while none is known
    std::string getCurrentStore();

    // The process's store question (see StoreCheck).
    StoreCheck& storeCheck() { return storeQuestion; }

    // ---- Shared preferences ----

    // First call in the process copies the record in and returns true; later calls
    // change nothing and return false.
    bool setGlobalData(const GlobalStoredData& data);

    // The shared record itself; the options screen flips its flags in place.
    GlobalStoredData* getGlobalData() { return &globalData; }

    bool getToolTipEnable() const;
    bool getPluginFocus() const;
    bool getGrabControls() const;

private:
    void queueLocalCommand(int channel, const ZCP::zemCommand& command);

    std::string currentStore; // under dataLock
    GlobalStoredData globalData;
    std::atomic<int> globalChannel { ZCP::noChannel };
    bool globalDataSet = false; // under dataLock
    StoreCheck storeQuestion;
};
