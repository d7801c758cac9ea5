/*
 * Builds and runs the settings page. The constructor creates every child at fixed bounds, and
 * updateInfo writes all texts and toggle states from the link and its shared preferences. A timer
 * re-runs updateInfo only when the console's attached state changes. Every button click also ends
 * in updateInfo, so the toggles show the preferences rather than their own click state. Section
 * resets use rowSection and allSections with the Local/Global pair for scope, and the "All
 * Sections" reset waits for an asynchronous Yes/No answer.
 */
#include "ScreenOptions.h"

#include "BoostSocket.h"
#include "DesktopOpen.h"
#include "ZCLocalProcessorData.h"

namespace
{
const juce::Colour background { 0xff24343f };
const juce::Colour preferenceText { 0xffb5b8c1 };
const juce::Colour resetBody { 0xff9a001f };
const juce::Colour namesBody { 0xff90001f };
const juce::Colour connectedAddress { 0xff3bc42d };
const juce::Colour offlineAddress { 0xffff4511 };

const char* const pluginVersionText = "1.60";
const char* const manualFolder = "ZemlarkControl";
const char* const manualName = "ZemlarkControl Plugin User Manual.pdf";

juce::Font labelFont()
{
    return juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular");
}

// Where the manual is looked for: the user's data folder, then the system-wide ones
// (docs/USER_MANUAL.md says which); on a Mac the shared folder the installer uses.
std::string findUserManual()
{
#if JUCE_MAC
    const std::vector<std::string> folders { "/Users/Shared" };
#else
    const auto folders = zemFuncts::dataFolders();
#endif
    return zemFuncts::findDataFile(folders, manualFolder, manualName);
}
} // namespace

