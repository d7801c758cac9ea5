// The window as a user sees it: its size, which panels show for each kind of
// instance and console report, every widget where its panel's table puts it, and
// screenshots of the main states written as PNGs for a person to look at.
#include "EditorTestSupport.h"

#include "ConsoleSim.h"
#include "TextValues.h"
#include "ZemlarkPluginCommsHelper.h"
#include "ZemDefsDisplay.h"

#include <gtest/gtest.h>

using namespace editorTest;

namespace
{
// Channel shared by most tests here; TearDown clears the panel reports for this channel only, so a
// test that reports panels on another channel would leave them set for later tests.
constexpr int testChannel = 4;

// Console moves and panel choices that make the screenshots show something.
void setSomeValues(ZCLocalProcessorData& state)
{
    // Pairs of control index and normalised value; each index is cast to size_t and used directly
    // as a slot in state.parameters, so the order of entries does not matter.
    const std::pair<int, float> values[] = {
        { HPFFreqTn, 0.2f },  { LoFreqTn, 0.35f }, { LoLevelTn, 0.7f }, { M1FreqTn, 0.55f }, { M1LevelTn, 0.3f },
        { M2FreqTn, 0.8f },   { HiFreqTn, 0.6f },  { HiLevelTn, 0.65f }, { HPFTn, 1.0f },    { HiPkTn, 1.0f },
        { CompRatio, 0.4f },  { CompThres, 0.3f }, { CompRel, 0.6f },   { GateRange, 0.5f }, { GateThres, 0.2f },
        { GateRel, 0.75f },   { CompFast, 1.0f },  { DynLink, 0.5f },   { ChFader, 0.75f },  { MnFader, 0.5f },
        { Insert1, 1.0f },    { EqIn, 1.0f },      { DynIn, 1.0f },     { Aux2, 1.0f },      { AutoCtrl, 1.0f },
        { LoFreqKest, 0.5f }, { LoLevelKest, 0.6f }, { M1FreqKest, 0.5f }, { M1LevelKest, 0.35f },
        { HiFreqKest, 0.67f }, { HiLevelKest, 0.5f }, { HiQ, 1.0f },
    };
    // Each parameter gets its value at once through setValue.
    for (const auto& [control, value] : values)
        state.parameters[size_t(control)]->setValue(value);
}

// The eight master columns sit five parameters apart, so MasterFader1 + 5 * j is column j's fader
// and the same offset reaches its cut and aux A switch; e.g. j = 3 gives fader 0.3 + 0.21 = 0.51,
// cut on (3 % 3 == 0) and aux A off (3 is odd).
void setMasterValues(ZCLocalProcessorData& state)
{
    for (int j = 0; j < 8; ++j)
    {
        // Fader levels rise by 0.07 per column, from 0.3 at j = 0 to 0.79 at j = 7, so each column
        // looks different in the screenshot.
        state.parameters[size_t(MasterFader1 + 5 * j)]->setValue(0.3f + 0.07f * float(j));
        // Cuts go on for columns 0, 3 and 6.
        if (j % 3 == 0)
            state.parameters[size_t(MasterCut1 + 5 * j)]->setValue(1.0f);
        // Aux A goes on for columns 0, 2, 4 and 6.
        if (j % 2 == 0)
            state.parameters[size_t(MasterAuxA1 + 5 * j)]->setValue(1.0f);
    }
    // The LR fader and the single master controls are set one by one; the three reverb sends get
    // distinct levels 0.25, 0.5 and 0.75.
    state.parameters[size_t(MasterFaderLR)]->setValue(0.8f);
    state.parameters[size_t(MasterRev1)]->setValue(0.25f);
    state.parameters[size_t(MasterRev2)]->setValue(0.5f);
    state.parameters[size_t(MasterRev3)]->setValue(0.75f);
    state.parameters[size_t(MasterRevOn2)]->setValue(1.0f);
    state.parameters[size_t(MasterAux3)]->setValue(1.0f);
    state.parameters[size_t(MasterIMR)]->setValue(1.0f);
}

// One flag per panel; tests fill it by position in braces, so the field order must stay the same
// as in those initialisers.
struct PanelsShown
{
    bool eqTern, eqKest, dyn, autom, fader, masterEvents, masterFaders;
};

// Uses EXPECT rather than ASSERT so every wrong panel is reported in one run, each tagged with its
// name.
void expectPanels(OpenWindow& window, PanelsShown expected)
{
    auto& main = window.main();
    EXPECT_EQ(main.getEQTern().isVisible(), expected.eqTern) << "Tern EQ row";
    EXPECT_EQ(main.getEQKest().isVisible(), expected.eqKest) << "Kest EQ row";
    EXPECT_EQ(main.getDyn().isVisible(), expected.dyn) << "dynamics row";
    EXPECT_EQ(main.getAutom().isVisible(), expected.autom) << "automation row";
    EXPECT_EQ(main.getFader().isVisible(), expected.fader) << "fader strip";
    EXPECT_EQ(main.getMasterEvents().isVisible(), expected.masterEvents) << "master events panel";
    EXPECT_EQ(main.getMasterFaders().isVisible(), expected.masterFaders) << "master faders panel";
}

class Window : public ::testing::Test
{
protected:
    // The SharedResourcePointer reaches the same CommsManagerInterface the instances use, and all
    // three channel panel flags are reset to absent for testChannel.
    void TearDown() override
    {
        // Panel reports made here must not leak into the next test's channel.
        juce::SharedResourcePointer<CommsManagerInterface> comms;
        for (auto panel : { ZCP::panelDynamics, ZCP::panelEQKest, ZCP::panelEQTern })
            comms->setPanelPresent(testChannel, panel, false);
    }
};
} // namespace

