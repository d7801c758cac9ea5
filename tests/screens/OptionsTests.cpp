// Choosing the console channel from the window's strip, and the "Settings/Options"
// page: its components, its information lines, the shared preferences, the resets
// and the user manual.
#include "EditorTestSupport.h"

#include "ConsoleSim.h"
#include "ScreenChannelOptions.h"
#include "ScreenOptions.h"
#include "ZemDefsDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace editorTest;
using consoleTest::pumpMessagesUntil;

namespace
{
// Channel index 6 is zero-based: its list entry has id 6 + 2 = 8 and reads "Ch 7 ". Tests that
// need a second instance take channel 7, and the stereo tests pick other channels so the claims do
// not collide.
constexpr int testChannel = 6;

// Collects the box's item ids in display order, index 0 first, so a test can check both which
// entries are offered and the order they appear in.
std::vector<int> itemIds(juce::ComboBox& box)
{
    std::vector<int> ids;
    for (int i = 0; i < box.getNumItems(); ++i)
        ids.push_back(box.getItemId(i));
    return ids;
}

// indexOfItemId returns -1 for an id the box does not hold, so this is false exactly when the
// channel has been dropped from the list.
bool listed(juce::ComboBox& box, int id)
{
    return box.indexOfItemId(id) >= 0;
}

// A console attached to the shared manager that describes a desk of `channels` channels.
class AttachedConsole
{
public:
    // Starts the shared manager listening and connects the simulated console to its port. It then
    // sends a desk report: all ZCP::numChannels marked available, a channel count, and version 2.5
    // build 417, which the options page later shows as "2.5 Build 417". It waits up to 5 s until
    // the manager reports a console and has taken in the new count, so the test sees the desk it
    // asked for.
    AttachedConsole(CommsManagerInterface& managerIn, uint32_t channels) : manager(managerIn)
    {
        manager.run();
        EXPECT_TRUE(console.connect(manager.getListeningPort(), 5000));
        ZCP::DeskUsage desk;
        desk.numberOfChannels = channels;
        for (int c = 0; c < ZCP::numChannels; ++c)
            desk.availableChannels.set(c, true);
        desk.version = 2.5;
        desk.buildNumber = 417;
        console.sendRecord(ZCP::deskUsageComms(desk));
        EXPECT_TRUE(pumpMessagesUntil(
            [&] { return manager.consoleAttached() && manager.getDeskUsageCopy().numberOfChannels == channels; }, 5000));
    }
    // Disconnects and waits until the manager no longer reports a console, so the next test starts
    // with no desk attached and its lists are not cut to this count.
    ~AttachedConsole()
    {
        console.disconnect();
        pumpMessagesUntil([&] { return !manager.consoleAttached(); }, 5000);
    }

    // The same manager the instances use, so a desk report sent here limits every instance's
    // channel list.
    CommsManagerInterface& manager;
    ConsoleSim console;
};

// Holds its own reference to the shared manager, so a test can claim channels and read channel
// usage beside the instances it opens.
class ChannelOptions : public ::testing::Test
{
protected:
    // Releases every channel claimed through claimElsewhere, in the order claimed. Without this,
    // later tests using the same manager would find those channels taken.
    void TearDown() override
    {
        // Claims a test made by hand go with it.
        for (int c : extraClaims)
            comms->lockChannel(c, 1, false, false);
    }
    // Makes the claim directly on the manager, as another instance would. It fails the test at
    // once if the channel is already held, and records the channel for release in TearDown.
    void claimElsewhere(int channel)
    {
        ASSERT_TRUE(comms->lockChannel(channel, 1, true, false));
        extraClaims.push_back(channel);
    }

    juce::SharedResourcePointer<CommsManagerInterface> comms;
    std::vector<int> extraClaims;
};

// The strip holding the channel list and the Config button; the options page hangs off it too.
ScreenChannelOptions& strip(OpenWindow& window)
{
    return window.main().getChannelOptions();
}
} // namespace

// ---- Where the strip sits ----

TEST_F(ChannelOptions, OnAChannelInstanceTheListAndConfigButtonSitSideBySide)
{
    OpenWindow window(testChannel);
    auto& options = strip(window);
    EXPECT_TRUE(options.isVisible());
    // The strip's place is given in window coordinates, so the check covers both the layout inside
    // the main screen and where the main screen sits in the editor.
    EXPECT_EQ(inWindow(*window.editor, options), juce::Rectangle<int>(65, 320, 242, 36));
    EXPECT_EQ(options.getChannelBox().getBounds(), juce::Rectangle<int>(0, 9, 90, 23));
    EXPECT_EQ(options.getConfigButton().getBounds(), juce::Rectangle<int>(95, 9, 90, 23));
    EXPECT_EQ(options.getConfigButton().getButtonText(), "Config");
    EXPECT_EQ(options.getChannelBox().getName(), "channelSelection");
    EXPECT_EQ(options.getConfigButton().findColour(juce::TextButton::buttonColourId), zemDefs::colZemlarkBlue);
    EXPECT_EQ(options.getChannelBox().findColour(juce::ComboBox::textColourId), juce::Colour(0xffd8d9db));
}

TEST_F(ChannelOptions, OnTheMasterInstanceTheListSitsBelowTheConfigButton)
{
    // On the master channel the strip stacks vertically: the list is 30 px below the Config
    // button, both 75 px wide, inside an 82 by 90 area.
    OpenWindow window(ZCP::masterChannel);
    auto& options = strip(window);
    EXPECT_EQ(inWindow(*window.editor, options), juce::Rectangle<int>(484, 158, 82, 90));
    EXPECT_EQ(options.getConfigButton().getBounds(), juce::Rectangle<int>(0, 10, 75, 23));
    EXPECT_EQ(options.getChannelBox().getBounds(), juce::Rectangle<int>(0, 40, 75, 23));
    EXPECT_EQ(options.getChannelBox().getText(), "Master");
    // Ticks the visible screens once before the snapshot, so panels that fill on their refresh
    // timers are drawn with content.
    window.tick();
    writeScreenshot(window.render(), "master_channel_options");
}