ScreenOptions::ScreenOptions(ZCLocalProcessorData& consoleState)
    : state(consoleState), dialogs(&ConsoleDialogs::standard())
{
    // Adding the groups first puts them behind the labels and buttons made after them.
    for (auto* group : { &groupGlobalSettings, &groupInformation, &groupAutoGroup })
        addAndMakeVisible(group);
    groupGlobalSettings.setBounds(288, 180, 200, 240);
    groupInformation.setBounds(13, 13, 475, 155);
    groupAutoGroup.setBounds(13, 179, 272, 241);

    setUp(labelMyIP, "labelMyIP", "My IP:",
          "Offline - Shows all IP addresses on this computer.\n(Use the wired Ethernet!)\n\n"
          "Online - Shows the connected IP address ",
          { 28, 56, 362, 24 });
    setUp(labelIPZem, "labelIPZem", "Zemlark IP:", "IP Address of the connected Zemlark", { 28, 130, 354, 24 });
    labelIPZem.setColour(juce::Label::textColourId, juce::Colours::yellow);

    setUp(backButton, "new button", {}, { 504, 24, 64, 24 });
    backButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff24343f));
    backButton.setColour(juce::TextButton::textColourOffId, juce::Colour(0xfffff300));

    setUp(labelZemVers, "labelZemVers", "Zemlark Version:", "Current Software Version running on the Zemlark",
          { 28, 80, 355, 24 });
    labelZemVers.setColour(juce::Label::textColourId, juce::Colours::yellow);
    setUp(labelZemSetup, "labelZemSetup", "Current Store:", "Currently Loaded Store", { 28, 105, 356, 24 });
    labelZemSetup.setColour(juce::Label::textColourId, juce::Colours::yellow);
    labelZemSetup.setColour(juce::Label::backgroundColourId, juce::Colour(0x00ffffff));

    setUp(buttonToolTips, "buttonToolTips", {}, { 299, 204, 150, 24 });
    buttonToolTips.setColour(juce::ToggleButton::textColourId, preferenceText);

    // Per-row bounds and text colours for the four single-section reset buttons, which share one
    // body colour. References bind to the member buttons, so the loop below colours the buttons
    // themselves.
    const struct
    {
        juce::TextButton& button;
        juce::Rectangle<int> bounds;
        juce::Colour text;
    } resets[] = {
        { buttonR1, { 183, 235, 64, 24 }, juce::Colours::yellow },
        { buttonR2, { 183, 265, 62, 24 }, juce::Colours::yellow },
        { buttonR3, { 183, 295, 62, 24 }, juce::Colour(0xffddd421) },
        { buttonR4, { 183, 325, 62, 24 }, juce::Colours::yellow },
    };
    setUp(buttonR1, "buttonR1", {}, resets[0].bounds);
    setUp(buttonR2, "buttonR2", {}, resets[1].bounds);
    setUp(buttonR3, "buttonR3", {}, resets[2].bounds);
    // buttonR3, buttonR4 and buttonR5 all share the name "buttonR3"; getButton's nth picks among
    // them in the order they were added.
    setUp(buttonR4, "buttonR3", {}, resets[3].bounds);
    for (const auto& reset : resets)
    {
        reset.button.setColour(juce::TextButton::buttonColourId, resetBody);
        reset.button.setColour(juce::TextButton::textColourOffId, reset.text);
    }

    setUp(buttonDefaultNames, "buttonDefaultNames",
          "Reset Channel Names (Click on the Fader Name Display to edit names)", { 141, 385, 104, 24 });
    buttonDefaultNames.setColour(juce::TextButton::buttonColourId, namesBody);
    buttonDefaultNames.setColour(juce::TextButton::textColourOffId, juce::Colours::yellow);

    setUp(toggleLocal, "toggleLocal", "Reset just this plugin", { 83, 204, 80, 24 });
    setUp(toggleGlobal, "toggleGlobal", "Reset all plugins", { 174, 204, 80, 24 });

    setUp(buttonFocus, "buttonFocus",
          "Unticked - The 4 Console knobs act as they did before\n\n"
          "Ticked - The knobs control what is focused on the plugin (F5 switches focus)",
          { 299, 234, 184, 24 });
    setUp(buttonGrab, "buttonGrab",
          "Unticked - Don't Grab the Console Controls when selecting a new channel\n\n"
          "Ticked - Grab the Console Controls when selecting a new channel",
          { 299, 264, 184, 24 });
    for (auto* toggle : { &buttonFocus, &buttonGrab })
        toggle->setColour(juce::ToggleButton::textColourId, preferenceText);

    // The four row labels start without text; updateInfo fills them with channel or master section
    // names.
    const struct
    {
        juce::Label& label;
        const char* name;
        juce::Rectangle<int> bounds;
    } rows[] = {
        { label1, "label1", { 21, 235, 144, 24 } },
        { label2, "label2", { 21, 265, 144, 24 } },
        { label3, "label3", { 21, 295, 143, 24 } },
        { label4, "label4", { 21, 325, 143, 24 } },
    };
    for (const auto& row : rows)
    {
        setUp(row.label, row.name, {}, {}, row.bounds);
        row.label.setJustificationType(juce::Justification::centredRight);
    }

    // The "All Sections" reset, which asks before resetting anything (see buttonClicked).
    setUp(buttonR5, "buttonR3", {}, { 183, 355, 62, 24 });
    buttonR5.setColour(juce::TextButton::buttonColourId, resetBody);
    buttonR5.setColour(juce::TextButton::textColourOffId, juce::Colours::yellow);
    setUp(label5, "label5", "All Sections\n", {}, { 22, 355, 143, 24 });
    label5.setJustificationType(juce::Justification::centredRight);

    setUp(pluginVersion, "PluginVersion", "Plugin Version:", {}, { 28, 31, 355, 24 });
    pluginVersion.setColour(juce::Label::textColourId, juce::Colours::aliceblue);

    setUp(userManual, "UserManual", "Launch the User Manual (PDF)", { 328, 376, 104, 24 });
    userManual.setColour(juce::TextButton::buttonColourId, juce::Colours::green);
    userManual.setColour(juce::TextButton::textColourOffId, juce::Colours::aliceblue);

    setUp(rotaryStyleControls, "RotaryStyleControls",
          "Unticked - Knobs will change value with up/down and left/right movements\n\n"
          "Ticked - Position always follows mouse \n\n"
          "Pressing Shift before clicking a control will reverse this option during that mouse operation.",
          { 300, 294, 168, 24 });
    setUp(velocityBasedKnobs, "VelocitybasedKnobs",
          "Unticked - Knobs are linear to the mouse movement\n\n"
          "Ticked - Knobs are dependent on the speed of mouse movement\n\n"
          "(Hold 'Ctrl' to enable velocity sensitive movements irrespective of this setting, but only when rotary "
          "style is off)",
          { 300, 326, 168, 24 });
    for (auto* toggle : { &rotaryStyleControls, &velocityBasedKnobs })
        toggle->setColour(juce::ToggleButton::textColourId, preferenceText);

    // Deletes any earlier warning box first, so at most one is open. The box deletes itself when
    // dismissed, which clears the SafePointer. It uses messageBoxLook, a member, so the destructor
    // deletes a box that is still open.
    showWarning = [this](const juce::String& title, const juce::String& text) {
        delete warningBox.getComponent();
        auto* box = new juce::AlertWindow(title, text, juce::MessageBoxIconType::WarningIcon, this);
        box->setLookAndFeel(&messageBoxLook);
        box->addButton(TRANS("OK"), 1, juce::KeyPress(juce::KeyPress::returnKey), juce::KeyPress(juce::KeyPress::escapeKey));
        warningBox = box;
        box->enterModalState(true, nullptr, true);
    };
    // Returns whether the desktop managed to open the file; false leads to the warning.
    openDocument = [](const std::string& path) { return zemFuncts::openWithDefaultApplication(path); };

    setSize(width, height);
    // The local addresses are read once here; the timer never refreshes them.
    dawIPs = formatDawAddresses(zemFuncts::getIpAddresses());
    // The timer starts before updateInfo runs, but both run on the message thread, so the first
    // tick comes after the constructor has finished.
    startTimer(refreshIntervalMs);
    // Resets default to this instance only. The choice is not stored and is back to Local each
    // time the page is built.
    toggleLocal.setToggleState(true, juce::dontSendNotification);
    updateInfo();
}