// ---- Which panels show ----

TEST_F(Window, ANewChannelInstanceWithoutConsoleShowsTheTernEQAndDynamicsRows)
{
    // A fresh instance on channel 4, with no console attached, and its editor.
    OpenWindow window(testChannel);
    EXPECT_EQ(window.editor->getWidth(), 788);
    EXPECT_EQ(window.editor->getHeight(), 363);
    EXPECT_EQ(window.main().getBounds(), zemDefs::channelRect);
    // Order of flags: Tern EQ, Kest EQ, dynamics, automation, fader, master events, master faders.
    expectPanels(window, { true, false, true, true, true, false, false });

    setSomeValues(window.instance.state);
    // Tick count and expected meter position go together: changing one means changing the other.
    for (int tick = 0; tick < 35; ++tick) // the meters' sweep without a console: 3 LEDs
        window.tick();
    EXPECT_EQ(window.main().getDyn().getLeftMeter().getPos(), 3);
    writeScreenshot(window.render(), "channel_tern_no_console");
}

TEST_F(Window, AChannelWithoutAClaimShowsOnlyTheFaderStrip)
{
    // With no channel claimed, only the fader strip may show.
    OpenWindow window(ZCP::noChannel);
    expectPanels(window, { false, false, false, false, true, false, false });
    // One tick lets the widgets pick up the state before rendering.
    window.tick();
    writeScreenshot(window.render(), "channel_none_fader_strip_only");
}

TEST_F(Window, TheBlackLookPaintsTheBlackPanel)
{
    OpenWindow window(testChannel);
    setSomeValues(window.instance.state);
    window.tick();
    const auto blue = window.render();

    // The flag is changed directly on the state; showPanels and a tick follow before the second
    // render, as for the first.
    window.instance.state.black = true;
    window.main().showPanels();
    window.tick();
    const auto black = window.render();
    writeScreenshot(black, "channel_black_look");
    // The panel between the rows shows the look's colour.
    EXPECT_GT(differingPixels(blue, black), 788 * 363 / 4);
}

TEST_F(Window, AConsoleThatReportsTheKestPanelGetsTheKestRow)
{
    OpenWindow window(testChannel);
    ConsoleSim console;
    auto& comms = *window.instance.state.comms;
    // Comms must be listening before the simulated console can connect to its port.
    comms.run();
    ASSERT_TRUE(console.connect(comms.getListeningPort(), 5000));
    ZCP::DeskUsage desk;
    desk.numberOfChannels = 16;
    // All 16 channels are marked available, so channel 4 lies inside the reported desk.
    for (int c = 0; c < 16; ++c)
        desk.availableChannels.set(c, true);
    desk.setPanelPresent(testChannel, ZCP::panelEQKest, true);
    desk.setPanelPresent(testChannel, ZCP::panelDynamics, true);
    console.sendRecord(ZCP::deskUsageComms(desk));
    ASSERT_TRUE(consoleTest::pumpMessagesUntil(
        [&] { return comms.consoleAttached() && comms.getPanelPresent(testChannel, ZCP::panelEQKest); }, 5000));
    window.main().updatePanels(true);
    // The Kest row replaces the Tern row; dynamics stays because it was reported too.
    expectPanels(window, { false, true, true, true, true, false, false });

    setSomeValues(window.instance.state);
    window.tick();
    writeScreenshot(window.render(), "channel_kest_console");
    // Disconnects and waits for the detach, so no console is attached when the next test starts;
    // TearDown still clears the Kest and dynamics flags.
    console.disconnect();
    consoleTest::pumpMessagesUntil([&] { return !comms.consoleAttached(); }, 5000);
}

