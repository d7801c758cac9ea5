// What the panels do when a user or the console acts, driven without a mouse
// where possible: gestures of knob drags and keys, button clicks, the dynamics
// link buttons' three states, redraws by step, focus dimming, fader swap, the
// channel number, fader names, the Ctrl-click EQ choice and which parameter a
// control belongs to.
#include "EditorTestSupport.h"

#include "ConsoleSim.h"
#include "ZemDefsDisplay.h"
#include "ZemlarkPluginCommsHelper.h"

#include <gtest/gtest.h>

using namespace editorTest;
using consoleTest::began;
using consoleTest::changed;
using consoleTest::ended;
using consoleTest::HostEvent;

namespace
{
// Gtest checks for the plugin's editor panels, each run against an editor window opened on channel
// 6 and driven by direct calls to widget handlers, parameter setters and window.tick() rather than
// real input. Most tests first call window.tick() and hostHeard() to drop events from setup, then
// act, then compare the host events or parameter values that follow. Panel presence lives in a
// CommsManagerInterface obtained through a juce::SharedResourcePointer, so TearDown resets it.
// Tests that change preferences, fader swap or the channel restore them before returning.
constexpr int testChannel = 6;

class Panels : public ::testing::Test
{
protected:
    // Clears presence of the dynamics and both EQ panels for the test channel, because a test such
    // as the Ctrl-click EQ switch records the Kest row as present in the shared comms object,
    // which would otherwise carry into the next test.
    void TearDown() override
    {
        juce::SharedResourcePointer<CommsManagerInterface> comms;
        for (auto panel : { ZCP::panelDynamics, ZCP::panelEQKest, ZCP::panelEQTern })
            comms->setPanelPresent(testChannel, panel, false);
    }

    // Host events, keeping only the kinds and the control.
    std::vector<HostEvent> hostHeard()
    {
        // Delivery runs before take() so the list holds what was pending at the call; calling
        // hostHeard() and ignoring the result drops events from setup so later expectations see
        // only the action under test.
        window.deliver();
        return window.instance.host.take();
    }

    ZCLocalProcessorData& state() { return window.instance.state; }
    float value(int control) { return state().getVal(control); }

    // Opened anew for each test on testChannel, so the strip's first name reads "Ch 7", one above
    // the zero-based number.
    OpenWindow window { testChannel };
};

// Strips events to their kinds, for comparisons where the values in between depend on the drag or
// the step grid.
std::vector<HostEvent::Kind> kinds(const std::vector<HostEvent>& events)
{
    std::vector<HostEvent::Kind> out;
    for (const auto& e : events)
        out.push_back(e.kind);
    return out;
}
} // namespace

// ---- Gestures ----

TEST_F(Panels, AKnobDragOpensAndClosesOneGestureAroundItsValues)
{
    window.tick();
    hostHeard();
    // LoFreqTn on the Tern EQ row, reached by its parameter index.
    auto& knob = *window.main().getEQTern().findKnob(LoFreqTn);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // Fixed to vertical drag so the 20-pixel upward move raises the value whatever the rotary
    // preference is.
    knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    knob.mouseDown(widgetTest::mouseEvent(knob, juce::ModifierKeys::leftButtonModifier, juce::Time::getCurrentTime(), centre));
    knob.mouseDrag(widgetTest::mouseEvent(knob, juce::ModifierKeys::leftButtonModifier, juce::Time::getCurrentTime(),
                                          centre.translated(0.0f, -20.0f)));
    knob.mouseUp(widgetTest::mouseEvent(knob, {}, juce::Time::getCurrentTime(), centre.translated(0.0f, -20.0f)));

    const auto events = hostHeard();
    // A drag yields at least a begin, one value and an end.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), began(LoFreqTn));
    EXPECT_EQ(events.back(), ended(LoFreqTn));
    // Every event between the first and last is a value change, with no nested begin or end.
    for (size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i].kind, HostEvent::value) << events[i];
    // The parameter ends at the knob's own value, and above zero, so the drag really moved it.
    EXPECT_FLOAT_EQ(value(LoFreqTn), float(knob.getValue()));
    EXPECT_GT(value(LoFreqTn), 0.0f);
}

