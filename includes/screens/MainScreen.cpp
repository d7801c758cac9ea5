#include "MainScreen.h"

#include "ScreenAutom.h"
#include "ScreenChannelOptions.h"
#include "ScreenDyn.h"
#include "ScreenEQKest.h"
#include "ScreenEQTern.h"
#include "ScreenFader.h"
#include "ScreenMasterEvents.h"
#include "ScreenMasterFaders.h"
#include "ZCLocalProcessorData.h"
#include "ZemDefsDisplay.h"

#include <algorithm>

namespace
{
// Where each panel sits. The rows overlap by one pixel; the two EQ rows share a place.
const juce::Rectangle<int> masterEventsBounds { 0, 0, 564, 158 };
const juce::Rectangle<int> masterFadersBounds { 0, 158, 564, 495 };
const juce::Rectangle<int> eqBounds { 0, 0, 675, 121 };
const juce::Rectangle<int> dynBounds { 0, 120, 675, 121 };
const juce::Rectangle<int> automBounds { 0, 240, 675, 121 };
const juce::Rectangle<int> faderBounds { 675, 0, 113, 361 };
const juce::Rectangle<int> masterOptionsBounds { 484, 158, 82, 90 };
const juce::Rectangle<int> channelOptionsBounds { 65, 320, 242, 36 };

constexpr int holdOffAfterOpeningMs = 3000;
} // namespace

bool startupPopupsBlocked()
{
    return juce::PluginHostType().isProTools();
}

MainScreen::MainScreen(ZCLocalProcessorData& consoleState, MainScreenOwner* windowOwner)
    : state(consoleState), owner(windowOwner)
{
    setBufferedToImage(true);
    autom = std::make_unique<ScreenAutom>(state);
    dyn = std::make_unique<ScreenDyn>(state);
    eqTern = std::make_unique<ScreenEQTern>(state);
    eqKest = std::make_unique<ScreenEQKest>(state);
    fader = std::make_unique<ScreenFader>(state);
    masterFaders = std::make_unique<ScreenMasterFaders>(state);
    masterEvents = std::make_unique<ScreenMasterEvents>(state);
    channelOptions = std::make_unique<ScreenChannelOptions>(state, *this);
    for (juce::Component* screen : panels())
    {
        screen->setVisible(false);
        // A click on a panel's background focuses the window's background (mouseDown),
        // not the panel's first control.
        screen->setMouseClickGrabsKeyboardFocus(false);
        addChildComponent(*screen);
    }

    // Tab goes through the panels as a reader meets them: the rows from the top, the
    // channel options, then the fader strip at the right (by position alone the strip,
    // starting at the top, would come between the EQ and the dynamics rows).
    for (auto [panel, order] : std::initializer_list<std::pair<juce::Component*, int>> {
             { eqTern.get(), 1 }, { eqKest.get(), 1 }, { masterEvents.get(), 1 }, { dyn.get(), 2 },
             { masterFaders.get(), 2 }, { autom.get(), 3 }, { channelOptions.get(), 4 }, { fader.get(), 5 } })
        panel->setExplicitFocusOrder(order);

    addKeyListener(this);
    setWantsKeyboardFocus(true);
    updatePanels(true);
    resized();
    addMouseListener(this, true);

    // Moves the console made while the window was closed are old news: no pop-ups for them.
    for (int c = 0; c < getMaxControls(); ++c)
        state.getConsoleMove(static_cast<ZemControls>(c));
    state.setPopupHoldOffTime(holdOffAfterOpeningMs);

    shown = currentlyShown();
    startTimer(followIntervalMs);
}

std::array<juce::Component*, 8> MainScreen::panels() const
{
    return { autom.get(),        dyn.get(),          eqTern.get(),        eqKest.get(),
             fader.get(),        masterFaders.get(), masterEvents.get(),  channelOptions.get() };
}

bool MainScreen::isPanel(const juce::Component* component) const
{
    const auto all = panels();
    return std::find(all.begin(), all.end(), component) != all.end();
}

MainScreen::~MainScreen()
{
    stopTimer();
    removeMouseListener(this);
    removeKeyListener(this);
}

bool MainScreen::isConsoleAttached() const
{
    return state.link().consoleAttached();
}

void MainScreen::updatePanels(bool force)
{
    const bool master = state.isMaster();
    if (master == lastMaster && !force)
        return;
    lastMaster = master;
    showPanels();
    if (owner != nullptr)
        owner->setMaster(master);
    const auto& rect = master ? zemDefs::masterRect : zemDefs::channelRect;
    setSize(rect.getWidth(), rect.getHeight());
}