TEST_F(Window, AMasterInstanceShowsTheTwoMasterPanelsAt564By653)
{
    OpenWindow window(ZCP::masterChannel);
    EXPECT_EQ(window.editor->getWidth(), 564);
    EXPECT_EQ(window.editor->getHeight(), 653);
    EXPECT_TRUE(window.editor->isMaster());
    expectPanels(window, { false, false, false, false, false, true, true });
    // The channel options area of the master window: 82 × 90 at (484, 158), right where the master
    // events panel (158 tall) ends.
    EXPECT_EQ(window.main().getChannelOptionsBounds(), juce::Rectangle<int>(484, 158, 82, 90));

    setMasterValues(window.instance.state);
    window.tick();
    writeScreenshot(window.render(), "master");
}

TEST_F(Window, AtTwiceTheScaleTheWindowRendersAtTwiceThePixels)
{
    OpenWindow window(testChannel);
    setSomeValues(window.instance.state);
    window.tick();
    const auto image = window.render(2.0f);
    // 2 × 788 = 1576 by 2 × 363 = 726 pixels.
    EXPECT_EQ(image.getWidth(), 2 * 788);
    EXPECT_EQ(image.getHeight(), 2 * 363);
    writeScreenshot(image, "channel_tern_200_percent");

    // Drawn from the twin images, not stretched: the panel between the rows is the twin's
    // own pixels, and a knob's cache holds twice its pixels.
    const auto twin = zemDefs::getImage("Full_Blank_Panel_2x_png");
    ASSERT_TRUE(twin.isValid());
    // In logical pixels this is x 2, y 244, 30 wide and 4 tall, a strip just below the dynamics
    // row that ends at 241; every coordinate is doubled to address the 2x image.
    const juce::Rectangle<int> plainPanel { 2 * 2, 2 * 244, 2 * 30, 2 * 4 }; // left edge, between rows
    int differing = 0;
    for (int y = plainPanel.getY(); y < plainPanel.getBottom(); ++y)
        for (int x = plainPanel.getX(); x < plainPanel.getRight(); ++x)
            if (image.getPixelAt(x, y).getARGB() != twin.getPixelAt(x, y).getARGB())
                ++differing;
    EXPECT_EQ(differing, 0);
    auto& knob = *window.main().getEQTern().findKnob(LoFreqTn);
    EXPECT_EQ(knob.getCachedImage().getWidth(), 2 * knob.getWidth());
    // Rendering again at 1.0 must shrink the knob's cache back, so the cache follows the scale of
    // the last render.
    EXPECT_EQ(window.render(1.0f).getWidth(), 788);
    EXPECT_EQ(knob.getCachedImage().getWidth(), knob.getWidth()) << "back at 100 %";
}

TEST_F(Window, TheConsoleFocusDimsTheKnobsOutsideItsGroup)
{
    OpenWindow window(testChannel);
    setSomeValues(window.instance.state);
    window.tick();
    const auto undimmed = window.render();

    // The console reports the Tern EQ and focuses its first bands: the other knobs dim.
    auto& state = window.instance.state;
    state.comms->setPanelPresent(testChannel, ZCP::panelEQTern, true);
    // The state keeps its own copy of the desk usage; it is stored after the panel flag is set so
    // the state sees the Tern panel as present.
    state.deskUsage.store(state.comms->getDeskUsageCopy());
    state.focus = ZCP::focusEQFirstBands;
    state.pluginFocus = true;
    window.tick();
    const auto dimmed = window.render();
    writeScreenshot(dimmed, "channel_focus_eq_first_bands");
    // More than 500 pixels must change when the knobs outside the focus dim.
    EXPECT_GT(differingPixels(undimmed, dimmed), 500);
    int inFocus = 0;
    for (int control : ScreenEQTern_NS::KnobToParam)
    {
        auto* knob = dynamic_cast<KnobTern*>(window.main().getEQTern().findKnob(control));
        // Each Tern knob's dimming must agree with the state's own rule for its control.
        EXPECT_EQ(knob->isDimmed(), state.isParamDimmed(static_cast<ZemControls>(control)));
        inFocus += knob->isDimmed() ? 0 : 1;
    }
    // At least one Tern knob must stay undimmed, so the focus is not dimming the whole row.
    EXPECT_GT(inFocus, 0);
    // CompRatio lies in the dynamics row, outside the focused EQ group, so it must be dimmed.
    EXPECT_TRUE(dynamic_cast<KnobTern*>(window.main().getDyn().findKnob(CompRatio))->isDimmed());
}

