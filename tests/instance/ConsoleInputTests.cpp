// Console records applied to one instance: parameter and touch records, focus
// actions, the touch latch, names, section resets and the general commands,
// observed as the host observes them.
#include "ConsoleTestSupport.h"

#include "DebugOutput.h"
#include "RecordingKeySender.h"

#include <cmath>
#include <limits>

using namespace consoleTest;

namespace
{
// The channel the fixture's instance is set to; records built for ch + 1 belong to another channel
// and are dropped.
constexpr int ch = 3;

// Number of steps in the control's description, used to predict encoder moves: three clicks at two
// steps each expect 0.5 + 6 / steps.
float stepsOf(int control)
{
    return zemDefs::zemControlsData()[size_t(control)].getNumberOfSteps();
}

// The normalised value of the control's choice at index, so tests can compare against a choice
// without knowing its float.
float choice(int control, int index)
{
    return zemDefs::zemControlsData()[size_t(control)].getChoiceFloat(index);
}

// Fits the panels of a bank into the instance's copy of the desk description.
void fitPanels(ZCLocalProcessorData& state, std::initializer_list<ZCP::ZCPanels> panels)
{
    // A fresh DeskUsage, so every panel not listed is absent; an empty list leaves no panel at
    // all. The panels are set for the instance's current channel, so change state.channel before
    // calling, and the whole copy is stored at once.
    ZCP::DeskUsage desk;
    for (auto panel : panels)
        desk.setPanelPresent(state.channel.load(), panel, true);
    state.deskUsage.store(desk);
}

// Each test gets a new instance on channel ch; SetUp sets the popup hold-off to zero so console
// moves are flagged at once.
class ConsoleInput : public ::testing::Test
{
protected:
    void SetUp() override { instance.state.setPopupHoldOffTime(0); }

    // Declared before state, so the reference below binds to an already constructed instance and
    // lives exactly as long as it.
    Instance instance { ch };
    ZCLocalProcessorData& state = instance.state;
};
} // namespace

// ---- Parameter and touch records ----

TEST_F(ConsoleInput, AParameterRecordSetsTheValueWithoutATouchAndFlagsAConsoleMove)
{
    // A parameter record with no touch around it reaches the host as a bare value change, with no
    // began or ended. The second read of getConsoleMove shows the flag is cleared by reading it.
    const auto heard = instance.handle({ parameterBlock(ch, ChFader, 0.25f) });
    EXPECT_EQ(heard, (std::vector<HostEvent> { changed(ChFader, 0.25f) }));
    EXPECT_FLOAT_EQ(instance.value(ChFader), 0.25f);
    EXPECT_TRUE(state.getConsoleMove(ChFader));
    EXPECT_FALSE(state.getConsoleMove(ChFader)) << "read and cleared";
}

TEST_F(ConsoleInput, AParameterRecordCarryingTheCurrentValueChangesNothing)
{
    // The record carries the value already set, so no host event is heard and no console move is
    // flagged.
    instance.setValue(ChFader, 0.5f);
    EXPECT_TRUE(instance.handle({ parameterBlock(ch, ChFader, 0.5f) }).empty());
    EXPECT_FALSE(state.getConsoleMove(ChFader));
}

TEST_F(ConsoleInput, RecordsForAnotherChannelAreDropped)
{
    // Both a value and a touch record for the neighbouring channel produce nothing.
    EXPECT_TRUE(instance.handle({ parameterBlock(ch + 1, ChFader, 0.3f), touchBlock(ch + 1, ChFader, true) }).empty());
}

TEST_F(ConsoleInput, NonFiniteValuesNeverReachAParameter)
{
    // Baseline of the debug assertion counter. Each bad value is tried both as a console record
    // and through recordParameter directly, and take() drains anything the host would have heard;
    // three rejected values must raise the count.
    const long before = korDebug::assertionCount();
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        EXPECT_TRUE(instance.handle({ parameterBlock(ch, CompThres, bad) }).empty());
        state.recordParameter(CompThres, bad, true);
        EXPECT_TRUE(instance.host.take().empty());
    }
    EXPECT_TRUE(std::isfinite(instance.value(CompThres)));
    EXPECT_GT(korDebug::assertionCount(), before);
}