void MainScreen::showPanels()
{
    const bool black = state.black.load();
    channelBackground = zemDefs::getImage(black ? "Full_Blank_Panel_Black_png" : "Full_Blank_Panel_png");
    masterBackground = zemDefs::getImage(black ? "Full_Master_Panel_Black_png" : "Full_Master_Panel_Blue_png");

    if (state.isMaster())
    {
        for (juce::Component* screen : std::initializer_list<juce::Component*> {
                 dyn.get(), autom.get(), fader.get(), eqKest.get(), eqTern.get() })
            screen->setVisible(false);
        masterEvents->setVisible(true);
        masterFaders->setVisible(true);
    }
    else
    {
        masterEvents->setVisible(false);
        masterFaders->setVisible(false);
        const bool attached = isConsoleAttached();
        const int channel = state.channel.load();
        if (channel == ZCP::noChannel)
        {
            dyn->setVisible(false);
            autom->setVisible(false);
            fader->setVisible(true);
            eqKest->setVisible(false);
            eqTern->setVisible(false);
        }
        else
        {
            const auto desk = state.link().getDeskUsageCopy();
            const bool tern = desk.getPanelPresent(channel, ZCP::panelEQTern);
            const bool kest = desk.getPanelPresent(channel, ZCP::panelEQKest);
            const bool dynamics = desk.getPanelPresent(channel, ZCP::panelDynamics);
            // Without a console the Tern EQ unless the user chose the Kest; with one, the
            // console's report, and a channel that reports neither EQ shows the Kest.
            const bool showKest = !tern && (kest || attached);
            eqKest->setVisible(showKest);
            eqTern->setVisible(!showKest);
            dyn->setVisible(dynamics || !attached);
            autom->setVisible(true);
            fader->setVisible(true);
        }
    }
    // The channel options strip shows in every state, placed for the instance kind.
    channelOptions->setBounds(getChannelOptionsBounds());
    channelOptions->resized();
    channelOptions->setVisible(true);
    repaint();
}

MainScreen::Shown MainScreen::currentlyShown() const
{
    Shown now;
    now.channel = state.channel.load();
    now.attached = isConsoleAttached();
    now.black = state.black.load();
    if (ZCP::isValidChannel(now.channel) && now.channel != ZCP::masterChannel)
    {
        const auto desk = state.link().getDeskUsageCopy();
        for (int panel = ZCP::panelDynamics; panel <= ZCP::panelEQTern; ++panel)
            if (desk.getPanelPresent(now.channel, static_cast<ZCP::ZCPanels>(panel)))
                now.panels |= uint64_t(1) << panel;
    }
    return now;
}

// Follows what decides the arrangement: the instance kind and channel, the console's
// attachment and panel report, and the look.
void MainScreen::timerCallback()
{
    const Shown now = currentlyShown();
    if (!(now != shown))
        return;
    shown = now;
    updatePanels(true);
}

void MainScreen::paint(juce::Graphics& g)
{
    const auto& backgroundImage = state.isMaster() ? masterBackground : channelBackground;
    if (backgroundImage.isValid())
        zemDefs::drawImageSharp(g, backgroundImage);
    else
        g.fillAll(state.black.load() ? zemDefs::colZemlarkBlack : zemDefs::colZemlarkBlue);
}

void MainScreen::resized()
{
    masterEvents->setBounds(masterEventsBounds);
    masterFaders->setBounds(masterFadersBounds);
    eqKest->setBounds(eqBounds);
    eqTern->setBounds(eqBounds);
    dyn->setBounds(dynBounds);
    autom->setBounds(automBounds);
    fader->setBounds(faderBounds);
    showPanels();
}

juce::Rectangle<int> MainScreen::getChannelOptionsBounds() const
{
    return state.isMaster() ? masterOptionsBounds : channelOptionsBounds;
}

void MainScreen::mouseDown(const juce::MouseEvent& event)
{
    const juce::Component* clicked = event.originalComponent;
    const int channel = state.channel.load();
    const bool attached = isConsoleAttached();

    // Without a console, Ctrl-click on an EQ row's background chooses the other EQ model.
    if (channel >= 0 && !attached && event.mods.isCtrlDown())
    {
        if (clicked == eqKest.get())
        {
            state.link().setPanelPresent(channel, ZCP::panelEQTern, true);
            state.link().setPanelPresent(channel, ZCP::panelEQKest, false);
            showPanels();
        }
        else if (clicked == eqTern.get())
        {
            state.link().setPanelPresent(channel, ZCP::panelEQTern, false);
            state.link().setPanelPresent(channel, ZCP::panelEQKest, true);
            showPanels();
        }
    }

    // A click on a row's background ends the focus highlight until the console sends focus again.
    if (clicked == eqKest.get() || clicked == eqTern.get() || clicked == dyn.get())
        state.pluginFocus = false;

    // A click on the background takes the keyboard from the control that had it: keys
    // then pass on to the host instead of moving a control the user no longer looks at.
    if (clicked == this || isPanel(clicked))
        grabKeyboardFocus();

    if (channel >= 0 && attached)
    {
        state.link().sendEditorClick(channel);
        if (startupPopupsBlocked())
            state.checkZemlarkStore();
    }
}

int MainScreen::getControlParameterIndex(juce::Component& component) const
{
    auto ask = [&component](const ScreenBase& screen) {
        return screen.isVisible() ? screen.getControlParameterIndex(component) : -1;
    };
    if (state.isMaster())
    {
        const int index = ask(*masterFaders);
        return index != -1 ? index : ask(*masterEvents);
    }
    for (const ScreenBase* screen : std::initializer_list<const ScreenBase*> {
             autom.get(), eqTern.get(), dyn.get(), eqKest.get(), fader.get() })
    {
        const int index = ask(*screen);
        if (index != -1)
            return index;
    }
    return -1;
}
