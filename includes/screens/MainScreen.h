// The one child of the plug-in window: owns every panel, shows the channel strip
// (automation, dynamics and one EQ row, fader strip) or the master section, paints
// the panel background in the session's look, sizes the window, turns clicks into
// console and panel actions, and tells the host which parameter a control is.
// Message thread only.
#pragma once

#include <JuceHeader.h>

#include "ZCWidgets.h"

#include <array>
#include <memory>

class ZCLocalProcessorData;
class ScreenAutom;
class ScreenDyn;
class ScreenEQTern;
class ScreenEQKest;
class ScreenFader;
class ScreenMasterFaders;
class ScreenMasterEvents;
class ScreenChannelOptions;

// What the main screen asks of the window that holds it.
class MainScreenOwner
{
public:
    virtual ~MainScreenOwner() = default;
    // The instance became a master section (true) or a channel (false): resize the window.
    virtual void setMaster(bool isMaster) = 0;
};

// True when the host keeps plug-in pop-ups from showing at start-up (Pro Tools): the
// store question is then put on the first click in the window.
bool startupPopupsBlocked();

class MainScreen : public juce::Component, public juce::KeyListener, private juce::Timer
{
public:
    // How often the window follows the instance kind, channel, console and panel report.
    static constexpr int followIntervalMs = 250;

    MainScreen(ZCLocalProcessorData& state, MainScreenOwner* owner);
    ~MainScreen() override;

    // Re-arranges the panels when the instance kind changed, or always when forced.
    void updatePanels(bool force);
    // Shows the panels of the instance kind, EQ model and dynamics presence, and the background.
    void showPanels();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent&) override {}
    using juce::Component::keyPressed;
    // Every key passes on to the focused control and to the host.
    bool keyPressed(const juce::KeyPress&, juce::Component*) override { return false; }

    // The control of a knob, fader or button of a visible panel; -1 for anything else.
    int getControlParameterIndex(juce::Component& component) const;

    ScreenAutom& getAutom() { return *autom; }
    ScreenDyn& getDyn() { return *dyn; }
    ScreenEQTern& getEQTern() { return *eqTern; }
    ScreenEQKest& getEQKest() { return *eqKest; }
    ScreenFader& getFader() { return *fader; }
    ScreenMasterFaders& getMasterFaders() { return *masterFaders; }
    ScreenMasterEvents& getMasterEvents() { return *masterEvents; }
    ScreenChannelOptions& getChannelOptions() { return *channelOptions; }
    // Where the channel options strip goes, for the instance kind shown.
    juce::Rectangle<int> getChannelOptionsBounds() const;

    // How long the pointer rests before a tooltip shows (the channel options strip
    // sets it from the tooltip preference).
    void setTooltipDelay(int ms)
    {
        tooltipDelay = ms;
        tooltips.setMillisecondsBeforeTipAppears(ms);
    }
    int getTooltipDelay() const { return tooltipDelay; }

private:
    void timerCallback() override;
    bool isConsoleAttached() const;
    // Every panel, in the order they were made.
    std::array<juce::Component*, 8> panels() const;
    bool isPanel(const juce::Component* component) const;

    ZCLocalProcessorData& state;
    int tooltipDelay = 700;
    ConsoleTooltipWindow tooltips { nullptr, tooltipDelay };
    std::unique_ptr<ScreenAutom> autom;
    std::unique_ptr<ScreenDyn> dyn;
    std::unique_ptr<ScreenEQTern> eqTern;
    std::unique_ptr<ScreenEQKest> eqKest;
    std::unique_ptr<ScreenFader> fader;
    std::unique_ptr<ScreenMasterFaders> masterFaders;
    std::unique_ptr<ScreenMasterEvents> masterEvents;
    std::unique_ptr<ScreenChannelOptions> channelOptions;
    MainScreenOwner* owner;
    juce::Image masterBackground;
    juce::Image channelBackground;
    bool lastMaster = false;

    // What the panel arrangement was last made from.
    struct Shown
    {
        int channel = -2;
        bool attached = false;
        bool black = false;
        uint64_t panels = 0;
        bool operator!=(const Shown& o) const
        {
            return channel != o.channel || attached != o.attached || black != o.black || panels != o.panels;
        }
    };
    Shown currentlyShown() const;
    Shown shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainScreen)
};