ScreenOptions::~ScreenOptions()
{
    stopTimer();
    delete warningBox.getComponent(); // drawn with this page's look
}

void ScreenOptions::setUp(juce::Label& label, const juce::String& name, const juce::String& text,
                          const juce::String& tooltip, juce::Rectangle<int> bounds)
{
    addAndMakeVisible(label);
    label.setName(name);
    label.setText(text, juce::dontSendNotification);
    label.setTooltip(tooltip);
    label.setFont(labelFont());
    label.setJustificationType(juce::Justification::centredLeft);
    label.setEditable(false, false, false);
    label.setBounds(bounds);
}

void ScreenOptions::setUp(juce::Button& button, const juce::String& name, const juce::String& tooltip,
                          juce::Rectangle<int> bounds)
{
    addAndMakeVisible(button);
    button.setName(name);
    button.setTooltip(tooltip);
    button.addListener(this);
    button.setBounds(bounds);
}

juce::String ScreenOptions::formatDawAddresses(const std::vector<std::string>& addresses)
{
    juce::StringArray texts;
    for (const auto& address : addresses)
        texts.add(juce::String(address));
    // With one address the result is "DAW IP: a", with two "DAW IPs: a, b", and with none just
    // "DAW IP: ".
    return (texts.size() > 1 ? "DAW IPs: " : "DAW IP: ") + texts.joinIntoString(", ");
}

pluginSection ScreenOptions::rowSection(int row, bool master)
{
    // Row order matches the labels set in updateInfo. For example, row 2 is
    // sectionChannelAutomation ("Channel Section") on a channel and sectionMasterIns ("8T Aux/Ins
    // Section") on a master.
    static constexpr pluginSection channelRows[] = { sectionEQ, sectionDynamics, sectionChannelAutomation,
                                                     sectionFader };
    static constexpr pluginSection masterRows[] = { sectionMasterRev, sectionMasterAux, sectionMasterIns,
                                                    sectionMasterFader };
    // An out-of-range row asserts in debug builds and otherwise falls back to sectionAll.
    if (row < 0 || row > 3)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return sectionAll;
    }
    return master ? masterRows[row] : channelRows[row];
}