TEST_F(Panels, AnArrowKeyOnAKnobIsOneGestureOfOneValue)
{
    window.tick();
    hostHeard();
    auto& knob = *window.main().getDyn().findKnob(CompThres);
    const double before = knob.getValue(); // the parameter's value on the knob's step grid
    knob.incrementValue(float(2 * knob.getInterval()));
    const auto events = hostHeard();
    EXPECT_EQ(kinds(events), (std::vector<HostEvent::Kind> { HostEvent::begin, HostEvent::value, HostEvent::end }))
        << ::testing::PrintToString(events);
    EXPECT_NEAR(value(CompThres) - before, 2.0 / 255.0, 1e-4);
}

TEST_F(Panels, AButtonClickTogglesItsParameterInsideAGesture)
{
    window.tick();
    hostHeard();
    auto& button = *window.main().getAutom().findButton(Insert2);
    ASSERT_EQ(value(Insert2), 0.0f);
    button.triggerClick();
    // The click's value reaches the state through the message loop, so messages are pumped for up
    // to 2000 ms until it lands.
    consoleTest::pumpMessagesUntil([&] { return value(Insert2) > 0.0f; }, 2000);
    EXPECT_EQ(value(Insert2), 1.0f);
    EXPECT_EQ(hostHeard(), (std::vector<HostEvent> { began(Insert2), changed(Insert2, 1.0f), ended(Insert2) }));
    // The button is lit by the tick reading the parameter, not by the click itself.
    window.tick();
    EXPECT_TRUE(button.getToggleState()) << "lit by the tick, from the parameter";
}

TEST_F(Panels, ClosingTheWindowInTheMiddleOfADragEndsTheGesture)
{
    window.tick();
    hostHeard();
    auto& fader = *window.main().getFader().findKnob(ChFader);
    // Opens the gesture as a drag start would, then moves the fader synchronously so a value event
    // exists before the close.
    window.main().getFader().sliderDragStarted(&fader);
    fader.setValue(0.25, juce::sendNotificationSync);
    // Closing with the drag still open must still send the end, giving begin, value, end.
    window.close();
    EXPECT_EQ(kinds(hostHeard()), (std::vector<HostEvent::Kind> { HostEvent::begin, HostEvent::value, HostEvent::end }));
}

TEST_F(Panels, AClickThatMovesNothingLeavesTheHostNoGesture)
{
    window.tick();
    hostHeard();
    auto& fader = *window.main().getFader().findKnob(ChFader);
    // A point on the fader track 10 pixels above the bottom, centred; pressing and releasing there
    // without moving must send nothing.
    const auto onTrack = juce::Point<float>(float(fader.getWidth() / 2), float(fader.getHeight() - 10));
    fader.mouseDown(widgetTest::mouseEvent(fader, juce::ModifierKeys::leftButtonModifier, juce::Time::getCurrentTime(), onTrack));
    fader.mouseUp(widgetTest::mouseEvent(fader, {}, juce::Time::getCurrentTime(), onTrack));
    EXPECT_EQ(hostHeard(), std::vector<HostEvent> {});
}

TEST_F(Panels, ACircularKnobFollowsADragButNotAClickAndADoubleClickGivesTheExactDefault)
{
    auto* prefs = state().comms->getGlobalData();
    // The rotary preference is saved here and put back at the end so later tests see the original
    // style.
    const bool rotary = prefs->rotaryControls;
    prefs->rotaryControls = true;
    // A full refresh applies the preference, turning the knob circular before the style is
    // checked.
    window.main().getDyn().forceFullRefresh();
    window.tick();
    auto& knob = *window.main().getDyn().findKnob(CompThres);
    ASSERT_EQ(knob.getSliderStyle(), juce::Slider::Rotary);
    // 0.8 lies well to the right of nine o'clock, so a lone click there that moved the knob would
    // show clearly.
    state().getControl(CompThres)->setValue(0.8f);
    window.tick();
    hostHeard();

    // Nine o'clock on the knob: a click there alone (the first click of a double-click) moves nothing.
    const juce::Point<float> nineOClock(2.0f, float(knob.getHeight() / 2));
    knob.mouseDown(widgetTest::mouseEvent(knob, juce::ModifierKeys::leftButtonModifier, juce::Time::getCurrentTime(), nineOClock));
    knob.mouseUp(widgetTest::mouseEvent(knob, {}, juce::Time::getCurrentTime(), nineOClock));
    EXPECT_FLOAT_EQ(value(CompThres), 0.8f);
    EXPECT_EQ(hostHeard(), std::vector<HostEvent> {});

    // Dragged, it follows the pointer round to nine o'clock.
    knob.mouseDown(widgetTest::mouseEvent(knob, juce::ModifierKeys::leftButtonModifier, juce::Time::getCurrentTime(), nineOClock));
    knob.mouseDrag(widgetTest::mouseEvent(knob, juce::ModifierKeys::leftButtonModifier, juce::Time::getCurrentTime(),
                                          nineOClock.translated(0.0f, -1.0f)));
    knob.mouseUp(widgetTest::mouseEvent(knob, {}, juce::Time::getCurrentTime(), nineOClock.translated(0.0f, -1.0f)));
    // Following the pointer to nine o'clock brings the value below 0.5.
    EXPECT_LT(value(CompThres), 0.5f);
    hostHeard();

    const float defaultValue = state().getControl(CompThres)->getDefaultValue();
    // A double-click sets the stored default exactly, even if it lies between the knob's steps,
    // inside one gesture.
    knob.mouseDoubleClick(widgetTest::mouseEvent(knob, {}, juce::Time::getCurrentTime(), nineOClock));
    EXPECT_EQ(value(CompThres), defaultValue) << "the default itself, not the knob's step next to it";
    EXPECT_EQ(hostHeard(), (std::vector<HostEvent> { began(CompThres), changed(CompThres, defaultValue), ended(CompThres) }));
    prefs->rotaryControls = rotary;
}