TEST_F(ConsoleInput, ValuesOutsideTheRangeAreLimited)
{
    // 7.0 is limited to 1.0. The following 2.0 is limited to 1.0 as well, which equals the current
    // value, so, as with an unchanged record, nothing is heard.
    EXPECT_EQ(instance.handle({ parameterBlock(ch, ChFader, 7.0f) }), (std::vector<HostEvent> { changed(ChFader, 1.0f) }));
    EXPECT_TRUE(instance.handle({ parameterBlock(ch, ChFader, 2.0f) }).empty()) << "already at the top";
}

TEST_F(ConsoleInput, ReverbReturnsCarryTheirOwnTouch)
{
    // Records for any other channel are dropped, so the instance is moved to the master channel
    // first. Unlike the fader, a reverb return record is wrapped in its own began and ended.
    state.channel = ZCP::masterChannel;
    const auto heard = instance.handle({ parameterBlock(ZCP::masterChannel, MasterRev2, 0.5f) });
    EXPECT_EQ(heard, (std::vector<HostEvent> { began(MasterRev2), changed(MasterRev2, 0.5f), ended(MasterRev2) }));
}

TEST_F(ConsoleInput, TouchRecordsOpenAndCloseHostGesturesOnce)
{
    // Duplicate touches collapse: two presses give one began and two releases give one ended
    // around the single change.
    const auto heard = instance.handle({ touchBlock(ch, ChFader, true), touchBlock(ch, ChFader, true),
                                         parameterBlock(ch, ChFader, 0.7f), touchBlock(ch, ChFader, false),
                                         touchBlock(ch, ChFader, false) });
    EXPECT_EQ(heard, (std::vector<HostEvent> { began(ChFader), changed(ChFader, 0.7f), ended(ChFader) }));
}

TEST_F(ConsoleInput, TouchOnAnInvalidControlIsDroppedWithAnAssertion)
{
    const long before = korDebug::assertionCount();
    // Control 108 and control -1 are both out of range; each is dropped and each raises exactly
    // one assertion, hence before + 2.
    EXPECT_TRUE(instance.handle({ touchBlock(ch, 108, true), parameterBlock(ch, -1, 0.5f) }).empty());
    EXPECT_EQ(korDebug::assertionCount(), before + 2);
}

// ---- Focus ----

// The map itself: tests/protocol/FocusMapTests.cpp. Here, that the instance feeds
// it its own channel, desk copy and attach state.

TEST_F(ConsoleInput, FocusMapFollowsTheInstancesDeskCopy)
{
    // noControl is what getFocusParam answers when a focus slot maps to nothing. Until
    // consoleAttachedSeen is set the compressor slot maps even without a dynamics panel;
    // afterwards it needs panelDynamics present.
    constexpr int none = ZCLocalProcessorData::noControl;
    fitPanels(state, { ZCP::panelEQKest });
    EXPECT_EQ(state.getFocusParam(ZCP::focusEQFirstBands, 0), LoFreqKest);
    fitPanels(state, { ZCP::panelEQTern });
    EXPECT_EQ(state.getFocusParam(ZCP::focusEQFirstBands, 0), LoFreqTn);
    EXPECT_EQ(state.getFocusParam(ZCP::focusCompressor, 1), CompThres) << "no console yet: dynamics mapped";

    state.consoleAttachedSeen = true;
    fitPanels(state, {});
    EXPECT_EQ(state.getFocusParam(ZCP::focusCompressor, 1), none) << "attached console without dynamics panel";
    fitPanels(state, { ZCP::panelDynamics });
    EXPECT_EQ(state.getFocusParam(ZCP::focusCompressor, 1), CompThres);
}

