// The strip of the window where the user chooses the console channel (a channel, a
// group as wide as the track, or the master section) and opens "Settings/Options".
// It keeps the list in step with every instance's claims and the console's desk
// description, tells the main screen when the console comes or goes, and applies
// the tooltip preference to the main screen.
//
// Message thread only. Claims go through the console state's claimChannel, under
// the instance's assignment lock (the claim timer and a session restore take it too).
#pragma once

#include <JuceHeader.h>

#include "ChannelChoice.h"
#include "ZCWidgets.h"

#include <algorithm>
#include <memory>

class ZCLocalProcessorData;
class MainScreen;
class ScreenOptions;

// The channel list opens in columns of at most `rowsPerColumn` items, so all 66 (or, on a
// stereo track, 130) choices show at once beside the window instead of a long scrolled
// list that hides "Master" at its far end.
class ChannelListLook : public juce::LookAndFeel_V4
{
public:
    static constexpr int rowsPerColumn = 17;
    static int columnsFor(int numItems) { return std::max(1, (numItems + rowsPerColumn - 1) / rowsPerColumn); }

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label) override
    {
        const int columns = columnsFor(box.getNumItems());
        return LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label)
            .withMinimumNumColumns(columns)
            .withMaximumNumColumns(columns);
    }
};

// The channel list: the arrow keys open it instead of switching the channel at once,
// so a channel (which resets the names) changes only on a choice made in the open list.
class ChannelListBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
    bool keyPressed(const juce::KeyPress& key) override
    {
        const int code = key.getKeyCode();
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey
            || code == juce::KeyPress::rightKey)
        {
            if (!isPopupActive())
                showPopup();
            return true;
        }
        return juce::ComboBox::keyPressed(key);
    }
};

class ScreenChannelOptions : public juce::Component,
                             public juce::ComboBox::Listener,
                             public juce::Button::Listener,
                             public juce::MultiTimer
{
public:
    static constexpr int refreshTimer = 1;
    static constexpr int refreshIntervalMs = 1000;
    static constexpr int tooltipDelayMs = 750;
    static constexpr int tooltipsOffDelayMs = 65535;
    static constexpr int holdOffOnAttachMs = 3000;
    static const juce::Colour textColour;
    static const juce::Colour masterAttachedColour;

    ScreenChannelOptions(ZCLocalProcessorData& state, MainScreen& mainScreen);
    ~ScreenChannelOptions() override;

    void resized() override;
    void paint(juce::Graphics&) override {}
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return std::make_unique<PanelFocusTraverser>();
    }
    void timerCallback(int timerID) override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;

    // The one-second refresh: claims, desk description, attachment and tooltips.
    void checkAndUpdateChannelLists();
    // Rebuilds the list from the current claims and desk description.
    void updateChannelList();

    // ---- For the main screen and tests ----
    juce::ComboBox& getChannelBox() { return channelBox; }
    juce::TextButton& getConfigButton() { return configButton; }
    ScreenOptions& getOptions() { return *options; }
    // The open "Settings/Options" dialog, or nullptr.
    juce::DialogWindow* getOptionsDialog() const { return dialog.getComponent(); }

private:
    ZCP::channelChoice::ListInputs listInputs() const;
    void chooseChannel(int id);
    void openOptions();

    ZCLocalProcessorData& state;
    MainScreen& mainScreen;
    ZCP::ChannelUsageData usageCopy;
    ZCP::DeskUsage deskCopy {};
    bool attachedSeen = false;
    bool tooltipsOn = true;
    ChannelListLook listLook; // outlives the box
    ChannelListBox channelBox { "channelSelection" };
    juce::TextButton configButton { "Config" };
    std::unique_ptr<ScreenOptions> options;
    juce::Component::SafePointer<juce::DialogWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScreenChannelOptions)
};