std::vector<pluginSection> ScreenOptions::allSections(bool master)
{
    // This order differs from the row order: aux, inserts, reverbs, then faders on a master.
    if (master)
        return { sectionMasterAux, sectionMasterIns, sectionMasterRev, sectionMasterFader };
    return { sectionEQ, sectionDynamics, sectionFader, sectionChannelAutomation };
}

void ScreenOptions::paint(juce::Graphics& g)
{
    g.fillAll(background);
}

void ScreenOptions::timerCallback()
{
    // Polls every 2.5 s and rebuilds the texts only on a change. lastAttached starts false, so an
    // already attached console is picked up on the first tick that sees it.
    const bool attached = state.consoleAttachedSeen.load();
    if (attached != lastAttached)
    {
        lastAttached = attached;
        updateInfo();
    }
}

void ScreenOptions::updateInfo()
{
    pluginVersion.setText(juce::String("Plugin Version: ") + pluginVersionText, juce::dontSendNotification);
    // The store name is shown either way: as the current store when online and as the saved one
    // when offline.
    const juce::String store(state.link().getCurrentStore());

    if (state.link().consoleAttached())
    {
        const auto desk = state.link().getDeskUsageCopy();
        labelZemVers.setText("Zemlark Version: " + juce::String(desk.version) + " Build "
                                 + juce::String(desk.buildNumber),
                             juce::dontSendNotification);
        labelZemSetup.setText("Current Store: " + store, juce::dontSendNotification);
        labelIPZem.setText("Zemlark IP: " + juce::String(state.link().getRemoteIP()), juce::dontSendNotification);
        labelMyIP.setColour(juce::Label::textColourId, connectedAddress);
        labelMyIP.setText("DAW Connected IP: " + juce::String(state.link().getLocalIP()),
                          juce::dontSendNotification);
    }
    else
    {
        labelZemVers.setText("Zemlark Version: n/a", juce::dontSendNotification);
        labelZemSetup.setText("Saved Store: " + store, juce::dontSendNotification);
        labelIPZem.setText("Zemlark IP: n/a ", juce::dontSendNotification);
        labelMyIP.setColour(juce::Label::textColourId, offlineAddress);
        labelMyIP.setText(dawIPs, juce::dontSendNotification);
    }

    const auto& prefs = state.link().preferences();
    buttonToolTips.setToggleState(prefs.tooltipEnable, juce::dontSendNotification);
    buttonFocus.setToggleState(prefs.pluginFocus, juce::dontSendNotification);
    buttonGrab.setToggleState(prefs.grabControls, juce::dontSendNotification);
    rotaryStyleControls.setToggleState(prefs.rotaryControls, juce::dontSendNotification);
    velocityBasedKnobs.setToggleState(prefs.velocityControls, juce::dontSendNotification);
    // Velocity mode has no effect while rotary style is on, so its toggle is disabled then.
    velocityBasedKnobs.setEnabled(!prefs.rotaryControls);

    const bool master = state.isMaster();
    static const char* const channelLabels[] = { "EQ Section", "Dynamics Section", "Channel Section",
                                                 "Fader Section" };
    static const char* const masterLabels[] = { "Rev Section", "Aux Master/Mix Section", "8T Aux/Ins Section",
                                                "Fader Section" };
    juce::Label* rowLabels[] = { &label1, &label2, &label3, &label4 };
    for (int row = 0; row < 4; ++row)
        rowLabels[row]->setText(master ? masterLabels[row] : channelLabels[row], juce::dontSendNotification);
    // A master hides the scope toggles, so it cannot change the scope from the Local default set
    // at construction.
    toggleLocal.setVisible(!master);
    toggleGlobal.setVisible(!master);
}