TEST_F(Panels, WithoutAChannelTheStripShowsTheChannelFaderEvenWhenLeftSwapped)
{
    auto& strip = window.main().getFader();
    state().faderSwap = true;
    window.tick();
    EXPECT_TRUE(strip.findKnob(MnFader)->isVisible());
    // The console lock is released and the channel set to none, then panels are rebuilt and ticked
    // so the strip shows its no-channel layout.
    state().comms->lockChannel(testChannel, 1, false, false);
    state().setNewChannel(ZCP::noChannel, -1);
    window.main().updatePanels(true);
    window.tick();
    EXPECT_TRUE(strip.findKnob(ChFader)->isVisible()) << "no swap button is shown to undo the swap";
    EXPECT_FALSE(strip.findKnob(MnFader)->isVisible());
    EXPECT_TRUE(strip.getNameDisplay(0).isVisible());
    EXPECT_TRUE(strip.findButton(ChCut)->isVisible());
    // Swap and channel are restored, and the lock must be taken again for later tests.
    state().faderSwap = false;
    EXPECT_TRUE(state().comms->lockChannel(testChannel, 1, true, false));
    state().setNewChannel(testChannel, 1);
}

// ---- The dynamics link and side-chain buttons ----

struct ThreeStateCase
{
    // Parameter index, DynLink or DynSC.
    int control;
    // Choice index set before the click: 0, 1 or 2.
    int startChoice;
    const char* button; // "table" (Local / Key) or "extra" (Global Link / Side Chain EQ)
    // Choice index expected after the click.
    int expectedChoice;
};

TEST_F(Panels, TheLinkAndSideChainButtonsFollowTheThreeStateRules)
{
    // Rules traced by the cases: the table button goes 0 to 1, 1 to 0 and 2 to 1; the extra button
    // goes 0 to 2, 2 to 0 and 1 to 2. So each button turns its own state off and otherwise turns
    // it on.
    const ThreeStateCase cases[] = {
        { DynLink, 0, "table", 1 }, { DynLink, 1, "table", 0 }, { DynLink, 2, "table", 1 },
        { DynLink, 0, "extra", 2 }, { DynLink, 2, "extra", 0 }, { DynLink, 1, "extra", 2 },
        { DynSC, 0, "table", 1 },   { DynSC, 1, "table", 0 },   { DynSC, 2, "table", 1 },
        { DynSC, 0, "extra", 2 },   { DynSC, 2, "extra", 0 },   { DynSC, 1, "extra", 2 },
    };
    auto& dyn = window.main().getDyn();
    for (const auto& c : cases)
    {
        // The control's row in the definitions table turns choice indices into parameter values
        // and back.
        const auto& row = zemDefs::zemControlsData()[size_t(c.control)];
        // The start choice is written as the matching float on the parameter, not through the
        // button.
        state().parameters[size_t(c.control)]->setValue(row.getChoiceFloat(c.startChoice));
        juce::Button* button = std::string(c.button) == "table"
                                   ? static_cast<juce::Button*>(dyn.findButton(c.control))
                                   : (c.control == DynLink ? &dyn.getGlobalLinkButton() : &dyn.getSideChainEQButton());
        // Calls the panel's click handler directly, as a real click on that button would.
        dyn.buttonClicked(button);
        EXPECT_EQ(row.getChoiceIndex(value(c.control)), c.expectedChoice)
            << row.name << " from " << c.startChoice << " by the " << c.button << " button";

        window.tick();
        auto* table = dyn.findButton(c.control);
        auto& extra = c.control == DynLink ? dyn.getGlobalLinkButton() : dyn.getSideChainEQButton();
        // After a tick the table button is lit only for choice 1 and the extra button only for
        // choice 2.
        EXPECT_EQ(table->getToggleState(), c.expectedChoice == 1);
        EXPECT_EQ(extra.getToggleState(), c.expectedChoice == 2);
    }
    // Drops the host events the twelve clicks produced.
    hostHeard();
}