TEST_F(ChannelOptions, TheBlackLookColoursTheButtonAndTheList)
{
    OpenWindow window(testChannel);
    // Sets the black look on the instance state; updatePanels(true) pushes it to the strip, which
    // then colours both the button and the list background.
    window.instance.state.black = true;
    window.main().updatePanels(true);
    EXPECT_EQ(strip(window).getConfigButton().findColour(juce::TextButton::buttonColourId), zemDefs::colZemlarkBlack);
    EXPECT_EQ(strip(window).getChannelBox().findColour(juce::ComboBox::backgroundColourId), zemDefs::colZemlarkBlack);
}

// ---- The list ----

TEST_F(ChannelOptions, AMonoTrackListsNoChannelTheSingleChannelsThenMaster)
{
    OpenWindow window(testChannel);
    auto& box = strip(window).getChannelBox();
    // Mono layout: id 1 is "--" (no channel), ids 2 to 65 are channels 1 to 64, and id 66 is
    // Master, which gives 66 items.
    const auto ids = itemIds(box);
    ASSERT_EQ(ids.size(), 66u);
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(box.getItemText(0), "--");
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(box.getItemText(1), "Ch 1 ");
    EXPECT_EQ(ids.back(), 66);
    // The selection follows the instance's claim: channel 6 maps to id 6 + 2 = 8.
    EXPECT_EQ(box.getSelectedId(), testChannel + 2);
    EXPECT_EQ(box.getText(), "Ch 7 ");
}

TEST_F(ChannelOptions, AStereoTrackListsThePairsFirstThenMasterThenSingleChannels)
{
    // The list is made when the editor is created, so the editor is closed, the input count set to
    // two, and the editor opened again to get the stereo list.
    OpenWindow window(ZCP::noChannel);
    window.close();
    window.instance.state.numInputChannels = 2;
    window.open();
    auto& box = strip(window).getChannelBox();
    EXPECT_EQ(box.getItemId(0), 1);
    // Pair ids start at 102: the pair starting at zero-based channel c has id 102 + c. So 102 is
    // "Ch 1-2 " and 164 is "Ch 63-64 ", the last pair.
    EXPECT_EQ(box.getItemId(1), 102);
    EXPECT_EQ(box.getItemText(1), "Ch 1-2 ");
    // Master (id 66) separates the pairs from the single channels: the entry before it is the last
    // pair, and the one after it is id 2, the first single channel.
    const int master = box.indexOfItemId(66);
    ASSERT_GT(master, 1);
    EXPECT_EQ(box.getItemId(master - 1), 164); // Ch 63-64
    EXPECT_EQ(box.getItemId(master + 1), 2);
    EXPECT_EQ(box.getSelectedId(), 1);
}

TEST_F(ChannelOptions, AChannelClaimedByAnotherInstanceLeavesTheListAtTheNextRefresh)
{
    OpenWindow window(testChannel);
    auto& options = strip(window);
    // Id 22 is channel 20 ("Ch 21"). It is free before the claim, so it is listed.
    EXPECT_TRUE(listed(options.getChannelBox(), 20 + 2));
    claimElsewhere(20);
    // The list is only rebuilt here, so a claim made elsewhere stays visible until this refresh.
    options.checkAndUpdateChannelLists();
    EXPECT_FALSE(listed(options.getChannelBox(), 20 + 2));
    EXPECT_TRUE(listed(options.getChannelBox(), testChannel + 2)) << "the instance's own channel stays";
}

TEST_F(ChannelOptions, AnAttachedConsoleOfTwentyFourChannelsHidesTheChannelsAboveIt)
{
    OpenWindow window(testChannel);
    // With a 24-channel desk, id 25 (channel 23, "Ch 24") is the last single channel kept and id
    // 26 ("Ch 25") is dropped. Master (66) and the instance's own selection stay.
    AttachedConsole console(*comms, 24);
    auto& options = strip(window);
    options.checkAndUpdateChannelLists();
    EXPECT_TRUE(listed(options.getChannelBox(), 24 + 1));
    EXPECT_FALSE(listed(options.getChannelBox(), 25 + 1));
    EXPECT_TRUE(listed(options.getChannelBox(), 66));
    EXPECT_EQ(options.getChannelBox().getSelectedId(), testChannel + 2);
}

TEST_F(ChannelOptions, TheMasterInstanceWithAConsoleShowsItsChoiceInGreen)
{
    OpenWindow window(ZCP::masterChannel);
    // The text colour of the master instance's list changes only once a console is attached and
    // the list is refreshed.
    AttachedConsole console(*comms, 16);
    strip(window).checkAndUpdateChannelLists();
    EXPECT_EQ(strip(window).getChannelBox().findColour(juce::ComboBox::textColourId), juce::Colour(0xff3bc42d));
}

// ---- Choosing ----

TEST_F(ChannelOptions, ChoosingAFreeChannelMovesTheClaimAndResetsTheNames)
{
    OpenWindow window(testChannel);
    auto& state = window.instance.state;
    // A custom name is set first, so the test can show that moving to a new channel replaces it
    // with the new channel's default name.
    state.setChannelName(ChFader, "Kick");
    // Id 14 is channel 12 ("Ch 13"). The synchronous notification makes the box's change handler
    // run before the checks below.
    strip(window).getChannelBox().setSelectedId(12 + 2, juce::sendNotificationSync); // Ch 13

    EXPECT_EQ(state.channel.load(), 12);
    EXPECT_EQ(state.channelCount.load(), 1);
    EXPECT_TRUE(comms->channelInUse(12));
    EXPECT_FALSE(comms->channelInUse(testChannel));
    // The default name comes from the new channel (12), not the old one.
    EXPECT_EQ(state.getChannelName(ChFader), juce::String(getDefaultChannelName(ChFader, 12)));
    EXPECT_EQ(strip(window).getChannelBox().getSelectedId(), 14);
}