// ---- Every widget where its table puts it ----

namespace
{
// Tables are parallel arrays indexed by knob number: knob i must carry controls[i] and sit at
// (xs[i], ys[i]) with the given size. Only the first N knobs are checked, and an ASSERT failure
// returns from this helper only, not from the test.
template <size_t N>
void expectKnobsAt(ScreenBase& screen, const std::array<int, N>& controls, const std::array<int, N>& xs,
                   const std::array<int, N>& ys, int w, int h)
{
    for (size_t i = 0; i < N; ++i)
    {
        auto* knob = screen.getKnob(int(i));
        ASSERT_NE(knob, nullptr) << "knob " << i;
        EXPECT_EQ(knob->getParam(), controls[i]);
        EXPECT_EQ(knob->getBounds(), juce::Rectangle<int>(xs[i], ys[i], w, h)) << "knob " << i;
    }
}

// The button count must equal N, every button is 49 × 49, and the inset is taken off both stored
// coordinates; e.g. an inset of 9 moves a stored (380, 61) to (371, 52).
template <size_t N>
void expectButtonsAt(ScreenBase& screen, const std::array<int, N>& controls, const std::array<int, N>& xs,
                     const std::array<int, N>& ys, int inset = 0)
{
    ASSERT_EQ(screen.getNumButtons(), int(N));
    for (size_t j = 0; j < N; ++j)
    {
        auto* button = screen.getButton(int(j));
        ASSERT_NE(button, nullptr) << "button " << j;
        EXPECT_EQ(button->getParam(), controls[j]);
        EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(xs[j] - inset, ys[j] - inset, 49, 49)) << "button " << j;
    }
}
} // namespace

TEST_F(Window, ThePanelsSitWhereTheMainScreenPlacesThem)
{
    OpenWindow window(testChannel);
    auto& main = window.main();
    // Tern and Kest rows share one rectangle at the top, since only one of them shows at a time.
    EXPECT_EQ(main.getEQTern().getBounds(), juce::Rectangle<int>(0, 0, 675, 121));
    EXPECT_EQ(main.getEQKest().getBounds(), juce::Rectangle<int>(0, 0, 675, 121));
    // Rows are 121 tall but start 120 apart, so neighbouring rows overlap by one pixel.
    EXPECT_EQ(main.getDyn().getBounds(), juce::Rectangle<int>(0, 120, 675, 121));
    EXPECT_EQ(main.getAutom().getBounds(), juce::Rectangle<int>(0, 240, 675, 121));
    // 675 + 113 = 788, so the fader strip fills out the channel window's width.
    EXPECT_EQ(main.getFader().getBounds(), juce::Rectangle<int>(675, 0, 113, 361));
    EXPECT_EQ(main.getMasterEvents().getBounds(), juce::Rectangle<int>(0, 0, 564, 158));
    // 158 + 495 = 653, the master window's height.
    EXPECT_EQ(main.getMasterFaders().getBounds(), juce::Rectangle<int>(0, 158, 564, 495));
    // The channel options area inside the channel window, 242 × 36 at (65, 320).
    EXPECT_EQ(main.getChannelOptionsBounds(), juce::Rectangle<int>(65, 320, 242, 36));
}