TEST_F(Panels, TheShelfButtonsAreLitWhenTheirParameterIsZero)
{
    auto& shelf = *window.main().getEQTern().findButton(LoPkTn);
    // A value of 0 lights the shelf button and 1 turns it off, so the lit state is the inverse of
    // the value.
    state().parameters[size_t(LoPkTn)]->setValue(0.0f);
    window.tick();
    EXPECT_TRUE(shelf.getToggleState());
    state().parameters[size_t(LoPkTn)]->setValue(1.0f);
    window.tick();
    EXPECT_FALSE(shelf.getToggleState());
}

// ---- Refresh ----

TEST_F(Panels, AKnobRedrawsForAMoveOfOneStepButNotForLess)
{
    auto& knob = *window.main().getEQTern().findKnob(M1LevelTn);
    // On a 1/255 grid, 100.6/255 is under one step from 100/255, so the cached image must stay,
    // while 101/255 is a full step and forces a redraw.
    state().parameters[size_t(M1LevelTn)]->setValue(100.0f / 255.0f);
    window.tick();
    const juce::Image drawn = knob.getCachedImage();

    state().parameters[size_t(M1LevelTn)]->setValue(100.6f / 255.0f);
    window.tick();
    EXPECT_TRUE(knob.getCachedImage() == drawn) << "less than one step: no redraw";

    state().parameters[size_t(M1LevelTn)]->setValue(101.0f / 255.0f);
    window.tick();
    EXPECT_FALSE(knob.getCachedImage() == drawn) << "one step: redrawn";
    // The knob value itself follows to within 1e-6 of the new step.
    EXPECT_NEAR(knob.getValue(), 101.0 / 255.0, 1e-6);
}

TEST_F(Panels, AConsoleMoveShowsOnTheNextTickWithTheValuePopup)
{
    // A hold-off of zero lets the popup appear on the very next tick after the console move.
    state().setPopupHoldOffTime(0);
    // A console parameter block for this channel sets HiFreqTn to 0.25, as if the console sent it.
    state().processConsoleData(consoleTest::parameterBlock(testChannel, HiFreqTn, 0.25f));
    auto& knob = *window.main().getEQTern().findKnob(HiFreqTn);
    window.tick();
    // Allowed error is one 1/255 step, for the grid the value passes through.
    EXPECT_NEAR(knob.getValue(), 0.25, 1.0 / 255.0);
    EXPECT_TRUE(knob.isValuePopupShowing());
    hostHeard();
}

TEST_F(Panels, DimmingFollowsTheFocusFlagAndTheConsoleFocusGroup)
{
    // KnobTern exposes isDimmed(), so the knobs are cast to it and must not be null.
    auto* compressorKnob = dynamic_cast<KnobTern*>(window.main().getDyn().findKnob(CompRatio));
    auto* eqKnob = dynamic_cast<KnobTern*>(window.main().getEQTern().findKnob(HPFFreqTn));
    ASSERT_NE(compressorKnob, nullptr);
    ASSERT_NE(eqKnob, nullptr);

    // The console focus group is the compressor, but the focus flag is off, so nothing dims yet.
    state().focus = ZCP::focusCompressor;
    state().pluginFocus = false;
    window.tick();
    EXPECT_FALSE(compressorKnob->isDimmed());
    EXPECT_FALSE(eqKnob->isDimmed()) << "without the focus flag nothing is dimmed";

    state().pluginFocus = true;
    window.tick();
    // With the flag on, the knob's dimming must agree with the state's own isParamDimmed for the
    // same control.
    EXPECT_EQ(compressorKnob->isDimmed(), state().isParamDimmed(CompRatio));
    EXPECT_FALSE(compressorKnob->isDimmed()) << "the compressor's encoders reach its ratio";
    EXPECT_TRUE(eqKnob->isDimmed());

    // A click on a row's background clears the flag; the next tick undims.
    window.main().mouseDown(widgetTest::mouseEvent(window.main().getEQTern(), {}));
    // The flag is cleared at once by the click, while undimming waits for the tick.
    EXPECT_FALSE(state().pluginFocus.load());
    window.tick();
    EXPECT_FALSE(eqKnob->isDimmed());
}