TEST_F(ChannelOptions, ChoosingTheChannelTheInstanceHasDoesNothing)
{
    OpenWindow window(testChannel);
    auto& state = window.instance.state;
    state.setChannelName(ChFader, "Kick");
    auto& box = strip(window).getChannelBox();
    // A ComboBox only reports a change when the id differs. So the box is first moved to "--"
    // silently, and the next call then reports a choice of the channel the instance already holds.
    box.setSelectedId(1, juce::dontSendNotification);
    box.setSelectedId(testChannel + 2, juce::sendNotificationSync); // the user picks the channel it is on

    EXPECT_EQ(state.channel.load(), testChannel);
    EXPECT_TRUE(comms->channelInUse(testChannel));
    // The name is kept, which shows that no claim or rename took place.
    EXPECT_EQ(state.getChannelName(ChFader), "Kick");
}

TEST_F(ChannelOptions, ChoosingAChannelAnotherInstanceJustTookLeavesNoChannel)
{
    OpenWindow window(testChannel);
    auto& options = strip(window);
    ASSERT_TRUE(listed(options.getChannelBox(), 30 + 2));
    // The list still offers id 32 because it was built before this claim. The choice then meets a
    // channel that is already taken.
    claimElsewhere(30); // after the list was built
    options.getChannelBox().setSelectedId(30 + 2, juce::sendNotificationSync);

    EXPECT_EQ(window.instance.state.channel.load(), ZCP::noChannel);
    // The instance lets go of its old channel before trying the new one. When the new claim fails,
    // it is left with neither, and the box falls back to "--".
    EXPECT_FALSE(comms->channelInUse(testChannel)) << "the old channel was released first";
    EXPECT_EQ(options.getChannelBox().getSelectedId(), 1);
    EXPECT_EQ(options.getChannelBox().getText(), "--");
}

TEST_F(ChannelOptions, ChoosingNoChannelReleasesTheClaimAndTheClaimTimerLeavesItSo)
{
    OpenWindow window(testChannel);
    auto& state = window.instance.state;
    // firstTime set to true makes the claim timer willing to pick a channel by itself. The check
    // after serviceTimer shows that an explicit "--" choice is not overridden.
    state.firstTime = true; // no console seen yet: the claim timer would choose a channel
    strip(window).getChannelBox().setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(state.channel.load(), ZCP::noChannel);
    EXPECT_FALSE(comms->channelInUse(testChannel));
    state.serviceTimer(1);
    EXPECT_EQ(state.channel.load(), ZCP::noChannel) << "the user's choice stays";
    state.firstTime = false;
    // With no channel, ticking leaves the fader screen showing and the EQ screen hidden.
    window.tick();
    EXPECT_TRUE(window.main().getFader().isVisible());
    EXPECT_FALSE(window.main().getEQTern().isVisible());
}

TEST_F(ChannelOptions, OnAStereoTrackChoosingAPairClaimsBothChannels)
{
    OpenWindow window(ZCP::noChannel);
    window.close();
    window.instance.state.numInputChannels = 2;
    window.open();
    // Id 142 = 102 + 40: the pair that starts at zero-based channel 40, shown as "Ch 41-42 ".
    strip(window).getChannelBox().setSelectedId(102 + 40, juce::sendNotificationSync); // Ch 41-42
    auto& state = window.instance.state;
    EXPECT_EQ(state.channel.load(), 40);
    EXPECT_EQ(state.channelCount.load(), 2);
    EXPECT_TRUE(comms->channelInUse(40));
    EXPECT_TRUE(comms->channelInUse(41));
    // The second channel of a pair records the first channel as its owner in the manager's usage
    // table.
    EXPECT_EQ(comms->getChannelUsageCopy().owner[41], 40);
    EXPECT_EQ(strip(window).getChannelBox().getSelectedId(), 142);
    EXPECT_EQ(strip(window).getChannelBox().getText(), "Ch 41-42 ");

    // Choosing "--" releases both channels of the pair, not just the first.
    strip(window).getChannelBox().setSelectedId(1, juce::sendNotificationSync);
    EXPECT_FALSE(comms->channelInUse(40));
    EXPECT_FALSE(comms->channelInUse(41));
}

TEST_F(ChannelOptions, ChoosingMasterTurnsTheWindowIntoTheMasterSection)
{
    OpenWindow window(testChannel);
    // Id 66 is Master. The choice changes the state, the editor's mode and width, and moves the
    // strip to the master layout.
    strip(window).getChannelBox().setSelectedId(66, juce::sendNotificationSync);
    EXPECT_TRUE(window.instance.state.isMaster());
    EXPECT_TRUE(window.editor->isMaster());
    EXPECT_EQ(window.editor->getWidth(), 564);
    EXPECT_TRUE(window.main().getMasterFaders().isVisible());
    EXPECT_EQ(inWindow(*window.editor, strip(window)), juce::Rectangle<int>(484, 158, 82, 90));
}

TEST_F(ChannelOptions, AClaimWithAConsoleAsksForTheChannelsCurrentSettings)
{
    OpenWindow window(testChannel);
    AttachedConsole console(*comms, 32);
    console.console.clearReceived();
    // grabControls is a shared preference. Only with it set does a new claim send the console a
    // request for that channel's current settings, which the wait below looks for.
    comms->getGlobalData()->grabControls = true;
    strip(window).getChannelBox().setSelectedId(9 + 2, juce::sendNotificationSync);
    EXPECT_TRUE(console.console.waitFor(
        [](const CommsBlock& b) {
            // The command code is read at byte offset 12 and the channel from
            // ZCP::channelFieldOffset. Channel 9 is the one chosen through id 11.
            return b.getTag() == ZCP::zemCommandTag && b.readInt32At(12) == ZCP::requestInitStates
                   && b.readInt32At(ZCP::channelFieldOffset) == 9;
        },
        1, 3000));
}

// ---- Tooltips ----

TEST_F(ChannelOptions, TurningTooltipsOffSetsTheMainScreensDelayToSixtyFiveSeconds)
{
    OpenWindow window(testChannel);
    auto& prefs = *comms->getGlobalData();
    // The preference is read on the strip's refresh: off gives a delay of 65535 ms (about 65 s),
    // and on gives 750 ms.
    prefs.tooltipEnable = false;
    strip(window).checkAndUpdateChannelLists();
    EXPECT_EQ(window.main().getTooltipDelay(), 65535);
    prefs.tooltipEnable = true;
    strip(window).checkAndUpdateChannelLists();
    EXPECT_EQ(window.main().getTooltipDelay(), 750);
}