TEST_F(ConsoleInput, OnlyTheEncoderControlsOfTheFocusGroupAreUndimmed)
{
    // With no focus group chosen, nothing is dimmed.
    fitPanels(state, { ZCP::panelEQTern });
    EXPECT_FALSE(state.isParamDimmed(LoFreqTn)) << "no focus: nothing dimmed";

    // Focus on the first EQ bands leaves its encoder controls (LoFreqTn, M1LevelTn) undimmed and
    // dims the rest, including that group's buttons.
    instance.handle({ focusBlock(ch, ZCP::focusEQFirstBands) });
    EXPECT_FALSE(state.isParamDimmed(LoFreqTn));
    EXPECT_FALSE(state.isParamDimmed(M1LevelTn));
    EXPECT_TRUE(state.isParamDimmed(HiFreqTn));
    EXPECT_TRUE(state.isParamDimmed(LoPkTn)) << "buttons are not encoder controls";

    // Changing focus to the gate moves the undimmed set: gate threshold lit, compressor threshold
    // dimmed.
    instance.handle({ focusBlock(ch, ZCP::focusGate) });
    EXPECT_FALSE(state.isParamDimmed(GateThres));
    EXPECT_TRUE(state.isParamDimmed(CompThres));
}

// Focus action 1 in the compressor group drives CompThres. Three clicks at two steps each move it
// from 0.5 by 6 / steps, inside one began/value/ended gesture, and flag a console move.
TEST_F(ConsoleInput, AnEncoderDetentMovesAContinuousControlTwoSteps)
{
    instance.setValue(CompThres, 0.5f);
    instance.handle({ focusBlock(ch, ZCP::focusCompressor) });
    const auto heard = instance.handle({ focusActionBlock(ch, 1, 3) });
    const float expected = 0.5f + 6.0f / stepsOf(CompThres);
    EXPECT_NEAR(instance.value(CompThres), expected, 1e-6);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], began(CompThres));
    EXPECT_EQ(heard[1].kind, HostEvent::value);
    EXPECT_EQ(heard[2], ended(CompThres));
    EXPECT_TRUE(state.getConsoleMove(CompThres));
}

TEST_F(ConsoleInput, EncoderClicksAreLimitedAndTheValueStaysInRange)
{
    // Click counts of plus and minus a million are limited, so the value stops at 1.0 and 0.0
    // rather than overflowing or leaving the range.
    instance.setValue(CompThres, 0.9f);
    instance.handle({ focusBlock(ch, ZCP::focusCompressor) });
    instance.handle({ focusActionBlock(ch, 1, 1000000) });
    EXPECT_FLOAT_EQ(instance.value(CompThres), 1.0f);
    instance.handle({ focusActionBlock(ch, 1, -1000000) });
    EXPECT_FLOAT_EQ(instance.value(CompThres), 0.0f);
}

TEST_F(ConsoleInput, AnEncoderStepsAChoiceControlAndStopsAtTheFirstChoice)
{
    // A choice control moves one choice per action whatever the click count: -1 from choice 1
    // gives 0, another -1 stays at 0 with no wrap downward, and +2 goes only to choice 1.
    fitPanels(state, { ZCP::panelEQKest });
    instance.setValue(LoFreqKest, choice(LoFreqKest, 1));
    instance.handle({ focusBlock(ch, ZCP::focusEQFirstBands) });

    instance.handle({ focusActionBlock(ch, 0, -1) });
    EXPECT_FLOAT_EQ(instance.value(LoFreqKest), choice(LoFreqKest, 0));
    instance.handle({ focusActionBlock(ch, 0, -1) });
    EXPECT_FLOAT_EQ(instance.value(LoFreqKest), choice(LoFreqKest, 0));
    instance.handle({ focusActionBlock(ch, 0, 2) });
    EXPECT_FLOAT_EQ(instance.value(LoFreqKest), choice(LoFreqKest, 1)) << "one choice per action";
}

