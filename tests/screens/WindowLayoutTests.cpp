// The window as a user sees it: its size, which panels show for each kind of
// instance and console report, every widget where its panel's table puts it, and
// screenshots of the main states written as PNGs for a person to look at.
#include "EditorTestSupport.h"

#include "ConsoleSim.h"
#include "ZemDefsDisplay.h"

#include <gtest/gtest.h>

using namespace editorTest;

namespace
{
constexpr int testChannel = 4;

// Console moves and panel choices that make the screenshots show something.
void setSomeValues(ZCLocalProcessorData& state)
{
    const std::pair<int, float> values[] = {
        { HPFFreqTn, 0.2f },  { LoFreqTn, 0.35f }, { LoLevelTn, 0.7f }, { M1FreqTn, 0.55f }, { M1LevelTn, 0.3f },
        { M2FreqTn, 0.8f },   { HiFreqTn, 0.6f },  { HiLevelTn, 0.65f }, { HPFTn, 1.0f },    { HiPkTn, 1.0f },
        { CompRatio, 0.4f },  { CompThres, 0.3f }, { CompRel, 0.6f },   { GateRange, 0.5f }, { GateThres, 0.2f },
        { GateRel, 0.75f },   { CompFast, 1.0f },  { DynLink, 0.5f },   { ChFader, 0.75f },  { MnFader, 0.5f },
        { Insert1, 1.0f },    { EqIn, 1.0f },      { DynIn, 1.0f },     { Aux2, 1.0f },      { AutoCtrl, 1.0f },
        { LoFreqKest, 0.5f }, { LoLevelKest, 0.6f }, { M1FreqKest, 0.5f }, { M1LevelKest, 0.35f },
        { HiFreqKest, 0.67f }, { HiLevelKest, 0.5f }, { HiQ, 1.0f },
    };
    for (const auto& [control, value] : values)
        state.parameters[size_t(control)]->setValue(value);
}

void setMasterValues(ZCLocalProcessorData& state)
{
    for (int j = 0; j < 8; ++j)
    {
        state.parameters[size_t(MasterFader1 + 5 * j)]->setValue(0.3f + 0.07f * float(j));
        if (j % 3 == 0)
            state.parameters[size_t(MasterCut1 + 5 * j)]->setValue(1.0f);
        if (j % 2 == 0)
            state.parameters[size_t(MasterAuxA1 + 5 * j)]->setValue(1.0f);
    }
    state.parameters[size_t(MasterFaderLR)]->setValue(0.8f);
    state.parameters[size_t(MasterRev1)]->setValue(0.25f);
    state.parameters[size_t(MasterRev2)]->setValue(0.5f);
    state.parameters[size_t(MasterRev3)]->setValue(0.75f);
    state.parameters[size_t(MasterRevOn2)]->setValue(1.0f);
    state.parameters[size_t(MasterAux3)]->setValue(1.0f);
    state.parameters[size_t(MasterIMR)]->setValue(1.0f);
}

struct PanelsShown
{
    bool eqTern, eqKest, dyn, autom, fader, masterEvents, masterFaders;
};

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
    OpenWindow window(testChannel);
    EXPECT_EQ(window.editor->getWidth(), 788);
    EXPECT_EQ(window.editor->getHeight(), 363);
    EXPECT_EQ(window.main().getBounds(), zemDefs::channelRect);
    expectPanels(window, { true, false, true, true, true, false, false });

    setSomeValues(window.instance.state);
    for (int tick = 0; tick < 35; ++tick) // the meters' sweep without a console: 3 LEDs
        window.tick();
    EXPECT_EQ(window.main().getDyn().getLeftMeter().getPos(), 3);
    writeScreenshot(window.render(), "channel_tern_no_console");
}

TEST_F(Window, AChannelWithoutAClaimShowsOnlyTheFaderStrip)
{
    OpenWindow window(ZCP::noChannel);
    expectPanels(window, { false, false, false, false, true, false, false });
    window.tick();
    writeScreenshot(window.render(), "channel_none_fader_strip_only");
}

TEST_F(Window, TheBlackLookPaintsTheBlackPanel)
{
    OpenWindow window(testChannel);
    setSomeValues(window.instance.state);
    window.tick();
    const auto blue = window.render();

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
    comms.run();
    ASSERT_TRUE(console.connect(comms.getListeningPort(), 5000));
    ZCP::DeskUsage desk;
    desk.numberOfChannels = 16;
    for (int c = 0; c < 16; ++c)
        desk.availableChannels.set(c, true);
    desk.setPanelPresent(testChannel, ZCP::panelEQKest, true);
    desk.setPanelPresent(testChannel, ZCP::panelDynamics, true);
    console.sendRecord(ZCP::deskUsageComms(desk));
    ASSERT_TRUE(consoleTest::pumpMessagesUntil(
        [&] { return comms.consoleAttached() && comms.getPanelPresent(testChannel, ZCP::panelEQKest); }, 5000));
    window.main().updatePanels(true);
    expectPanels(window, { false, true, true, true, true, false, false });

    setSomeValues(window.instance.state);
    window.tick();
    writeScreenshot(window.render(), "channel_kest_console");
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
    EXPECT_EQ(image.getWidth(), 2 * 788);
    EXPECT_EQ(image.getHeight(), 2 * 363);
    writeScreenshot(image, "channel_tern_200_percent");
}

TEST_F(Window, TheConsoleFocusDimsTheKnobsOutsideItsGroup)
{
    OpenWindow window(testChannel);
    setSomeValues(window.instance.state);
    window.tick();
    const auto undimmed = window.render();

    window.instance.state.focus = ZCP::focusEQFirstBands;
    window.instance.state.pluginFocus = true;
    window.tick();
    const auto dimmed = window.render();
    writeScreenshot(dimmed, "channel_focus_eq_first_bands");
    EXPECT_GT(differingPixels(undimmed, dimmed), 500);
}