// =====================================================================================
// The options page

namespace
{
// Adds a saved copy of the shared preference record, so toggles and resets made through the page
// do not carry into later tests.
class Options : public ChannelOptions
{
protected:
    // Copies the record before the test touches it; the base fixture has no SetUp to call.
    void SetUp() override { saved = *comms->getGlobalData(); }
    // Restores the record first, then lets the base release any hand-made claims.
    void TearDown() override
    {
        *comms->getGlobalData() = saved;
        ChannelOptions::TearDown();
    }
    // Holds the record exactly as it was when the test started.
    GlobalStoredData saved;
};

// Points the page's questions and warnings at the instance's recorder on every call. The tests
// then read asked questions from instance.dialogs.questions, and the recorder's answer decides
// whether the action goes ahead.
ScreenOptions& page(OpenWindow& window)
{
    auto& options = strip(window).getOptions();
    options.setDialogs(window.instance.dialogs);
    return options;
}

// A click as the mouse makes it (a toggle flips first); triggerClick posts it.
void click(juce::Button& button)
{
    // triggerClick posts the click as a message, so the 20 ms pump is what actually runs the
    // button's handler before the test checks anything.
    button.triggerClick();
    consoleTest::pumpMessagesFor(20);
}

// One expected component. nth picks among components that share a name (the three "buttonR3"
// rows), and a null text means the text is not checked.
struct ComponentRow
{
    const char* name;
    int nth;
    const char* text;
    juce::Rectangle<int> bounds;
    const char* tooltip;
};
} // namespace

