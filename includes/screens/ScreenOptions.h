// The "Settings/Options" page: plug-in and console versions, the addresses of both
// ends of the link and the current store; the five preferences every instance
// shares; section and name resets for this instance or all of them; the user manual.
//
// Message thread only. The preference flags live in the shared comms manager
// interface (single-byte atomics), so a change here reaches every instance at once
// and the file with the next session save.
#pragma once

#include <JuceHeader.h>

#include "ZCLookAndFeel.h"
#include "ZemDefs.h"

#include <functional>
#include <string>
#include <vector>

class ZCLocalProcessorData;
class ConsoleDialogs;

class ScreenOptions : public juce::Component, public juce::Timer, public juce::Button::Listener
{
public:
    static constexpr int refreshIntervalMs = 2500;
    static constexpr int width = 585;
    static constexpr int height = 430;

    explicit ScreenOptions(ZCLocalProcessorData& state);
    ~ScreenOptions() override;

    // Every text and toggle from the current state.
    void updateInfo();

    void paint(juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;
    void buttonClicked(juce::Button* button) override;

    // "DAW IP: a" for one address, "DAW IPs: a, b" for more.
    static juce::String formatDawAddresses(const std::vector<std::string>& addresses);

    // Section reset by row (0-3: the four single rows) for a master or a channel instance,
    // and the order in which "All Sections" resets them.
    static pluginSection rowSection(int row, bool master);
    static std::vector<pluginSection> allSections(bool master);

    // ---- Seams for tests ----
    // The Yes/No questions ("All Sections"); the framework's own by default.
    void setDialogs(ConsoleDialogs& newDialogs) { dialogs = &newDialogs; }
    // Shows the manual's "Warning" box, or opens the manual; the framework's box and the
    // desktop's default application by default.
    std::function<void(const juce::String& title, const juce::String& text)> showWarning;
    std::function<bool(const std::string& path)> openDocument;

    juce::Label& getLabel(const juce::String& name);
    juce::Button& getButton(const juce::String& name, int nth = 0);
    const juce::String& getDawAddresses() const { return dawIPs; }

private:
    void openUserManual();
    void closeDialog();
    void setUp(juce::Label& label, const juce::String& name, const juce::String& text, const juce::String& tooltip,
               juce::Rectangle<int> bounds);
    void setUp(juce::Button& button, const juce::String& name, const juce::String& tooltip,
               juce::Rectangle<int> bounds);

    ZCLocalProcessorData& state;
    ConsoleDialogs* dialogs;
    MessageBoxLook messageBoxLook; // outlives the warning box
    juce::Component::SafePointer<juce::AlertWindow> warningBox;
    juce::String dawIPs;
    bool lastAttached = false;

    // In the order they are made (and so drawn and tabbed).
    juce::GroupComponent groupGlobalSettings { "groupGlobalSettings", "Global Settings" };
    juce::GroupComponent groupInformation { "new group", "Information" };
    juce::GroupComponent groupAutoGroup { "groupAutoGroup", "Section Resets" };
    juce::Label labelMyIP;
    juce::Label labelIPZem;
    juce::TextButton backButton { "back" };
    juce::Label labelZemVers;
    juce::Label labelZemSetup;
    juce::ToggleButton buttonToolTips { "Enable Tooltips" };
    juce::TextButton buttonR1 { "Reset" };
    juce::TextButton buttonR2 { "Reset" };
    juce::TextButton buttonR3 { "Reset" };
    juce::TextButton buttonR4 { "Reset" };
    juce::TextButton buttonDefaultNames { "Reset Names" };
    juce::ToggleButton toggleLocal { "Local" };
    juce::ToggleButton toggleGlobal { "Global" };
    juce::ToggleButton buttonFocus { "Use Focus Knobs" };
    juce::ToggleButton buttonGrab { "Grab Console Controls" };
    juce::Label label1;
    juce::Label label2;
    juce::Label label3;
    juce::Label label4;
    juce::TextButton buttonR5 { "Reset" };
    juce::Label label5;
    juce::Label pluginVersion;
    juce::TextButton userManual { "User Manual" };
    juce::ToggleButton rotaryStyleControls { "Rotary Style Knobs" };
    juce::ToggleButton velocityBasedKnobs { "Velocity Sensitive Knobs" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScreenOptions)
};