TEST_F(ConsoleInput, AButtonStepsAChoiceControlOnReleaseInsideOneTouch)
{
    // Action 5 in the compressor group is DynSC. The press (value 1) only opens the touch; the
    // release (value 0) steps the choice and closes it. Starting at choice 2, the step wraps to
    // choice 0, so index 2 is the last choice here.
    instance.setValue(DynSC, choice(DynSC, 2));
    instance.handle({ focusBlock(ch, ZCP::focusCompressor) });

    EXPECT_EQ(instance.handle({ focusActionBlock(ch, 5, 1) }), (std::vector<HostEvent> { began(DynSC) }));
    EXPECT_FLOAT_EQ(instance.value(DynSC), choice(DynSC, 2));
    EXPECT_EQ(instance.handle({ focusActionBlock(ch, 5, 0) }),
              (std::vector<HostEvent> { changed(DynSC, choice(DynSC, 0)), ended(DynSC) }))
        << "wraps after the last choice";
    EXPECT_TRUE(state.getConsoleMove(DynSC));
}

TEST_F(ConsoleInput, AButtonOnAToggleFlipsItOnceForAPressAndRelease)
{
    // Action 6 is CompFast: a press and release handled together flip it once, ending at 1.0.
    instance.handle({ focusBlock(ch, ZCP::focusCompressor) });
    instance.handle({ focusActionBlock(ch, 6, 1), focusActionBlock(ch, 6, 0) });
    EXPECT_FLOAT_EQ(instance.value(CompFast), 1.0f);
}

TEST_F(ConsoleInput, InvalidFocusActionsAreIgnored)
{
    // Action index 10 is outside the group: no host event, and an assertion is raised.
    instance.handle({ focusBlock(ch, ZCP::focusCompressor) });
    const long before = korDebug::assertionCount();
    EXPECT_TRUE(instance.handle({ focusActionBlock(ch, 10, 1) }).empty());
    EXPECT_GT(korDebug::assertionCount(), before);
}

TEST_F(ConsoleInput, TheFaderSwapActionSetsTheSwapState)
{
    // Action 9 needs no focus group: its press sets faderSwap and its release clears it.
    instance.handle({ focusActionBlock(ch, 9, 1) });
    EXPECT_TRUE(state.faderSwap.load());
    instance.handle({ focusActionBlock(ch, 9, 0) });
    EXPECT_FALSE(state.faderSwap.load());
}

// ---- Touch latch ----

TEST_F(ConsoleInput, UnderTheLatchAnEQTouchStaysOpenUntilTheLatchEnds)
{
    // Action 8 is the touch latch; its press turns the latch on.
    instance.handle({ focusActionBlock(ch, 8, 1) });
    ASSERT_TRUE(state.touchLatch.load());

    // Under the latch the first press on an EQ control begins a gesture and the later release,
    // press and release are swallowed; only the latch release ends it.
    const auto heard = instance.handle({ touchBlock(ch, LoLevelTn, true), touchBlock(ch, LoLevelTn, false),
                                         touchBlock(ch, LoLevelTn, true), touchBlock(ch, LoLevelTn, false) });
    EXPECT_EQ(heard, (std::vector<HostEvent> { began(LoLevelTn) }));

    EXPECT_EQ(instance.handle({ focusActionBlock(ch, 8, 0) }), (std::vector<HostEvent> { ended(LoLevelTn) }));
    EXPECT_FALSE(state.touchLatch.load());
}

TEST_F(ConsoleInput, UnderTheLatchSwitchesAndFadersTouchAsUsual)
{
    // Switches and faders are not held by the latch: each press and release reaches the host as
    // usual.
    instance.handle({ focusActionBlock(ch, 8, 1) });
    const auto heard = instance.handle({ touchBlock(ch, HPFTn, true), touchBlock(ch, HPFTn, false),
                                         touchBlock(ch, ChFader, true), touchBlock(ch, ChFader, false) });
    EXPECT_EQ(heard, (std::vector<HostEvent> { began(HPFTn), ended(HPFTn), began(ChFader), ended(ChFader) }));
}

