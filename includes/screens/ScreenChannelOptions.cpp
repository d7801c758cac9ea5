/*
 * Runs the strip's channel selector and Config button. The constructor takes snapshots of the
 * link's channel usage, desk usage and attachment, builds the list, selects this instance's claim
 * and starts a one-second timer. Each tick compares fresh snapshots with the stored copies and
 * rebuilds the list only when one differs. It then reselects the current claim and passes attach
 * and tooltip changes to the main screen. A user's choice goes through claimChannel under the
 * assignment lock, then resets names, refreshes at once and updates the panels.
 */
#include "ScreenChannelOptions.h"

#include "MainScreen.h"
#include "ScreenOptions.h"
#include "ZCLocalProcessorData.h"
#include "ZemDefsDisplay.h"

using namespace ZCP::channelChoice;

const juce::Colour ScreenChannelOptions::textColour { 0xffd8d9db };
const juce::Colour ScreenChannelOptions::masterAttachedColour { 0xff3bc42d };

ScreenChannelOptions::ScreenChannelOptions(ZCLocalProcessorData& consoleState, MainScreen& main)
    : state(consoleState), mainScreen(main)
{
    addAndMakeVisible(channelBox);
    channelBox.setEditableText(false);
    channelBox.setJustificationType(juce::Justification::centredLeft);
    channelBox.setTextWhenNothingSelected({});
    channelBox.setTextWhenNoChoicesAvailable(TRANS("(no choices)"));
    channelBox.addListener(this);
    channelBox.setBounds(0, 9, 47, 23);
    channelBox.setLookAndFeel(&listLook);

    addAndMakeVisible(configButton);
    configButton.addListener(this);
    configButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff282828));
    configButton.setColour(juce::TextButton::textColourOffId, textColour);
    configButton.setBounds(50, 9, 55, 23);

    options = std::make_unique<ScreenOptions>(state);

    // The list as it stands now; the refresh keeps it in step from here on.
    usageCopy = state.link().getChannelUsageCopy();
    deskCopy = state.link().getDeskUsageCopy();
    attachedSeen = state.link().consoleAttached();
    updateChannelList();
    // Uses no notification, so the initial selection never reaches comboBoxChanged and is never
    // treated as a fresh user claim.
    channelBox.setSelectedId(encodeClaim(state.channel.load(), state.channelCount.load()),
                             juce::dontSendNotification);

    startTimer(refreshTimer, refreshIntervalMs);
    setSize(200, 50);
}

ScreenChannelOptions::~ScreenChannelOptions()
{
    // The timer is stopped first, so no refresh can run while members are being torn down.
    stopTimer(refreshTimer);
    // The dialog shows `options` without owning it: it goes first.
    if (auto* open = dialog.getComponent())
        delete open;
    channelBox.removeListener(this);
    // Detaches listLook from the box before the members are destroyed.
    channelBox.setLookAndFeel(nullptr);
    configButton.removeListener(this);
}

void ScreenChannelOptions::resized()
{
    // A master instance stacks the button above a narrow list; any other instance places the list
    // and the button side by side.
    if (state.isMaster())
    {
        configButton.setBounds(0, 10, 75, 23);
        channelBox.setBounds(0, 40, 75, 23);
    }
    else
    {
        channelBox.setBounds(0, 9, 90, 23);
        configButton.setBounds(95, 9, 90, 23);
    }
    // The black-or-blue body colour is applied only here, whenever layout runs.
    const auto body = state.black.load() ? zemDefs::colZemlarkBlack : zemDefs::colZemlarkBlue;
    configButton.setColour(juce::TextButton::buttonColourId, body);
    channelBox.setColour(juce::ComboBox::backgroundColourId, body);
}

void ScreenChannelOptions::timerCallback(int timerID)
{
    if (timerID == refreshTimer)
        checkAndUpdateChannelLists();
}

void ScreenChannelOptions::buttonClicked(juce::Button* button)
{
    if (button == &configButton)
    {
        // The contents are refreshed on every click, even when the dialog is already open and
        // openOptions does nothing.
        options->updateInfo();
        openOptions();
    }
}