// ---- Fader swap, channel number ----

TEST_F(Panels, WithoutAConsoleFaderSwapMovesBothFadersOnBothScreensAtOnce)
{
    auto& autom = window.main().getAutom();
    auto& strip = window.main().getFader();
    window.tick();
    // Without swap the automation panel shows the main fader and cut, while the strip shows the
    // channel fader and first name.
    EXPECT_TRUE(autom.findKnob(MnFader)->isVisible());
    EXPECT_FALSE(autom.findKnob(ChFader)->isVisible());
    EXPECT_TRUE(autom.findButton(MnCut)->isVisible());
    EXPECT_FALSE(autom.findButton(ChCut)->isVisible());
    EXPECT_TRUE(strip.findKnob(ChFader)->isVisible());
    EXPECT_FALSE(strip.findKnob(MnFader)->isVisible());
    EXPECT_TRUE(strip.getNameDisplay(0).isVisible());
    EXPECT_FALSE(strip.getNameDisplay(1).isVisible());

    // The swap click sets faderSwap at once; both panels change their visible widgets only on the
    // next tick.
    autom.buttonClicked(&autom.getSwapButton());
    EXPECT_TRUE(state().faderSwap.load());
    window.tick();
    EXPECT_TRUE(autom.findKnob(ChFader)->isVisible());
    EXPECT_FALSE(autom.findKnob(MnFader)->isVisible());
    EXPECT_TRUE(autom.findButton(ChCut)->isVisible());
    EXPECT_FALSE(autom.findButton(MnCut)->isVisible());
    EXPECT_TRUE(autom.getSwapButton().getToggleState());
    EXPECT_TRUE(strip.findKnob(MnFader)->isVisible());
    EXPECT_FALSE(strip.findKnob(ChFader)->isVisible());
    EXPECT_TRUE(strip.findButton(MnCut)->isVisible());
    EXPECT_FALSE(strip.findButton(ChCut)->isVisible());
    EXPECT_TRUE(strip.getNameDisplay(1).isVisible());
    EXPECT_FALSE(strip.getNameDisplay(0).isVisible());
}

TEST_F(Panels, TheChannelNumberShowsTheOneBasedChannel)
{
    // Each case gives a zero-based channel and the two digits of its one-based number, for example
    // channel 41 shows 4 and 2 and channel 9 shows 1 and 0.
    const struct
    {
        int channel, tens, units;
    } cases[] = { { 9, 1, 0 }, { 0, 0, 1 }, { 41, 4, 2 }, { ZCP::noChannel, 0, 0 } };
    auto& autom = window.main().getAutom();
    for (const auto& c : cases)
    {
        state().channel = c.channel;
        // refreshNow redraws the panel without waiting for a tick.
        autom.refreshNow();
        EXPECT_EQ(autom.getDigit(0).getDigit(), c.tens) << "channel " << c.channel;
        EXPECT_EQ(autom.getDigit(1).getDigit(), c.units) << "channel " << c.channel;
        EXPECT_FALSE(autom.getDigit(0).isGreen()) << "red without a console";
        EXPECT_EQ(autom.getDigit(0).getTitle(),
                  c.channel < 0 ? juce::String("No channel") : "Channel " + juce::String(c.channel + 1));
    }
    // Restores the channel for later tests.
    state().channel = testChannel;
}

// ---- Names ----