TEST_F(ConsoleInput, UnderTheLatchEncoderMovesAndReverbReturnsOpenOneTouch)
{
    // Two encoder moves on action 0 (CompRatio here) give one began and two values with no end
    // while the latch is on.
    instance.handle({ focusBlock(ch, ZCP::focusCompressor), focusActionBlock(ch, 8, 1) });
    const auto heard = instance.handle({ focusActionBlock(ch, 0, 1), focusActionBlock(ch, 0, 1) });
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], began(CompRatio));
    EXPECT_EQ(heard[1].kind, HostEvent::value);
    EXPECT_EQ(heard[2].kind, HostEvent::value);

    // A master reverb return record under the latch begins and changes but does not end; releasing
    // the latch on the master channel is expected to give back two events.
    state.channel = ZCP::masterChannel;
    EXPECT_EQ(instance.handle({ parameterBlock(ZCP::masterChannel, MasterRev1, 0.5f) }),
              (std::vector<HostEvent> { began(MasterRev1), changed(MasterRev1, 0.5f) }));
    const auto released = instance.handle({ focusActionBlock(ZCP::masterChannel, 8, 0) });
    EXPECT_EQ(released.size(), 2u);
}

TEST_F(ConsoleInput, ARepeatedLatchOnKeepsTheLatchedTouchesSoLatchOffEndsThem)
{
    // The second latch-on arrives while a latched encoder gesture is open; it must not forget that
    // gesture, so the latch-off still ends CompRatio exactly once and a fresh touch then begins a
    // new one.
    instance.handle({ focusBlock(ch, ZCP::focusCompressor), focusActionBlock(ch, 8, 1) });
    const auto opened = instance.handle({ focusActionBlock(ch, 0, 1), focusActionBlock(ch, 8, 1) });
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened[0], began(CompRatio));

    const auto closed = instance.handle({ focusActionBlock(ch, 8, 0) });
    EXPECT_EQ(closed, (std::vector<HostEvent> { ended(CompRatio) })) << "exactly one gesture end";
    EXPECT_EQ(instance.handle({ touchBlock(ch, CompRatio, true) }), (std::vector<HostEvent> { began(CompRatio) }))
        << "the next touch on the control is taken";
}

// ---- Transport ----

TEST_F(ConsoleInput, AStopWhileAFaderIsHeldEndsTheHostGestureOnAnInstanceThatDoesNotReportTransport)
{
    // Precondition: channel 3 is not the global channel, so this instance never reports the
    // transport itself. The play state is fed through setTimecodeInfo and picked up by
    // consoleCycle.
    ASSERT_FALSE(state.comms->isGlobalChannel(ch)) << "this instance never reports the transport";
    PlayPosition playing;
    playing.isPlaying = true;
    state.setTimecodeInfo(playing);
    state.consoleCycle();
    EXPECT_EQ(instance.handle({ touchBlock(ch, ChFader, true) }), (std::vector<HostEvent> { began(ChFader) }));

    // Stopping while the fader is held: after the cycle, deliverHostCalls passes the host an ended
    // for the fader. The console's late release is then ignored, and a new press starts a fresh
    // gesture.
    state.setTimecodeInfo(PlayPosition {});
    state.consoleCycle();
    state.deliverHostCalls();
    EXPECT_EQ(instance.host.take(), (std::vector<HostEvent> { ended(ChFader) })) << "the host stops writing";
    EXPECT_TRUE(instance.handle({ touchBlock(ch, ChFader, false) }).empty()) << "the late release changes nothing";
    EXPECT_EQ(instance.handle({ touchBlock(ch, ChFader, true) }), (std::vector<HostEvent> { began(ChFader) }));
}

// ---- Hold-off ----

TEST_F(ConsoleInput, ConsoleMovesAreNotFlaggedDuringTheHoldOff)
{
    // The value from the record is applied, but no console move is flagged while the hold-off
    // runs.
    state.setNewChannel(ch, 1); // restarts the hold-off
    instance.handle({ parameterBlock(ch, ChFader, 0.4f) });
    EXPECT_FALSE(state.getConsoleMove(ChFader));
    EXPECT_FLOAT_EQ(instance.value(ChFader), 0.4f) << "the move itself still applies";
}

// ---- Names ----