TEST_F(Window, EveryChannelWidgetSitsWhereItsTableSays)
{
    OpenWindow window(testChannel);
    auto& main = window.main();
    {
        using namespace ScreenEQTern_NS;
        // Tern and dynamics knobs are 56 pixels square; Kest and automation knobs are 84.
        expectKnobsAt(main.getEQTern(), KnobToParam, knobPosX, knobPosY, 56, 56);
        expectButtonsAt(main.getEQTern(), ButtonToParam, buttonPosX, buttonPosY);
    }
    {
        using namespace ScreenDyn_NS;
        auto& dyn = main.getDyn();
        expectKnobsAt(dyn, KnobToParam, knobPosX, knobPosY, 56, 56);
        expectButtonsAt(dyn, ButtonToParam, buttonPosX, buttonPosY);
        EXPECT_EQ(dyn.getGlobalLinkButton().getBounds(), juce::Rectangle<int>(327, 56, 49, 49));
        EXPECT_EQ(dyn.getSideChainEQButton().getBounds(), juce::Rectangle<int>(373, 56, 49, 49));
        EXPECT_EQ(dyn.getLeftMeter().getBounds(), juce::Rectangle<int>(8, 40, 15, 60));
        EXPECT_EQ(dyn.getRightMeter().getBounds(), juce::Rectangle<int>(653, 40, 15, 60));
        // The make-up knob and button exist but must stay hidden.
        EXPECT_FALSE(dyn.findKnob(CompCompMakeUp)->isVisible()) << "make-up gain stays hidden";
        EXPECT_FALSE(dyn.findButton(CompAutoMakeUp)->isVisible());
    }
    {
        using namespace ScreenEQKest_NS;
        expectKnobsAt(main.getEQKest(), KnobToParam, knobPosX, knobPosY, 84, 84);
        expectButtonsAt(main.getEQKest(), ButtonToParam, buttonPosX, buttonPosY);
    }
    {
        using namespace ScreenAutom_NS;
        auto& autom = main.getAutom();
        expectKnobsAt(autom, KnobToParam, knobPosX, knobPosY, 84, 84);
        expectButtonsAt(autom, ButtonToParam, buttonPosX, buttonPosY);
        EXPECT_EQ(autom.getSwapButton().getBounds(), juce::Rectangle<int>(475, 55, 49, 49));
        EXPECT_EQ(autom.getDigit(0).getBounds(), juce::Rectangle<int>(40, 26, 24, 41));
        EXPECT_EQ(autom.getDigit(1).getBounds(), juce::Rectangle<int>(64, 26, 24, 41));
    }
    {
        auto& strip = main.getFader();
        for (int control : { ChFader, MnFader })
            EXPECT_EQ(strip.findKnob(control)->getBounds(), juce::Rectangle<int>(16, 59, 84, 298));
        for (int control : { ChCut, MnCut })
            EXPECT_EQ(strip.findButton(control)->getBounds(), juce::Rectangle<int>(67, -4, 49, 49));
        EXPECT_EQ(strip.getNameDisplay(0).getBounds(), juce::Rectangle<int>(33, 40, 49, 19));
    }
}

TEST_F(Window, EveryMasterWidgetSitsWhereItsTableSays)
{
    OpenWindow window(ZCP::masterChannel);
    auto& events = window.main().getMasterEvents();
    {
        using namespace ScreenMasterEvents_NS;
        expectKnobsAt(events, KnobToParam, knobPosX, knobPosY, 84, 84);
        expectButtonsAt(events, ButtonToParam, buttonPosX, buttonPosY, buttonInset);
        // As placed: 9 pixels up and left of the stored positions.
        EXPECT_EQ(events.findButton(MasterRevOn3)->getPosition(), juce::Point<int>(371, 52));
        EXPECT_EQ(events.findButton(MasterIMR)->getPosition(), juce::Point<int>(496, 101));
    }
    auto& faders = window.main().getMasterFaders();
    for (int j = 0; j < 9; ++j)
    {
        // Columns are 59 pixels apart; the LR column, j = 8, gets 16 extra, so its xo is 472 + 16
        // = 488 and its fader sits at x 496, while j = 2 gives xo 118 and x 126.
        const int xo = j == 8 ? 59 * 8 + 16 : 59 * j;
        EXPECT_EQ(faders.getKnob(j)->getBounds(), juce::Rectangle<int>(xo + 8, 192, 56, 298)) << "fader " << j;
        EXPECT_EQ(faders.getNameDisplay(j).getBounds(), juce::Rectangle<int>(xo + 8, 175, 49, 19)) << "display " << j;
    }
    // 32 column buttons in four rows of eight, plus the LR cut.
    ASSERT_EQ(faders.getNumButtons(), 33);
    const int rowY[4] { 129, 84, 41, -2 };
    // Button k sits in column k % 8 and row k / 8; rowY runs upward from 129 to -2, e.g. k = 10
    // gives x 2 × 59 + 11 = 129 and y 84.
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(faders.getButton(k)->getBounds(), juce::Rectangle<int>((k % 8) * 59 + 11, rowY[k / 8], 49, 49))
            << "button " << k;
    // x 499 = 488 + 11, the same button offset applied to the shifted LR column.
    EXPECT_EQ(faders.findButton(MasterCutLR)->getBounds(), juce::Rectangle<int>(499, 129, 49, 49));
}