TEST_F(Panels, AFaderNameTakesFourCharactersEscapeRestoresReturnStores)
{
    auto& strip = window.main().getFader();
    window.tick();
    EXPECT_EQ(strip.getNameDisplay(0).getText(), "Ch 7");

    // The event comes from the name display, so the strip opens the editor over it.
    strip.mouseDown(widgetTest::mouseEvent(strip.getNameDisplay(0), juce::ModifierKeys::leftButtonModifier));
    auto& editor = strip.getNameEditor(0);
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.getPosition(), strip.getNameDisplay(0).getPosition());
    EXPECT_EQ(editor.getText(), "Ch 7");

    // Clearing without notifying changes only the text and does not store a name.
    editor.setText({}, false);
    // Five characters typed at once leave four.
    editor.insertTextAtCaret("VOCAL");
    EXPECT_EQ(editor.getText(), "VOCA") << "a fifth character is refused";

    // The editor tells its listeners of keys and focus through the message loop.
    editor.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    consoleTest::pumpMessagesUntil([&] { return !editor.isVisible(); }, 2000);
    EXPECT_FALSE(editor.isVisible()) << "Escape leaves the editor";
    EXPECT_EQ(state().getChannelName(ChFader), "Ch 7") << "and keeps the stored name";

    strip.mouseDown(widgetTest::mouseEvent(strip.getNameDisplay(0), juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE(editor.isVisible());
    editor.setText({}, false);
    // Return on an empty editor closes it but keeps "Ch 7".
    editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    consoleTest::pumpMessagesUntil([&] { return !editor.isVisible(); }, 2000);
    EXPECT_EQ(state().getChannelName(ChFader), "Ch 7") << "an empty name keeps the stored one";

    // Opens the editor directly, without a click.
    strip.startRenaming(0);
    editor.setText("Kick", false);
    editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    consoleTest::pumpMessagesUntil([&] { return !editor.isVisible(); }, 2000);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(state().getChannelName(ChFader), "Kick");
    // The display shows the new name only after the tick.
    window.tick();
    EXPECT_EQ(strip.getNameDisplay(0).getText(), "Kick");
}

TEST_F(Panels, ANameEditOutlivesTheWindowLosingTheKeyboardAndEndsOnReturn)
{
    auto& strip = window.main().getFader();
    strip.startRenaming(0);
    auto& editor = strip.getNameEditor(0);
    editor.setText("Bass", false);
    // The whole window lost the keyboard (nothing of it has it): back in the window, the edit goes on.
    editor.focusLost(juce::Component::focusChangedDirectly);
    // Pumps messages for 50 ms so any asynchronous close would have time to run before the check.
    consoleTest::pumpMessagesFor(50);
    EXPECT_TRUE(editor.isVisible());
    editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    consoleTest::pumpMessagesUntil([&] { return !editor.isVisible(); }, 2000);
    EXPECT_EQ(state().getChannelName(ChFader), "Bass");
}

TEST_F(Panels, OpeningASecondNameEditorEndsTheFirstEdit)
{
    auto& strip = window.main().getFader();
    strip.startRenaming(0);
    strip.getNameEditor(0).setText("Keys", false);
    // Opening the second editor closes the first and stores its text "Keys", leaving editor 1 as
    // the open one.
    strip.startRenaming(1);
    EXPECT_FALSE(strip.getNameEditor(0).isVisible());
    EXPECT_TRUE(strip.getNameEditor(1).isVisible());
    EXPECT_EQ(strip.getNameEditors().openEditor(), 1);
    EXPECT_EQ(state().getChannelName(ChFader), "Keys");
}

TEST_F(Panels, AClickOnANameDisplayOfTheOtherWidgetsOpensNoEditor)
{
    auto& strip = window.main().getFader();
    // The event's component is the fader knob, not a name display, so no editor opens.
    strip.mouseDown(widgetTest::mouseEvent(*strip.findKnob(ChFader), juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE(strip.getNameEditor(0).isVisible());
    EXPECT_FALSE(strip.getNameEditor(1).isVisible());
}

// ---- The main screen ----

TEST_F(Panels, CtrlClickOnTheTernRowWithoutAConsoleSwitchesToTheKestRowAndBack)
{
    auto& main = window.main();
    ASSERT_TRUE(main.getEQTern().isVisible());
    // A click on a knob is not a click on its row.
    main.mouseDown(widgetTest::mouseEvent(*main.getEQTern().findKnob(LoFreqTn), juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE(main.getEQTern().isVisible());

    main.mouseDown(widgetTest::mouseEvent(main.getEQTern(), juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE(main.getEQKest().isVisible());
    EXPECT_FALSE(main.getEQTern().isVisible());
    // The switch is recorded as Kest panel presence in the shared comms object, which TearDown
    // clears.
    EXPECT_TRUE(state().comms->getPanelPresent(testChannel, ZCP::panelEQKest));

    main.mouseDown(widgetTest::mouseEvent(main.getEQKest(), juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE(main.getEQTern().isVisible());
    EXPECT_FALSE(main.getEQKest().isVisible());
}

TEST_F(Panels, TheHostLearnsTheParameterOfVisibleControlsOnly)
{
    auto& editor = *window.editor;
    auto& main = window.main();
    // Each visible panel reports the parameter index of its control.
    EXPECT_EQ(editor.getControlParameterIndex(*main.getEQTern().findKnob(HiLevelTn)), HiLevelTn);
    EXPECT_EQ(editor.getControlParameterIndex(*main.getDyn().findButton(GateExp)), GateExp);
    EXPECT_EQ(editor.getControlParameterIndex(*main.getAutom().findButton(Aux56)), Aux56);
    EXPECT_EQ(editor.getControlParameterIndex(*main.getFader().findKnob(ChFader)), ChFader);
    // Hidden row, master panel, panel and an unbound button all give -1.
    EXPECT_EQ(editor.getControlParameterIndex(*main.getEQKest().findKnob(LoLevelKest)), -1) << "hidden EQ row";
    EXPECT_EQ(editor.getControlParameterIndex(*main.getMasterFaders().findKnob(MasterFader2)), -1) << "master panel";
    EXPECT_EQ(editor.getControlParameterIndex(main.getDyn()), -1) << "a panel itself";
    EXPECT_EQ(editor.getControlParameterIndex(main.getDyn().getGlobalLinkButton()), -1) << "a button of no control";
}

TEST_F(Panels, KeysPassOnToTheHost)
{
    // Returning false leaves the keys unconsumed, so the host sees space and Ctrl+R.
    EXPECT_FALSE(window.main().keyPressed(juce::KeyPress(' '), &window.main()));
    EXPECT_FALSE(window.main().keyPressed(juce::KeyPress('r', juce::ModifierKeys::ctrlModifier, 0), &window.main()));
}

TEST_F(Panels, TheRingOfAConcentricKnobTakesClicksAroundItsCap)
{
    auto& kest = window.main().getEQKest();
    // The Kest row is shown so hit tests and getComponentAt run on a visible row.
    kest.setVisible(true);
    auto& cap = *kest.findKnob(M1LevelKest);
    auto& ring = *kest.findKnob(M1FreqKest);
    // Same local points on both knobs: the centre (42,42) hits the cap, while (74,42) and (42,6)
    // miss it and the ring takes (74,42).
    EXPECT_TRUE(cap.hitTest(42, 42));
    EXPECT_FALSE(cap.hitTest(74, 42)) << "the ring's right side";
    EXPECT_FALSE(cap.hitTest(42, 6)) << "the ring's top";
    EXPECT_TRUE(ring.hitTest(74, 42));
    // At the ring's centre the row returns the cap, so the cap sits above the ring there.
    EXPECT_EQ(kest.getComponentAt(ring.getBounds().getCentre()), &cap);
}

TEST_F(Panels, AKestFrequencyRingShowsItsPositionAndFollowsAStraightDrag)
{
    struct RingCase
    {
        int control;
        // Degrees the ring turns across its positions, used to scale drag sensitivity.
        int arcDegrees;
    };
    const RingCase cases[] = { { LoFreqKest, 120 }, { M1FreqKest, 180 }, { HiFreqKest, 90 } };
    auto& main = window.main();
    // Ctrl-click on the Tern row switches to Kest, since no console is attached.
    main.mouseDown(widgetTest::mouseEvent(main.getEQTern(), juce::ModifierKeys::ctrlModifier));
    ASSERT_TRUE(main.getEQKest().isVisible());
    auto& kest = main.getEQKest();
    for (const auto& c : cases)
    {
        // Labels failures with the control index.
        SCOPED_TRACE(c.control);
        auto& ring = *kest.findKnob(c.control);
        state().getControl(c.control)->setValue(0.0f);
        window.tick();
        const auto off = widgetTest::render(ring);
        state().getControl(c.control)->setValue(1.0f);
        window.tick();
        const auto top = widgetTest::render(ring);
        // Off and fully up must differ in over 200 pixels, so the ring shows its position.
        EXPECT_GT(differingPixels(off, top), 200) << "Off and the top position look alike";
        if (c.control == LoFreqKest)
        {
            writeScreenshot(off, "kest-ring-off");
            writeScreenshot(top, "kest-ring-220Hz");
        }

        // Dragged straight whatever the knob preference, as many pixels per degree of turn
        // as a full knob's 250 pixels for 300 degrees.
        EXPECT_EQ(ring.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        // For example 120 degrees gives round(250 × 120 / 300) = 100 pixels, 180 gives 150 and 90
        // gives 75.
        EXPECT_EQ(ring.getMouseDragSensitivity(), juce::roundToInt(250.0 * c.arcDegrees / 300.0));
        state().getControl(c.control)->setValue(0.0f);
        window.tick();
        hostHeard();
        // Six pixels below the top edge, centred, a point on the ring rather than on a cap.
        const auto start = juce::Point<float>(float(ring.getWidth() / 2), 6.0f);
        // Steps minus one is the number of intervals between positions; oneStep is the pixel span
        // of one interval.
        const int steps = int(zemDefs::zemControlsData()[size_t(c.control)].getNumberOfSteps()) - 1;
        const float oneStep = float(ring.getMouseDragSensitivity()) / float(steps);
        ring.mouseDown(widgetTest::mouseEvent(ring, juce::ModifierKeys::leftButtonModifier, juce::Time::getCurrentTime(), start));
        ring.mouseDrag(widgetTest::mouseEvent(ring, juce::ModifierKeys::leftButtonModifier, juce::Time::getCurrentTime(),
                                              start.translated(0.0f, -oneStep * 1.2f)));
        // A drag of 1.2 intervals up lands on exactly one position, 1/steps, not between
        // positions.
        ring.mouseUp(widgetTest::mouseEvent(ring, {}, juce::Time::getCurrentTime(), start.translated(0.0f, -oneStep * 1.2f)));
        EXPECT_FLOAT_EQ(value(c.control), 1.0f / float(steps)) << "one position up";
    }
}

// ---- With a console ----

TEST_F(Panels, WithAConsoleAClickSendsEditorClickTheMetersShowTheConsoleAndCtrlClickChangesNoEQ)
{
    auto& comms = *state().comms;
    // Starts the comms listening so ConsoleSim can connect to its port within 5000 ms.
    comms.run();
    ConsoleSim console;
    ASSERT_TRUE(console.connect(comms.getListeningPort(), 5000));
    ASSERT_TRUE(consoleTest::pumpMessagesUntil([&] { return comms.consoleAttached(); }, 5000));
    // Panels are rebuilt for the attached console, and traffic so far is dropped so exactly one
    // editor-click block can be counted.
    window.main().updatePanels(true);
    console.clearReceived();

    auto& main = window.main();
    // Whichever EQ row is visible is clicked, because the console's report decides which one
    // shows.
    auto& eqRow = main.getEQKest().isVisible() ? static_cast<ScreenBase&>(main.getEQKest())
                                               : static_cast<ScreenBase&>(main.getEQTern());
    const bool kestBefore = main.getEQKest().isVisible();
    main.mouseDown(widgetTest::mouseEvent(eqRow, juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(main.getEQKest().isVisible(), kestBefore) << "the console's report decides the EQ";
    const auto isEditorClick = [](const CommsBlock& block) {
        return block.getTag() == ZCP::zemCommandTag && ZCP::commandCode(block) == ZCP::editorClick;
    };
    EXPECT_TRUE(consoleTest::pumpMessagesUntil([&] { return console.countReceived(isEditorClick) == 1; }, 3000));

    // Meter positions come from the state fields when refreshNow runs on the visible dynamics
    // panel.
    state().dynMeter1 = 4;
    state().dynMeter2 = 2;
    main.getDyn().setVisible(true);
    main.getDyn().refreshNow();
    EXPECT_EQ(main.getDyn().getLeftMeter().getPos(), 4);
    EXPECT_EQ(main.getDyn().getRightMeter().getPos(), 2);

    // Disconnects and waits for the comms to notice, so later tests start without a console.
    console.disconnect();
    consoleTest::pumpMessagesUntil([&] { return !comms.consoleAttached(); }, 5000);
}

TEST_F(Panels, EachKestRingSweepsOnlyTheArcOfItsPositions)
{
    auto& kest = window.main().getEQKest();
    // For each knob index, the ring's start and end angles must match its entry in KnobArcs, in
    // degrees, to within 0.001.
    for (size_t i = 0; i < ScreenEQKest_NS::KnobToParam.size(); ++i)
    {
        const auto rotary = kest.getKnob(int(i))->getRotaryParameters();
        EXPECT_NEAR(juce::radiansToDegrees(rotary.startAngleRadians), ScreenEQKest_NS::KnobArcs[i].first, 1e-3);
        EXPECT_NEAR(juce::radiansToDegrees(rotary.endAngleRadians), ScreenEQKest_NS::KnobArcs[i].second, 1e-3);
    }
}