TEST_F(ConsoleInput, ChannelNamesFromTheConsoleFillTheInstancesSlots)
{
    // Nine names, each padded with zeros to channelNameBytes; 108 bytes in total means twelve
    // bytes per name.
    std::string nineNames;
    for (int i = 0; i < 9; ++i)
    {
        std::string name = "Bus " + std::to_string(i + 1);
        name.resize(ZCP::channelNameBytes, '\0');
        nineNames += name;
    }
    ASSERT_EQ(nineNames.size(), 108u);

    // On the master channel the nine names fill MasterFader1 to MasterFader8 in order, and the
    // ninth is kept only in the names list.
    state.channel = ZCP::masterChannel;
    instance.handle({ textBlock(ZCP::channelNames, nineNames, ZCP::masterChannel) });
    ASSERT_EQ(state.getNames().size(), 9u);
    EXPECT_EQ(state.getChannelName(MasterFader1), "Bus 1");
    EXPECT_EQ(state.getChannelName(MasterFader8), "Bus 8");
    EXPECT_EQ(state.getNames()[8], "Bus 9");

    // 24 bytes are two names on an ordinary channel: the first goes to ChFader and the second,
    // "Bus 2", to MnFader.
    state.channel = ch;
    instance.handle({ textBlock(ZCP::channelNames, nineNames.substr(0, 24), ch) });
    ASSERT_EQ(state.getNames().size(), 2u);
    EXPECT_EQ(state.getChannelName(MnFader), "Bus 2");
}

TEST_F(ConsoleInput, ATwelveByteNameNeedsNoTerminator)
{
    // The first twelve bytes fill the slot with no terminator. What follows is not a whole name,
    // so it is not read and MnFader keeps its default.
    instance.handle({ textBlock(ZCP::channelNames, "ABCDEFGHIJKLmonitor\0\0\0\0\0", ch) });
    ASSERT_EQ(state.getNames().size(), 1u) << "only whole names are read";
    EXPECT_EQ(state.getChannelName(ChFader), "ABCDEFGHIJKL");
    EXPECT_EQ(state.getChannelName(MnFader), juce::String(getDefaultChannelName(MnFader, ch)));
}

TEST_F(ConsoleInput, AnEmptyNamesMessageRestoresTheDefaultNames)
{
    // Setting only slot 1 grows the list to two, and slot 0 is filled with its default. The empty
    // names message then restores defaults and keeps both slots.
    state.setChannelName(MnFader, "Vox");
    ASSERT_EQ(state.getNames().size(), 2u);
    EXPECT_EQ(state.getNames()[0], juce::String(getDefaultChannelName(ChFader, ch))) << "a skipped slot gets its default";
    instance.handle({ commandBlock(ZCP::channelNames, nullptr, 0, ch) });
    ASSERT_EQ(state.getNames().size(), 2u);
    EXPECT_EQ(state.getChannelName(MnFader), juce::String(getDefaultChannelName(MnFader, ch)));
}

// ---- Section resets ----

TEST_F(ConsoleInput, ResetSectionTwoResetsTheAutomationControlsButNotTheLargeFader)
{
    // Every control from ChFader to AutoCtrl is set to 1.0, relying on their order in the
    // enumeration. The automation reset leaves ChFader and ChCut alone and returns MnFader through
    // AutoCtrl to their defaults.
    for (int c = ChFader; c <= AutoCtrl; ++c)
        instance.setValue(c, 1.0f);
    instance.handle({ commandBlock(ZCP::resetSection, int32_t(sectionChannelAutomation), ch) });

    EXPECT_FLOAT_EQ(instance.value(ChFader), 1.0f);
    EXPECT_FLOAT_EQ(instance.value(ChCut), 1.0f);
    for (int c = MnFader; c <= AutoCtrl; ++c)
        EXPECT_FLOAT_EQ(instance.value(c), instance.parameter(c)->getDefaultValue()) << c;
}