TEST_F(Window, MasterNamesShowTheStoredNamesAndTheLRDisplayNeverChanges)
{
    OpenWindow window(ZCP::masterChannel);
    auto& faders = window.main().getMasterFaders();
    window.tick();
    EXPECT_EQ(faders.getNameDisplay(2).getText(), window.instance.state.getChannelName(MasterFader3));
    // The stored default name for the third fader.
    EXPECT_EQ(faders.getNameDisplay(2).getText(), "8T 3");
    EXPECT_EQ(faders.getNameDisplay(8).getText(), "M-LR");

    // The left click on the LR display must open none of the eight name editors.
    faders.mouseDown(widgetTest::mouseEvent(faders.getNameDisplay(8), juce::ModifierKeys::leftButtonModifier));
    for (int j = 0; j < 8; ++j)
        EXPECT_FALSE(faders.getNameEditor(j).isVisible()) << "a click on the LR display opens no editor";

    faders.mouseDown(widgetTest::mouseEvent(faders.getNameDisplay(2), juce::ModifierKeys::leftButtonModifier));
    auto& editor = faders.getNameEditor(2);
    ASSERT_TRUE(editor.isVisible());
    // The editor may be no wider than the 59-pixel column pitch.
    EXPECT_LE(editor.getWidth(), ScreenMasterFaders_NS::columnPitch) << "inside its column";
    editor.setText("Drum", false);
    // Return commits the text; the wait below ends when the editor has hidden itself, after which
    // the stored name must be the new one.
    editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    consoleTest::pumpMessagesUntil([&] { return !editor.isVisible(); }, 2000);
    EXPECT_EQ(window.instance.state.getChannelName(MasterFader3), "Drum");
}