void ScreenChannelOptions::openOptions()
{
    // The SafePointer turns null once the window is deleted, so at most one dialog is open and a
    // closed one can be launched again.
    if (dialog != nullptr)
        return;
    juce::DialogWindow::LaunchOptions launch;
    launch.content.setNonOwned(options.get()); // it lives as long as this strip
    launch.dialogTitle = "Settings/Options";
    launch.componentToCentreAround = this;
    launch.dialogBackgroundColour = juce::Colours::black;
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = false;
    launch.resizable = false;
    dialog = launch.launchAsync();
}

void ScreenChannelOptions::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &channelBox)
        chooseChannel(channelBox.getSelectedId());
}

// The user's claim (see ZCLocalProcessorData::claimChannel): a choice another instance
// took a moment earlier leaves this instance without a channel ("--" at the refresh below).
void ScreenChannelOptions::chooseChannel(int id)
{
    if (id == 0)
        return; // the list was cleared, nothing was chosen
    const Choice chosen = decodeId(id, state.numInputChannels.load());
    {
        using Claim = ZCLocalProcessorData;
        // The lock is held only for the claim: the scope ends before the names reset and the
        // panels update.
        const auto assignment = state.lockAssignment();
        // An unchanged result returns before anything is reset or repainted.
        if (state.claimChannel({ Claim::Claimant::user, chosen.channel, chosen.count }, assignment)
            == Claim::ClaimResult::unchanged)
            return;
    }
    state.resetChannelNames();
    // Runs at once rather than on the next tick, so the box shows the claim's outcome immediately.
    checkAndUpdateChannelLists();
    mainScreen.updatePanels(true);
}

ListInputs ScreenChannelOptions::listInputs() const
{
    ListInputs in;
    in.usage = state.link().getChannelUsageCopy();
    in.desk = state.link().getDeskUsageCopy();
    in.attached = state.link().consoleAttached();
    in.ownChannel = state.channel.load();
    in.ownCount = state.channelCount.load();
    in.numInputs = state.numInputChannels.load();
    return in;
}

void ScreenChannelOptions::checkAndUpdateChannelLists()
{
    const auto usage = state.link().getChannelUsageCopy();
    const auto desk = state.link().getDeskUsageCopy();
    const bool attached = state.link().consoleAttached();

    // Usage and desk differences set `changed`. Attachment is tracked separately because it also
    // sets a popup hold-off and updates the panels.
    bool changed = false;
    if (usage != usageCopy)
    {
        usageCopy = usage;
        changed = true;
    }
    if (desk != deskCopy)
    {
        deskCopy = desk;
        changed = true;
    }
    const bool attachChanged = attached != attachedSeen;
    if (attachChanged)
    {
        attachedSeen = attached;
        state.setPopupHoldOffTime(holdOffOnAttachMs);
    }

    // The console's channel count and offered channels count only while it is attached.
    if (changed || attachChanged)
        updateChannelList();

    const int channel = state.channel.load();
    const int count = state.channelCount.load();
    // The shown item is checked against the stored claim, so a claim changed by the claim timer or
    // a session restore is reselected even when the list is unchanged.
    const Choice shown = decodeId(channelBox.getSelectedId(), state.numInputChannels.load());
    if (changed || attachChanged || !isCurrentClaim(shown, channel, count))
        channelBox.setSelectedId(encodeClaim(channel, count), juce::dontSendNotification);

    if (attachChanged)
        mainScreen.updatePanels(true);

    const bool tooltips = state.link().getToolTipEnable();
    // tooltipsOn starts true. If tooltips are disabled, the first tick sets the 65535 ms delay; if
    // they are enabled, nothing is sent until they change.
    if (tooltips != tooltipsOn)
    {
        tooltipsOn = tooltips;
        mainScreen.setTooltipDelay(tooltips ? tooltipDelayMs : tooltipsOffDelayMs);
    }
}

void ScreenChannelOptions::updateChannelList()
{
    // The selection is kept by id across clear() and reapplied without notification after the
    // rebuild.
    const int remembered = channelBox.getSelectedId();
    const ListInputs in = listInputs();

    channelBox.clear(juce::dontSendNotification);
    for (const auto& item : buildList(in))
        channelBox.addItem(juce::String(item.label), item.id);

    // The text takes masterAttachedColour only when this instance holds the master channel and the
    // console is attached.
    const bool masterAttached = in.ownChannel == ZCP::masterChannel && in.attached;
    channelBox.setColour(juce::ComboBox::textColourId, masterAttached ? masterAttachedColour : textColour);
    channelBox.setSelectedId(remembered, juce::dontSendNotification);
}