TEST_F(ConsoleInput, ASectionResetTellsTheHostInsideATouch)
{
    instance.setValue(CompThres, 0.0f);
    // The dynamics reset may report other controls too, so the expected began/changed/ended triple
    // is searched for as a subsequence.
    const auto heard = instance.handle({ commandBlock(ZCP::resetSection, int32_t(sectionDynamics), ch) });
    const float defaultValue = instance.parameter(CompThres)->getDefaultValue();
    const std::vector<HostEvent> expected { began(CompThres), changed(CompThres, defaultValue), ended(CompThres) };
    EXPECT_NE(std::search(heard.begin(), heard.end(), expected.begin(), expected.end()), heard.end());
}

TEST_F(ConsoleInput, ResetsAskFirstAndDoNothingOnNo)
{
    // resetSection's second argument chooses all plugins and its third whether to ask. With the
    // answer no, the question is recorded and CompThres stays at 0.0; with yes it returns to its
    // default, which is above zero.
    instance.setValue(CompThres, 0.0f);
    instance.dialogs.answer = false;
    state.resetSection(sectionDynamics, false, true);
    EXPECT_EQ(instance.dialogs.questions, (std::vector<juce::String> { "Reset the Dynamics section to its Default?" }));
    EXPECT_FLOAT_EQ(instance.value(CompThres), 0.0f);

    instance.dialogs.answer = true;
    state.resetSection(sectionDynamics, false, true);
    EXPECT_GT(instance.value(CompThres), 0.0f);

    // Questions 2 to 4 come from the all-plugins EQ reset and from resetNames for this channel and
    // for all channels, in that order.
    state.resetSection(sectionEQ, true, true);
    state.resetNames(false);
    state.resetNames(true);
    EXPECT_EQ(instance.dialogs.questions[2], "Reset the EQ section for ALL Plugins?");
    EXPECT_EQ(instance.dialogs.questions[3], "Reset the Channel Names?");
    EXPECT_EQ(instance.dialogs.questions[4], "Reset All Channels Names?");

    instance.setValue(CompThres, 0.0f);
    // With ask false no sixth question is recorded and the reset applies at once.
    state.resetSection(sectionDynamics, false, false);
    EXPECT_EQ(instance.dialogs.questions.size(), 5u) << "no question without ask";
    EXPECT_GT(instance.value(CompThres), 0.0f);
}

// ---- General commands ----

TEST_F(ConsoleInput, DynamicsMetersAndConsoleMessagesAreTakenFromTheCommand)
{
    // The two bytes of the meters command go to dynMeter1 and dynMeter2. The zero-terminated text
    // reaches the dialogs as a console message.
    const uint8_t meters[] { 4, 6 };
    instance.handle({ commandBlock(ZCP::dynMeters, meters, 2, ch),
                      textBlock(ZCP::consoleMessage, std::string("Hello desk") + '\0', ch) });
    EXPECT_EQ(state.dynMeter1.load(), 4);
    EXPECT_EQ(state.dynMeter2.load(), 6);
    EXPECT_EQ(instance.dialogs.messages, (std::vector<juce::String> { "Hello desk" }));
}

TEST_F(ConsoleInput, TransportKeysFromTheConsoleFollowTheHostsPlayState)
{
    // RecordingKeySender keeps every key posted to it, so the test can read what the transport
    // commands produced.
    RecordingKeySender keys;
    state.setKeySender(keys);

    ZC_Transport play;
    play.kind = ZC_Transport::play;
    play.value = 1;
    PlayPosition playing;
    playing.isPlaying = true;
    // The seam sets the play state the cycle last read, without running a cycle. While the host
    // plays, a play command posts no key.
    ConsoleCycleTestSeam::positionInfo(state) = playing; // what the cycle last read from the audio thread
    instance.handle({ commandBlock(ZCP::transport, play, ch) });
    EXPECT_TRUE(keys.posted.empty()) << "already playing";

    ConsoleCycleTestSeam::positionInfo(state) = PlayPosition {};
    // With the host stopped, the same command posts a press and a release of one key code.
    instance.handle({ commandBlock(ZCP::transport, play, ch) });
    EXPECT_EQ(keys.posted, (std::vector<PostedKey> { { 0x31, true }, { 0x31, false } }));

    keys.posted.clear();
    ZC_KeyPress key;
    // keyCode is a 16-bit signed field; -2 must arrive as -2, showing it is sign-extended and not
    // read as an unsigned value.
    key.keyCode = int16_t(-2);
    key.keyDown = 1;
    instance.handle({ commandBlock(ZCP::keyPress, key, ch) });
    EXPECT_EQ(keys.posted, (std::vector<PostedKey> { { -2, true } })) << "key code sign-extended";

    // Keys still down go up on the sender that pressed them.
    state.setKeySender(korKeys::platformKeySender());
    EXPECT_EQ(keys.posted, (std::vector<PostedKey> { { -2, true }, { -2, false } }));
}