TEST_F(Options, EveryComponentHasItsNameTextTooltipAndPlace)
{
    OpenWindow window(testChannel);
    auto& options = page(window);
    EXPECT_EQ(options.getWidth(), 585);
    EXPECT_EQ(options.getHeight(), 430);
    // The three "buttonR3" entries sit on the Channel, Fader and All Sections rows: y 295, 325 and
    // 355, the same rows as label3, label4 and label5.
    const ComponentRow buttons[] = {
        { "new button", 0, "back", { 504, 24, 64, 24 }, "" },
        { "buttonToolTips", 0, "Enable Tooltips", { 299, 204, 150, 24 }, "" },
        { "buttonR1", 0, "Reset", { 183, 235, 64, 24 }, "" },
        { "buttonR2", 0, "Reset", { 183, 265, 62, 24 }, "" },
        { "buttonR3", 0, "Reset", { 183, 295, 62, 24 }, "" },
        { "buttonR3", 1, "Reset", { 183, 325, 62, 24 }, "" },
        { "buttonDefaultNames", 0, "Reset Names", { 141, 385, 104, 24 },
          "Reset Channel Names (Click on the Fader Name Display to edit names)" },
        { "toggleLocal", 0, "Local", { 83, 204, 80, 24 }, "Reset just this plugin" },
        { "toggleGlobal", 0, "Global", { 174, 204, 80, 24 }, "Reset all plugins" },
        { "buttonFocus", 0, "Use Focus Knobs", { 299, 234, 184, 24 },
          "Unticked - The 4 Console knobs act as they did before\n\nTicked - The knobs control what is focused on "
          "the plugin (F5 switches focus)" },
        { "buttonGrab", 0, "Grab Console Controls", { 299, 264, 184, 24 },
          "Unticked - Don't Grab the Console Controls when selecting a new channel\n\nTicked - Grab the Console "
          "Controls when selecting a new channel" },
        { "buttonR3", 2, "Reset", { 183, 355, 62, 24 }, "" },
        { "UserManual", 0, "User Manual", { 328, 376, 104, 24 }, "Launch the User Manual (PDF)" },
        { "RotaryStyleControls", 0, "Rotary Style Knobs", { 300, 294, 168, 24 },
          "Unticked - Knobs will change value with up/down and left/right movements\n\nTicked - Position always "
          "follows mouse \n\nPressing Shift before clicking a control will reverse this option during that mouse "
          "operation." },
        { "VelocitybasedKnobs", 0, "Velocity Sensitive Knobs", { 300, 326, 168, 24 },
          "Unticked - Knobs are linear to the mouse movement\n\nTicked - Knobs are dependent on the speed of mouse "
          "movement\n\n(Hold 'Ctrl' to enable velocity sensitive movements irrespective of this setting, but only "
          "when rotary style is off)" },
    };
    // Every failure message names the row, so a mismatch points to the exact component.
    for (const auto& row : buttons)
    {
        auto& button = options.getButton(row.name, row.nth);
        EXPECT_EQ(button.getButtonText(), row.text) << row.name << " " << row.nth;
        EXPECT_EQ(button.getBounds(), row.bounds) << row.name << " " << row.nth;
        EXPECT_EQ(button.getTooltip(), row.tooltip) << row.name << " " << row.nth;
    }
    // The four information lines have no fixed text: updateInfo fills them from the console state,
    // so only their place and tooltip are checked here.
    const ComponentRow labels[] = {
        { "labelMyIP", 0, nullptr, { 28, 56, 362, 24 },
          "Offline - Shows all IP addresses on this computer.\n(Use the wired Ethernet!)\n\nOnline - Shows the "
          "connected IP address " },
        { "labelIPZem", 0, nullptr, { 28, 130, 354, 24 }, "IP Address of the connected Zemlark" },
        { "labelZemVers", 0, nullptr, { 28, 80, 355, 24 }, "Current Software Version running on the Zemlark" },
        { "labelZemSetup", 0, nullptr, { 28, 105, 356, 24 }, "Currently Loaded Store" },
        { "label1", 0, "EQ Section", { 21, 235, 144, 24 }, "" },
        { "label2", 0, "Dynamics Section", { 21, 265, 144, 24 }, "" },
        { "label3", 0, "Channel Section", { 21, 295, 143, 24 }, "" },
        { "label4", 0, "Fader Section", { 21, 325, 143, 24 }, "" },
        { "label5", 0, "All Sections\n", { 22, 355, 143, 24 }, "" },
        { "PluginVersion", 0, "Plugin Version: 1.60", { 28, 31, 355, 24 }, "" },
    };
    // Every label is checked for the same 15 px font height and for being read-only, besides its
    // own text, place and tooltip.
    for (const auto& row : labels)
    {
        auto& label = options.getLabel(row.name);
        if (row.text != nullptr)
        {
            EXPECT_EQ(label.getText(), row.text) << row.name;
        }
        EXPECT_EQ(label.getBounds(), row.bounds) << row.name;
        EXPECT_EQ(label.getTooltip(), row.tooltip) << row.name;
        EXPECT_EQ(label.getFont().getHeight(), 15.0f) << row.name;
        EXPECT_FALSE(label.isEditable()) << row.name;
    }
    EXPECT_EQ(options.getLabel("label1").getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ(options.getLabel("labelMyIP").getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ(options.getButton("buttonR1").findColour(juce::TextButton::buttonColourId), juce::Colour(0xff9a001f));
    EXPECT_EQ(options.getButton("buttonR3").findColour(juce::TextButton::textColourOffId), juce::Colour(0xffddd421));
    EXPECT_EQ(options.getButton("UserManual").findColour(juce::TextButton::buttonColourId), juce::Colours::green);
}

TEST(OptionsText, OneAddressIsDawIpAndMoreAreDawIpsJoinedWithCommas)
{
    // One address takes the singular prefix, several take "DAW IPs: " and are joined with ", ",
    // and an empty list still gives the singular prefix with nothing after it.
    EXPECT_EQ(ScreenOptions::formatDawAddresses({ "192.168.1.20" }), "DAW IP: 192.168.1.20");
    EXPECT_EQ(ScreenOptions::formatDawAddresses({ "192.168.1.20", "10.0.0.3" }), "DAW IPs: 192.168.1.20, 10.0.0.3");
    EXPECT_EQ(ScreenOptions::formatDawAddresses({}), "DAW IP: ");
}

TEST_F(Options, WithoutAConsoleTheLinesReadNotAvailableAndTheSavedStore)
{
    OpenWindow window(testChannel);
    comms->setStoredSetupName("Mix 12");
    auto& options = page(window);
    // Without a console, the store line shows the manager's current store number.
    options.updateInfo();
    EXPECT_EQ(options.getLabel("labelZemVers").getText(), "Zemlark Version: n/a");
    EXPECT_EQ(options.getLabel("labelZemSetup").getText(), "Saved Store: " + juce::String(comms->getCurrentStore()));
    EXPECT_EQ(options.getLabel("labelIPZem").getText(), "Zemlark IP: n/a ");
    // The DAW line's text is what getDawAddresses returns, which starts with "DAW IP".
    EXPECT_EQ(options.getLabel("labelMyIP").getText(), options.getDawAddresses());
    EXPECT_TRUE(options.getDawAddresses().startsWith("DAW IP"));
    EXPECT_EQ(options.getLabel("labelMyIP").findColour(juce::Label::textColourId), juce::Colour(0xffff4511));
}

TEST_F(Options, AttachingTheConsoleUpdatesTheLinesAtTheNextRefresh)
{
    OpenWindow window(testChannel);
    auto& options = page(window);
    // The console attaches after the page was built. The lines are left unchanged until the page's
    // own timer runs.
    AttachedConsole console(*comms, 32);
    EXPECT_EQ(options.getLabel("labelZemVers").getText(), "Zemlark Version: n/a") << "not before the refresh";
    // The page reads attachment from this instance flag, not from the manager, so the flag is set
    // by hand before the refresh. It is cleared at the end so it does not outlast the console.
    window.instance.state.consoleAttachedSeen = true; // as the instance's 500 ms tick sees it
    options.timerCallback();
    EXPECT_EQ(options.getLabel("labelZemVers").getText(), "Zemlark Version: 2.5 Build 417");
    EXPECT_EQ(options.getLabel("labelIPZem").getText(), "Zemlark IP: 127.0.0.1");
    // Once attached, the DAW line shows the address the console connected through, in place of the
    // machine's address list.
    EXPECT_EQ(options.getLabel("labelMyIP").getText(), "DAW Connected IP: 127.0.0.1");
    EXPECT_EQ(options.getLabel("labelMyIP").findColour(juce::Label::textColourId), juce::Colour(0xff3bc42d));
    EXPECT_TRUE(options.getLabel("labelZemSetup").getText().startsWith("Current Store: "));
    window.instance.state.consoleAttachedSeen = false;
}

// ---- Preferences ----

TEST_F(Options, APreferenceToggleChangesTheSharedRecordForEveryInstance)
{
    OpenWindow one(testChannel);
    OpenWindow two(testChannel + 1);
    auto& prefs = *comms->getGlobalData();
    // A table of button names and pointers to GlobalStoredData members, so one loop can flip each
    // preference and read it back through prefs.*(flag).
    const struct
    {
        const char* button;
        PreferenceFlag GlobalStoredData::*flag;
    } toggles[] = {
        { "buttonToolTips", &GlobalStoredData::tooltipEnable },
        { "buttonFocus", &GlobalStoredData::pluginFocus },
        { "buttonGrab", &GlobalStoredData::grabControls },
        { "RotaryStyleControls", &GlobalStoredData::rotaryControls },
    };
    for (const auto& t : toggles)
    {
        // The value is read before the click, so the check holds whatever the restored record
        // started with.
        const bool before = prefs.*(t.flag);
        click(page(one).getButton(t.button));
        EXPECT_NE(bool(prefs.*(t.flag)), before) << t.button;
        EXPECT_EQ(page(one).getButton(t.button).getToggleState(), !before) << t.button;
        // The second instance's page reads the same shared record, and after updateInfo its toggle
        // matches the new value.
        page(two).updateInfo();
        EXPECT_EQ(page(two).getButton(t.button).getToggleState(), !before) << t.button << " on the other instance";
    }
    // The velocity button is disabled while rotary style is on, so rotary is turned off and the
    // page updated before clicking it.
    prefs.rotaryControls = false;
    page(one).updateInfo();
    const bool velocity = prefs.velocityControls;
    click(page(one).getButton("VelocitybasedKnobs"));
    EXPECT_NE(bool(prefs.velocityControls), velocity);
}

TEST_F(Options, RotaryKnobsDisableVelocityKnobsWhichKeepTheirState)
{
    OpenWindow window(testChannel);
    auto& prefs = *comms->getGlobalData();
    // Velocity is set on with rotary off, so the test can show that disabling the button keeps its
    // ticked state.
    prefs.rotaryControls = false;
    prefs.velocityControls = true;
    auto& options = page(window);
    options.updateInfo();
    auto& velocity = options.getButton("VelocitybasedKnobs");
    EXPECT_TRUE(velocity.isEnabled());

    click(options.getButton("RotaryStyleControls"));
    EXPECT_TRUE(prefs.rotaryControls);
    // Turning rotary on disables the velocity button without clearing its tick or the stored flag.
    EXPECT_FALSE(velocity.isEnabled());
    EXPECT_TRUE(velocity.getToggleState());

    click(options.getButton("RotaryStyleControls"));
    EXPECT_TRUE(velocity.isEnabled());
    EXPECT_TRUE(velocity.getToggleState());
    EXPECT_TRUE(prefs.velocityControls);
}

TEST_F(Options, UseFocusKnobsTellsTheConsoleTheNewValue)
{
    OpenWindow window(testChannel);
    AttachedConsole console(*comms, 32);
    console.console.clearReceived();
    auto& prefs = *comms->getGlobalData();
    // Starts from off, so the click must send the console a value of 1.
    prefs.pluginFocus = false;
    page(window).updateInfo();
    click(page(window).getButton("buttonFocus"));
    EXPECT_TRUE(prefs.pluginFocus);
    ASSERT_TRUE(console.console.waitFor(
        [](const CommsBlock& b) { return b.getTag() == ZCP::zemCommandTag && b.readInt32At(12) == ZCP::pluginFocusEnable; },
        1, 3000));
    // Every pluginFocusEnable command received is checked: each must carry this instance's channel
    // and one data byte set to 1.
    for (const auto& block : console.console.received())
        if (block->getTag() == ZCP::zemCommandTag && block->readInt32At(12) == ZCP::pluginFocusEnable)
        {
            const auto command = block->readRecord<ZCP::zemCommand>();
            EXPECT_EQ(command.channel, testChannel);
            EXPECT_EQ(command.dataSize, 1u);
            EXPECT_EQ(command.data[0], 1);
        }
}

// ---- Local and Global ----

TEST_F(Options, LocalAndGlobalBehaveAsARadioPairStartingOnLocal)
{
    OpenWindow window(testChannel);
    auto& options = page(window);
    auto& local = options.getButton("toggleLocal");
    auto& global = options.getButton("toggleGlobal");
    // The page opens with Local selected.
    EXPECT_TRUE(local.getToggleState());
    EXPECT_FALSE(global.getToggleState());

    const struct
    {
        juce::Button* clicked;
        bool local, global;
    } steps[] = { { &local, true, false }, { &global, false, true }, { &global, false, true }, { &local, true, false } };
    for (const auto& step : steps)
    {
        click(*step.clicked);
        EXPECT_EQ(local.getToggleState(), step.local) << step.clicked->getName();
        EXPECT_EQ(global.getToggleState(), step.global) << step.clicked->getName();
    }
}

// ---- Resets ----

TEST(OptionsRows, ResetRowsRouteToTheSectionsOfTheInstanceKind)
{
    // Each row maps to a different section for channel and master instances, e.g. row 2 is channel
    // automation on a channel and the Ins section on the master.
    const struct
    {
        int row;
        bool master;
        pluginSection section;
    } cases[] = {
        { 0, false, sectionEQ },        { 1, false, sectionDynamics },  { 2, false, sectionChannelAutomation },
        { 3, false, sectionFader },     { 0, true, sectionMasterRev },  { 1, true, sectionMasterAux },
        { 2, true, sectionMasterIns },  { 3, true, sectionMasterFader },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenOptions::rowSection(c.row, c.master), c.section) << c.row << " " << c.master;
    // allSections uses its own order, not the row order: for a channel, automation comes last; for
    // the master, Rev comes third.
    EXPECT_EQ(ScreenOptions::allSections(false),
              (std::vector<pluginSection> { sectionEQ, sectionDynamics, sectionFader, sectionChannelAutomation }));
    EXPECT_EQ(ScreenOptions::allSections(true), (std::vector<pluginSection> { sectionMasterAux, sectionMasterIns,
                                                                              sectionMasterRev, sectionMasterFader }));
}

TEST_F(Options, EachResetButtonAsksForItsSectionAndResetsItOnThisInstance)
{
    // Each row's reset is checked once on a channel instance and once on the master instance. The
    // control in each case belongs to that section.
    const struct
    {
        int channel;
        const char* button;
        int nth;
        const char* question;
        ZemControls control;
    } cases[] = {
        { testChannel, "buttonR1", 0, "Reset the EQ section to its Default?", LoLevelTn },
        { testChannel, "buttonR2", 0, "Reset the Dynamics section to its Default?", CompThres },
        { testChannel, "buttonR3", 0, "Reset the Channel Automation section to its Default?", AutoCtrl },
        { testChannel, "buttonR3", 1, "Reset the Fader section to its Default?", ChFader },
        { ZCP::masterChannel, "buttonR1", 0, "Reset the Master Rev section to its Default?", MasterRev1 },
        { ZCP::masterChannel, "buttonR2", 0, "Reset the Master Aux section to its Default?", MasterAux3 },
        { ZCP::masterChannel, "buttonR3", 0, "Reset the Master Ins section to its Default?", MasterIns1 },
        { ZCP::masterChannel, "buttonR3", 1, "Reset the Master Fader section to its Default?", MasterFader1 },
    };
    for (const auto& c : cases)
    {
        // A fresh window per case, so the recorder holds only that case's question.
        OpenWindow window(c.channel);
        auto& instance = window.instance;
        const float defaultValue = instance.parameter(c.control)->getDefaultValue();
        // Moves the control away from its default: 0.1 when the default is above 0.5, otherwise
        // 0.9. The reset is then visible even if the default is 0 or 1.
        instance.setValue(c.control, defaultValue > 0.5f ? 0.1f : 0.9f);
        click(page(window).getButton(c.button, c.nth));
        ASSERT_EQ(instance.dialogs.questions.size(), 1u) << c.question;
        EXPECT_EQ(instance.dialogs.questions[0], c.question);
        // The recorder's default answer lets the reset go ahead, so the value is back at its
        // default.
        EXPECT_FLOAT_EQ(instance.value(c.control), defaultValue) << c.question;
    }
}

TEST_F(Options, OnTheMasterInstanceTheRowsNameTheMasterSectionsAndLocalGlobalHide)
{
    OpenWindow window(ZCP::masterChannel);
    auto& options = page(window);
    options.updateInfo();
    // On the master the row labels are set by updateInfo; the Local and Global pair is hidden
    // there.
    EXPECT_EQ(options.getLabel("label1").getText(), "Rev Section");
    EXPECT_EQ(options.getLabel("label2").getText(), "Aux Master/Mix Section");
    EXPECT_EQ(options.getLabel("label3").getText(), "8T Aux/Ins Section");
    EXPECT_EQ(options.getLabel("label4").getText(), "Fader Section");
    EXPECT_FALSE(options.getButton("toggleLocal").isVisible());
    EXPECT_FALSE(options.getButton("toggleGlobal").isVisible());
}

TEST_F(Options, GlobalResetsAskForAllPluginsAndReachEveryInstance)
{
    OpenWindow window(testChannel);
    OpenWindow other(testChannel + 1);
    auto& options = page(window);
    // Switches the page to Global before the reset.
    click(options.getButton("toggleGlobal"));
    // Drains whatever is already queued for the other channel, so the next block read is the one
    // this reset produces.
    while (comms->serviceFromConsoleQ(testChannel + 1) != nullptr)
    {
    }
    click(options.getButton("buttonR2"));
    ASSERT_EQ(window.instance.dialogs.questions.size(), 1u);
    EXPECT_EQ(window.instance.dialogs.questions[0], "Reset the Dynamics section for ALL Plugins?");
    // The other instance's queue gets a resetSection command whose first data byte is the section.
    const auto block = comms->serviceFromConsoleQ(testChannel + 1);
    ASSERT_NE(block, nullptr) << "the other instance gets the reset in its queue";
    const auto command = block->readRecord<ZCP::zemCommand>();
    EXPECT_EQ(command.command, ZCP::resetSection);
    EXPECT_EQ(command.data[0], uint8_t(sectionDynamics));
    // Drains this channel's queue as well, so no reset blocks are left on the shared manager.
    while (comms->serviceFromConsoleQ(testChannel) != nullptr)
    {
    }
}

TEST_F(Options, AllSectionsAsksOnceThenResetsEverySectionOfTheChannel)
{
    OpenWindow window(testChannel);
    auto& instance = window.instance;
    // One control from each of the four channel sections, so a single "all sections" answer must
    // bring back all four.
    const ZemControls controls[] = { LoLevelTn, CompThres, AutoCtrl, ChFader };
    for (auto c : controls)
        instance.setValue(c, instance.parameter(c)->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
    click(page(window).getButton("buttonR3", 2));
    ASSERT_EQ(instance.dialogs.questions.size(), 1u);
    EXPECT_EQ(instance.dialogs.questions[0], "Reset All Sections?");
    for (auto c : controls)
        EXPECT_FLOAT_EQ(instance.value(c), instance.parameter(c)->getDefaultValue()) << c;

    instance.dialogs.questions.clear();
    // The second round answers no, so with Global on, only the wording of the question is checked
    // and no channel is reset.
    instance.dialogs.answer = false;
    click(page(window).getButton("toggleGlobal"));
    click(page(window).getButton("buttonR3", 2));
    ASSERT_EQ(instance.dialogs.questions.size(), 1u);
    EXPECT_EQ(instance.dialogs.questions[0], "Reset All Channels and Sections?");
}

TEST_F(Options, AllSectionsOnTheMasterResetsEveryMasterSection)
{
    OpenWindow window(ZCP::masterChannel);
    auto& instance = window.instance;
    // One control from each master section, each moved away from its default before the reset.
    const ZemControls controls[] = { MasterRev1, MasterAux3, MasterIns1, MasterFader1 };
    for (auto c : controls)
        instance.setValue(c, instance.parameter(c)->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
    click(page(window).getButton("buttonR3", 2));
    ASSERT_EQ(instance.dialogs.questions.size(), 1u);
    EXPECT_EQ(instance.dialogs.questions[0], "Reset All Sections?");
    for (auto c : controls)
        EXPECT_FLOAT_EQ(instance.value(c), instance.parameter(c)->getDefaultValue()) << c;
}

TEST_F(Options, ResetNamesAsksThenPutsTheDefaultNamesBack)
{
    OpenWindow window(testChannel);
    auto& state = window.instance.state;
    state.setChannelName(ChFader, "Kick");
    click(page(window).getButton("buttonDefaultNames"));
    ASSERT_EQ(window.instance.dialogs.questions.size(), 1u);
    EXPECT_EQ(window.instance.dialogs.questions[0], "Reset the Channel Names?");
    // The local name reset puts back the default name for this instance's own channel.
    EXPECT_EQ(state.getChannelName(ChFader), juce::String(getDefaultChannelName(ChFader, testChannel)));

    click(page(window).getButton("toggleGlobal"));
    click(page(window).getButton("buttonDefaultNames"));
    // With Global on, the question changes; back() is used because the recorder still holds the
    // first question.
    EXPECT_EQ(window.instance.dialogs.questions.back(), "Reset All Channels Names?");
    // Drains this channel's queue so the global request does not stay on the shared manager.
    while (comms->serviceFromConsoleQ(testChannel) != nullptr)
    {
    }
}

// ---- The user manual ----

namespace
{
// A data folder of the test's own, as $XDG_DATA_HOME, with or without the manual.
class DataFolder
{
public:
    // createTempFile only gives an unused path, and the folder is made there. The manual is
    // written as a small file starting with a PDF header under the subfolder the page searches.
    explicit DataFolder(bool withManual)
    {
        folder.createDirectory();
        if (withManual)
        {
            manual = folder.getChildFile("ZemlarkControl").getChildFile("ZemlarkControl Plugin User Manual.pdf");
            manual.create();
            manual.replaceWithText("%PDF-1.4\n");
        }
        // Saves XDG_DATA_HOME, or the fact that it was unset, so the destructor can restore it
        // exactly.
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old != nullptr)
            previous = old;
        hadPrevious = old != nullptr;
        setenv("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
        // XDG_DATA_DIRS is pointed at a folder that does not exist, so system data folders cannot
        // supply a manual.
        setenv("XDG_DATA_DIRS", folder.getChildFile("none").getFullPathName().toRawUTF8(), 1);
    }
    // Restores XDG_DATA_HOME, unsets XDG_DATA_DIRS and deletes the folder with everything written
    // into it.
    ~DataFolder()
    {
        if (hadPrevious)
            setenv("XDG_DATA_HOME", previous.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DATA_DIRS");
        folder.deleteRecursively();
    }

    // The folder lives in the temporary directory, so each DataFolder has its own.
    juce::File folder { juce::File::createTempFile("data") };
    juce::File manual;
    std::string previous;
    bool hadPrevious = false;
};

struct ManualCalls
{
    std::vector<std::string> opened;
    std::vector<juce::String> warnings;

    // Replaces how the page opens documents and shows warnings. The first only records the path
    // and reports success, so no program is started; the second records "title: text".
    void watch(ScreenOptions& options)
    {
        options.openDocument = [this](const std::string& path) {
            opened.push_back(path);
            return true;
        };
        options.showWarning = [this](const juce::String& title, const juce::String& text) {
            warnings.push_back(title + ": " + text);
        };
    }
};

// What clicking "User Manual" in a fresh window asks for.
ManualCalls clickUserManual()
{
    // The window is destroyed when this function returns; only the recorded calls come back.
    OpenWindow window(testChannel);
    ManualCalls calls;
    calls.watch(page(window));
    click(page(window).getButton("UserManual"));
    return calls;
}
} // namespace

TEST_F(Options, TheManualButtonOpensTheManualFromTheUsersDataFolder)
{
    DataFolder data(true);
    const auto calls = clickUserManual();
    // Exactly one open request, for the manual in the test's data folder, and no warning.
    ASSERT_EQ(calls.opened.size(), 1u);
    EXPECT_EQ(calls.opened[0], data.manual.getFullPathName().toStdString());
    EXPECT_TRUE(calls.warnings.empty());
}

TEST_F(Options, TheManualOpensThroughTheDesktopsXdgOpen)
{
    DataFolder data(true);
    // A stand-in xdg-open first on the PATH records what it was asked to open.
    const auto bin = data.folder.getChildFile("bin");
    bin.createDirectory();
    const auto record = data.folder.getChildFile("opened.txt");
    const auto opener = bin.getChildFile("xdg-open");
    // The script writes its arguments to a temporary file and then renames it. The record file
    // therefore appears only once it is complete, and the wait below cannot read half a line.
    opener.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.getFullPathName() + ".tmp'\nmv '"
                               + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n",
                           false, false, "\n");
    opener.setExecutePermission(true);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The new bin folder is put ahead of the old PATH, so the page finds this xdg-open first.
    setenv("PATH", (bin.getFullPathName().toStdString() + ":" + path).c_str(), 1);

    {
        // The window closes before the wait; the opener runs by itself.
        OpenWindow window(testChannel);
        click(page(window).getButton("UserManual"));
    }
    pumpMessagesUntil([&] { return record.existsAsFile(); }, 3000);
    // PATH is restored before the check, so a failing expectation does not leave it changed.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(record.loadFileAsString(), data.manual.getFullPathName() + "\n");
}

TEST_F(Options, AMissingManualGivesTheWarningBox)
{
    DataFolder data(false);
    const auto calls = clickUserManual();
    // A missing manual gives no open request, only one warning.
    EXPECT_TRUE(calls.opened.empty());
    ASSERT_EQ(calls.warnings.size(), 1u);
    EXPECT_EQ(calls.warnings[0], "Warning: User Manual Document does not exist!");
}

#ifdef ZC_USER_MANUAL_PDF
// Only built when the build supplies a manual. The real file is checked for its PDF header, copied
// to where the page looks, and must be the path asked for.
TEST_F(Options, TheBuiltManualInstalledInTheDataFolderIsFound)
{
    const juce::File built(ZC_USER_MANUAL_PDF);
    ASSERT_TRUE(built.existsAsFile()) << "the build makes " << ZC_USER_MANUAL_PDF;
    EXPECT_TRUE(built.loadFileAsString().startsWith("%PDF"));
    DataFolder data(false);
    const auto installed = data.folder.getChildFile("ZemlarkControl").getChildFile(built.getFileName());
    installed.getParentDirectory().createDirectory();
    ASSERT_TRUE(built.copyFileTo(installed));

    const auto calls = clickUserManual();
    ASSERT_EQ(calls.opened.size(), 1u);
    EXPECT_EQ(calls.opened[0], installed.getFullPathName().toStdString());
}
#endif

// The package check (tests/package) runs this one with ZC_INSTALLED_SHARE set to the
// share folder of an unpacked package, given as the last system data folder.
TEST_F(Options, TheManualOfAnInstalledPackageIsFoundInTheSystemDataFolders)
{
    const char* share = std::getenv("ZC_INSTALLED_SHARE");
    if (share == nullptr)
        GTEST_SKIP() << "run by the package check, with ZC_INSTALLED_SHARE";
    DataFolder data(false);
    const juce::File system(share);
    // An empty local folder comes first and the package share last, so the search has to go past a
    // folder without the manual.
    setenv("XDG_DATA_DIRS", (data.folder.getChildFile("local").getFullPathName() + ":" + system.getFullPathName()).toRawUTF8(), 1);

    const auto calls = clickUserManual();
    ASSERT_EQ(calls.opened.size(), 1u);
    EXPECT_EQ(calls.opened[0],
              system.getChildFile("ZemlarkControl/ZemlarkControl Plugin User Manual.pdf").getFullPathName().toStdString());
    EXPECT_TRUE(calls.warnings.empty());
}
