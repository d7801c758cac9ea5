// What the window may ask of the console link and tell it: the attach state, the
// claims and the desk description, the store and the addresses shown, the process's
// preferences, and the few records the window sends. A narrow handle over the
// process's comms manager, so the screens never hold the manager itself.
// Message thread.
#pragma once

#include "CommsManagerInterface.h"

#include <string>

class WindowLink
{
public:
    explicit WindowLink(CommsManagerInterface& manager) : comms(manager) {}

    bool consoleAttached() const { return comms.consoleAttached(); }
    ZCP::ChannelUsageData getChannelUsageCopy() const { return comms.getChannelUsageCopy(); }
    ZCP::DeskUsage getDeskUsageCopy() const { return comms.getDeskUsageCopy(); }
    std::string getCurrentStore() const { return comms.getCurrentStore(); }
    std::string getRemoteIP() const { return comms.getRemoteIP(); }
    std::string getLocalIP() const { return comms.getLocalIP(); }
    bool getToolTipEnable() const { return comms.getToolTipEnable(); }

    // The process's preferences (shared by every instance's window).
    GlobalStoredData& preferences() const { return *comms.getGlobalData(); }

    // The panels fitted to a bank, as the user chooses them while no console is attached.
    void setPanelPresent(int channel, ZCP::ZCPanels panel, bool present) const
    {
        comms.setPanelPresent(channel, panel, present);
    }

    void sendChannelName(int channel, ZemControls control, const std::string& name) const
    {
        comms.sendChannelNames(channel, control, name);
    }
    void sendFaderSwapToggle(int channel) const { comms.sendFaderSwapToggle(channel); }
    void sendEditorClick(int channel) const { comms.sendGenCommand(ZCP::editorClick, channel); }
    void sendPluginFocusEnable(bool on, int channel) const { comms.sendGenCommand(ZCP::pluginFocusEnable, on, channel); }

private:
    CommsManagerInterface& comms;
};