TEST_F(ConsoleInput, ALoadedSetupNameBecomesTheCurrentStoreAndStartsTheProcesssStoreCountdown)
{
    // The session restored "Mix A" and the console now reports "Mix B": the current store becomes
    // "Mix B", but one timer tick only starts the countdown.
    state.comms->storeCheck().sessionRestored("Mix A");
    instance.handle({ textBlock(ZCP::loadedSetupName, "Mix B", ch) });
    EXPECT_EQ(state.comms->getCurrentStore(), "Mix B");
    state.serviceTimer(2);
    EXPECT_TRUE(instance.dialogs.storeQuestions.empty()) << "the countdown has only begun";

    // The host autosaves meanwhile: the save writes the console's store, the question stays.
    juce::MemoryBlock saved;
    // An autosave here writes "Mix B" as the saved store name and leaves the question unasked.
    instance.processor.getStateInformation(saved);
    EXPECT_EQ(state.getSavedStoreName(), "Mix B");
    EXPECT_FALSE(state.comms->storeCheck().asked());
}

TEST_F(ConsoleInput, TheDueStoreQuestionIsPutOnceByTheNextTick)
{
    state.comms->storeCheck().sessionRestored("Mix A");
    // The console's first report came eleven seconds ago; it repeats it now.
    state.comms->storeCheck().consoleReported("Mix B", StoreCheck::Clock::now() - std::chrono::seconds(11));
    instance.handle({ textBlock(ZCP::loadedSetupName, "Mix B", ch) });
    state.serviceTimer(2);
    EXPECT_EQ(instance.dialogs.storeQuestions, (std::vector<juce::String> { "Load Zemlark Store: Mix A?" }));
    // A second tick asks nothing more: the question is put once per process.
    state.serviceTimer(2);
    EXPECT_EQ(instance.dialogs.storeQuestions.size(), 1u) << "once per process";
}

TEST_F(ConsoleInput, AnInstanceWithoutASavedStoreStillAsksForTheSession)
{
    // A second instance on another channel restores a document whose setupName is "Mix A" while
    // its channel is noChannel.
    Instance restored(ch + 1);
    juce::XmlElement document("ZemlarkControl");
    document.setAttribute("setupName", "Mix A");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(document, block);
    restored.state.channel = ZCP::noChannel;
    restored.processor.setStateInformation(block.getData(), int(block.getSize()));

    // The fixture's own instance has no saved store, yet the due question naming "Mix A" is put
    // through its dialogs.
    state.comms->storeCheck().consoleReported("Mix B", StoreCheck::Clock::now() - std::chrono::seconds(11));
    EXPECT_TRUE(state.getSavedStoreName().empty()) << "a track added before the console connected";
    state.serviceTimer(2);
    EXPECT_EQ(instance.dialogs.storeQuestions, (std::vector<juce::String> { "Load Zemlark Store: Mix A?" }));
}

TEST_F(ConsoleInput, UnknownCommandsAndTagsAreIgnored)
{
    // A load-setup command, an editor click with no payload and a heartbeat block each produce no
    // host event.
    EXPECT_TRUE(instance.handle({ commandBlock(ZCP::loadSetup, "x", 1, ch), commandBlock(ZCP::editorClick, nullptr, 0, ch),
                                  ZCP::makeBlock(ZCP::heartbeat {}) })
                    .empty());
}