// The dialog may no longer be the foremost modal window (the manual's warning box is).
void ScreenOptions::closeDialog()
{
    // The top-level window is the dialog that hosts this page. It is closed with result 1 only
    // when it is modal; with no separate window nothing happens.
    if (auto* window = getTopLevelComponent(); window != nullptr && window != this && window->isCurrentlyModal(false))
        window->exitModalState(1);
}

void ScreenOptions::buttonClicked(juce::Button* button)
{
    // The scope is read at click time, before the branches, so a click on Local or Global itself
    // changes only the toggles.
    const bool global = toggleGlobal.getToggleState();
    const bool master = state.isMaster();
    auto& prefs = state.link().preferences();
    juce::Button* const rowButtons[] = { &buttonR1, &buttonR2, &buttonR3, &buttonR4 };

    if (button == &backButton)
        closeDialog();
    else if (button == &buttonToolTips)
        prefs.tooltipEnable = !prefs.tooltipEnable;
    else if (button == &buttonR5)
    {
        const juce::String question = global ? "Reset All Channels and Sections?" : "Reset All Sections?";
        auto sections = allSections(master);
        // The answer may come after this page has gone; the instance's gate says whether it is still there.
        std::weak_ptr<CallbackGate> gate = state.getGate();
        ZCLocalProcessorData* instance = &state;
        dialogs->askYesNo(question, [instance, gate, sections, global] {
            if (auto alive = gate.lock())
                alive->run([&] {
                    for (auto section : sections)
                        instance->resetSection(section, global, false);
                });
        });
    }
    else if (button == &buttonDefaultNames)
        state.resetNames(global, false);
    else if (button == &toggleLocal || button == &toggleGlobal)
    {
        // The pair acts like radio buttons: clicking the one already on leaves it on and the other
        // off.
        toggleLocal.setToggleState(button == &toggleLocal, juce::dontSendNotification);
        toggleGlobal.setToggleState(button == &toggleGlobal, juce::dontSendNotification);
    }
    else if (button == &buttonFocus)
    {
        prefs.pluginFocus = !prefs.pluginFocus;
        // Unlike the other flags, focus is also sent to the console with the current channel.
        state.link().sendPluginFocusEnable(bool(prefs.pluginFocus), state.channel.load());
    }
    else if (button == &buttonGrab)
        prefs.grabControls = !prefs.grabControls;
    else if (button == &userManual)
    {
        openUserManual();
        // Closes the dialog whether or not the manual opened; a warning box shown by
        // openUserManual is its own modal window.
        closeDialog();
    }
    else if (button == &rotaryStyleControls)
    {
        prefs.rotaryControls = !prefs.rotaryControls;
        velocityBasedKnobs.setEnabled(!prefs.rotaryControls);
    }
    else if (button == &velocityBasedKnobs)
        prefs.velocityControls = !prefs.velocityControls;
    else
    {
        // The four single-row resets pass true as the last argument, where "All Sections" passes
        // false; a button matching no row does nothing.
        for (int row = 0; row < 4; ++row)
            if (button == rowButtons[row])
                state.resetSection(rowSection(row, master), global, true);
    }
    // Runs after every click, including Back, so the texts and toggles are rebuilt from the
    // preferences.
    updateInfo();
}

void ScreenOptions::openUserManual()
{
    const std::string path = findUserManual();
    // Warns both when no path is found and when opening fails.
    if (path.empty() || !openDocument(path))
        showWarning("Warning", "User Manual Document does not exist!");
}

juce::Label& ScreenOptions::getLabel(const juce::String& name)
{
    // Searches only direct children and returns the first one whose name matches.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->getName() == name)
            return *label;
    // On no match this asserts in debug builds and returns labelMyIP so the caller still gets a
    // reference.
    jassertfalse;
    return labelMyIP;
}

juce::Button& ScreenOptions::getButton(const juce::String& name, int nth)
{
    // nth counts matches from zero in child order. With "buttonR3", 0 is buttonR3, 1 is buttonR4
    // and 2 is buttonR5.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getName() == name)
            if (nth-- == 0)
                return *button;
    // On no match this asserts in debug builds and falls back to backButton.
    jassertfalse;
    return backButton;
}