TEST_F(Window, TheMasterKnobsFollowTheKnobPreferencesAndTheFadersDoNot)
{
    OpenWindow window(ZCP::masterChannel);
    auto* prefs = window.instance.state.comms->getGlobalData();
    // The preference lives in global data shared through comms, so it is saved here and restored
    // at the end; EXPECT failures do not return early, so the restore still runs.
    const bool rotary = prefs->rotaryControls;
    prefs->rotaryControls = false;
    window.tick();
    auto& events = window.main().getMasterEvents();
    auto& faders = window.main().getMasterFaders();
    EXPECT_EQ(events.findKnob(MasterRev1)->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // Faders keep LinearVertical whatever the preference says.
    EXPECT_EQ(faders.findKnob(MasterFader1)->getSliderStyle(), juce::Slider::LinearVertical);
    prefs->rotaryControls = true;
    window.tick();
    // After a tick with the preference on, the event knobs switch to plain Rotary.
    EXPECT_EQ(events.findKnob(MasterRev1)->getSliderStyle(), juce::Slider::Rotary);
    prefs->rotaryControls = rotary;
}

// JUCE's accessibility handlers (made once the window is on a desktop) read a
// component's title, a slider's value text and a button's toggle state: those are ours.
TEST_F(Window, EveryControlHasAnAccessibleTitleAndValue)
{
    OpenWindow window(testChannel);
    window.tick();
    auto& knob = *window.main().getEQTern().findKnob(HiFreqTn);
    // A knob's title is its control's name from the control table, and its value text comes from
    // TextValues for the same value.
    EXPECT_EQ(knob.getTitle(), juce::String(zemDefs::zemControlsData()[size_t(HiFreqTn)].name));
    EXPECT_EQ(knob.getTextFromValue(knob.getValue()),
              juce::String(TextValues::getKnobString(HiFreqTn, knob.getValue())));
    EXPECT_TRUE(knob.isAccessible());

    auto& button = *window.main().getAutom().findButton(AutoCtrl);
    EXPECT_EQ(button.getTitle(), juce::String(zemDefs::zemControlsData()[size_t(AutoCtrl)].name));
    EXPECT_TRUE(button.isToggleable()) << "read out as a checkable button, on or off";
    EXPECT_EQ(window.main().getAutom().getSwapButton().getTitle(), "Fader Swap");
    EXPECT_TRUE(window.main().getFader().getNameDisplay(0).getTitle().isNotEmpty());

    // Every knob and button on each visible screen must have a non-empty title; null entries are
    // skipped, and the widget's name is streamed to identify any failure.
    for (auto* screen : window.visibleScreens())
    {
        for (int i = 0; i < screen->getNumKnobs(); ++i)
        {
            if (auto* widget = screen->getKnob(i))
            {
                EXPECT_TRUE(widget->getTitle().isNotEmpty()) << widget->getName();
            }
        }
        for (int j = 0; j < screen->getNumButtons(); ++j)
        {
            if (auto* widget = screen->getButton(j))
            {
                EXPECT_TRUE(widget->getTitle().isNotEmpty()) << widget->getName();
            }
        }
    }
}

TEST_F(Window, AChannelInstanceMovedToTheMasterSectionGetsTheMasterWindow)
{
    OpenWindow window(testChannel);
    ASSERT_EQ(window.editor->getWidth(), 788);
    auto& state = window.instance.state;
    state.comms->lockChannel(testChannel, 1, false, false);
    // The master lock must succeed before the state switches to the master channel.
    ASSERT_TRUE(state.comms->lockChannel(ZCP::masterChannel, 1, true, false));
    state.setNewChannel(ZCP::masterChannel, 1);
    // updatePanels(false) is what resizes the window to the master size.
    window.main().updatePanels(false);
    EXPECT_EQ(window.editor->getWidth(), 564);
    EXPECT_EQ(window.editor->getHeight(), 653);
    EXPECT_EQ(window.main().getBounds(), zemDefs::masterRect);
    expectPanels(window, { false, false, false, false, false, true, true });
    // A control of the hidden Tern row now maps to no parameter (-1), while the master fader maps
    // to its own index.
    EXPECT_EQ(window.editor->getControlParameterIndex(*window.main().getEQTern().findKnob(LoFreqTn)), -1);
    EXPECT_EQ(window.editor->getControlParameterIndex(*window.main().getMasterFaders().findKnob(MasterFader2)),
              MasterFader2);
}

TEST_F(Window, WithAConsoleFaderSwapOnlyAsksTheConsoleAndFollowsItsAnswer)
{
    OpenWindow window(testChannel);
    auto& state = window.instance.state;
    auto& comms = *state.comms;
    comms.run();
    ConsoleSim console;
    ASSERT_TRUE(console.connect(comms.getListeningPort(), 5000));
    ASSERT_TRUE(consoleTest::pumpMessagesUntil([&] { return comms.consoleAttached(); }, 5000));
    // Clearing the records received so far means only records sent after the click get counted
    // below.
    console.clearReceived();

    auto& autom = window.main().getAutom();
    autom.buttonClicked(&autom.getSwapButton());
    // The click alone must not flip the swap flag.
    EXPECT_FALSE(state.faderSwap.load()) << "the console decides";
    const auto isSwapRequest = [](const CommsBlock& block) {
        return block.getTag() == ZCP::zemCommandTag && ZCP::commandCode(block) == ZCP::pluginAction;
    };
    // Exactly one plugin action command must reach the console within 3000 ms.
    EXPECT_TRUE(consoleTest::pumpMessagesUntil([&] { return console.countReceived(isSwapRequest) == 1; }, 3000));

    state.faderSwap = true; // the console's answer, as the console cycle applies it
    window.tick();
    // With the swap on, the channel fader shows in the automation row and the main fader shows in
    // the fader strip.
    EXPECT_TRUE(autom.findKnob(ChFader)->isVisible());
    EXPECT_TRUE(window.main().getFader().findKnob(MnFader)->isVisible());
    EXPECT_TRUE(autom.getDigit(0).isGreen()) << "digits in the attached style";

    console.disconnect();
    // Waits for the detach so the next test starts with no console attached.
    consoleTest::pumpMessagesUntil([&] { return !comms.consoleAttached(); }, 5000);
}
