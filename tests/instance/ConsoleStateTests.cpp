// The instance's own state: the send decision, channel adoption, the first
// timers, and its 40 ms cycle draining the receive queue on its own thread.
#include "ConsoleTestSupport.h"

#include "DebugOutput.h"

#include <chrono>
#include <thread>

using namespace consoleTest;

namespace
{
// One step's share of the 0..1 range: a control with 256 steps gives 1/256, about 0.0039.
float stepOf(int control)
{
    return 1.0f / zemDefs::zemControlsData()[size_t(control)].getNumberOfSteps();
}

// Pumps the message loop while polling, for at most five seconds.
bool waitUntil(const std::function<bool()>& condition)
{
    return pumpMessagesUntil(condition, 5000);
}
} // namespace

TEST(SendDecision, OnlyAWholeStepFromTheLastValueSentIsSent)
{
    ZCLocalProcessorData state;
    struct Case
    {
        int control;
        float from;
        float to;
        bool sent;
    };
    // Half a step is withheld and 1.01 steps is sent in either direction; the 0.9 and 1.1 rows
    // check the same boundary on a control with a different step count.
    const Case cases[] {
        { CompThres, 0.5f, 0.5f + 0.5f * stepOf(CompThres), false },
        { CompThres, 0.5f, 0.5f + 1.01f * stepOf(CompThres), true },
        { CompThres, 0.5f, 0.5f - 1.01f * stepOf(CompThres), true },
        { MasterRev1, 0.5f, 0.5f + 0.9f * stepOf(MasterRev1), false }, // 49 steps
        { MasterRev1, 0.5f, 0.5f + 1.1f * stepOf(MasterRev1), true },
        { ChCut, 0.0f, 0.4f, false },                                 // toggle: half the range
        { ChCut, 0.0f, 1.0f, true },
    };
    for (const auto& c : cases)
    {
        // Each row starts from reset values; lastSent and forceSend are then set so that only the
        // distance from the last value sent decides.
        state.initAttachedValues(true);
        state.lastSent[size_t(c.control)] = c.from;
        state.forceSend[size_t(c.control)] = false;
        EXPECT_EQ(state.updateConsole(c.control, c.to), c.sent) << c.control << " " << c.from << " -> " << c.to;
    }
}

TEST(SendDecision, SmallChangesAddUpUntilAWholeStepIsReached)
{
    ZCLocalProcessorData state;
    state.forceSend[CompRel] = false;
    state.lastSent[CompRel] = 0.5f;
    // lastSent stays 0.5 while nothing is sent, so the change is measured from there: one third
    // and two thirds of a step are withheld, and 3.3 thirds, which is 1.1 steps, is sent.
    const float third = stepOf(CompRel) / 3.0f;
    EXPECT_FALSE(state.updateConsole(CompRel, 0.5f + third));
    EXPECT_FALSE(state.updateConsole(CompRel, 0.5f + 2 * third));
    EXPECT_TRUE(state.updateConsole(CompRel, 0.5f + 3.3f * third));
    // Sending moves lastSent to the value actually sent, so the next comparison starts from 0.5 +
    // 1.1 steps.
    EXPECT_FLOAT_EQ(state.lastSent[CompRel].load(), 0.5f + 3.3f * third);
}

TEST(SendDecision, AfterInitAttachedValuesEveryControlIsSentOnceWhateverItsValue)
{
    ZCLocalProcessorData state;
    // A new state forces every control once, so this pass uses up the forced sends; after it an
    // unchanged value is no longer sent.
    for (int c = 0; c < getMaxControls(); ++c)
        state.updateConsole(c, state.lastSent[size_t(c)].load());
    EXPECT_FALSE(state.updateConsole(ChFader, state.lastSent[ChFader].load()));

    state.lastSent[ChFader] = 0.3f;
    // initAttachedValues(false) makes every control forced again but keeps the last values, so
    // ChFader is sent once more at 0.3 and then not again.
    state.initAttachedValues(false);
    EXPECT_FLOAT_EQ(state.lastSent[ChFader].load(), 0.3f) << "values kept without resetValues";
    EXPECT_TRUE(state.updateConsole(ChFader, 0.3f));
    EXPECT_FALSE(state.updateConsole(ChFader, 0.3f));

    // With resetValues true, lastSent goes back to each control's default.
    state.initAttachedValues(true);
    EXPECT_FLOAT_EQ(state.lastSent[ChCut].load(), 0.0f);
    EXPECT_FLOAT_EQ(state.lastSent[CompAutoMakeUp].load(), 1.0f) << "a toggle's default is normalised";
}

TEST(SendDecision, AnInvalidControlIsNeverSent)
{
    ZCLocalProcessorData state;
    const long before = korDebug::assertionCount();
    // 108 is one past the last control and -1 below the first; each of the two calls must be
    // refused and add one assertion.
    EXPECT_FALSE(state.updateConsole(108, 1.0f));
    EXPECT_FALSE(state.updateConsole(-1, 1.0f));
    EXPECT_EQ(korDebug::assertionCount(), before + 2);
}

TEST(ConsoleState, InitAttachedValuesEndsTheLatchButKeepsTheLatchedSet)
{
    ZCLocalProcessorData state;
    state.touchLatch = true;
    // The test seam reaches the latched set, which initAttachedValues ends the latch for but
    // leaves at its one entry.
    ConsoleCycleTestSeam::latchedControls(state).insert(LoLevelTn);
    state.gestureActive[LoLevelTn] = true;
    state.initAttachedValues(false);
    EXPECT_FALSE(state.touchLatch.load());
    EXPECT_TRUE(state.gestureActive[LoLevelTn].load()) << "a gesture the console did not open is not ended here";
    EXPECT_EQ(ConsoleCycleTestSeam::latchedControls(state).size(), 1u);
}

TEST(ConsoleState, AMissingParameterGivesAnAssertionAndNoValue)
{
    ZCLocalProcessorData state;
    const long before = korDebug::assertionCount();
    // The bare state has no parameter for control 3: the lookup, the read and the record must each
    // assert, hence at least three.
    EXPECT_EQ(state.getControl(3), nullptr);
    EXPECT_EQ(state.getVal(3), 0.0f);
    state.recordParameter(3, 0.5f, true);
    EXPECT_GE(korDebug::assertionCount(), before + 3);
}

TEST(ConsoleState, ChannelAndRangeFollowTheAdoptedChannel)
{
    ZCLocalProcessorData state;
    // A new state has no channel (-1) and a count of 1.
    EXPECT_EQ(state.channel.load(), -1);
    EXPECT_EQ(state.channelCount.load(), 1);
    // Channel 64 is the master, whose controls are the half-open range from 50 to 108; the same
    // bounds are passed to HostChangeFlags::take below.
    state.setNewChannel(64, 1);
    EXPECT_TRUE(state.isMaster());
    EXPECT_EQ(state.firstControl(), 50);
    EXPECT_EQ(state.endControl(), 108);
    // A normal channel ends at 50, so its controls are 0 to 49, and the count follows the second
    // argument.
    state.setNewChannel(12, 2);
    EXPECT_FALSE(state.isMaster());
    EXPECT_EQ(state.channelCount.load(), 2);
    EXPECT_EQ(state.endControl(), 50);
}

TEST(ConsoleState, DefaultNamesFollowTheChannel)
{
    ZCLocalProcessorData state;
    state.setNewChannel(9, 1);
    EXPECT_EQ(state.getChannelName(ChFader), juce::String(getDefaultChannelName(ChFader, 9)));
    state.setChannelName(ChFader, "Kick");
    EXPECT_EQ(state.getChannelName(ChFader), "Kick");
    // After a reset a channel has two names and the master eight, each back to its default for the
    // current channel.
    state.resetChannelNames();
    EXPECT_EQ(state.getNames().size(), 2u);
    EXPECT_EQ(state.getChannelName(ChFader), juce::String(getDefaultChannelName(ChFader, 9)));
    state.setNewChannel(64, 1);
    state.resetChannelNames();
    EXPECT_EQ(state.getNames().size(), 8u) << "the master's eight group faders";
}

TEST(ConsoleState, TheFirstServiceTimerTicksClaimTheLowestFreeChannel)
{
    ZCLocalProcessorData first;
    ZCLocalProcessorData second;
    // Both states share the process's comms manager, so the first tick takes the lowest free
    // channel, 0, and the second takes the next, 1.
    first.serviceTimer(1);
    second.serviceTimer(1);
    EXPECT_EQ(first.channel.load(), 0);
    EXPECT_EQ(second.channel.load(), 1);
    EXPECT_TRUE(first.comms->channelInUse(0));

    second.firstTime = false; // a restored session: no automatic claim
    second.channel = ZCP::noChannel;
    second.serviceTimer(1);
    EXPECT_EQ(second.channel.load(), -1);

    first.comms->lockChannel(0, 1, false, false);
}

TEST(ConsoleState, ThePlayPositionFromTheHostReachesTheCycle)
{
    ZCLocalProcessorData state;
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying(true);
    position.setIsRecording(true);
    position.setTimeInSeconds(12.5);
    position.setFrameRate(juce::AudioPlayHead::fps25);
    state.setTimecodeInfo(position);

    juce::AudioPlayHead::PositionInfo withoutTime;
    withoutTime.setIsPlaying(true);
    state.setTimecodeInfo(withoutTime);

    // The cycle keeps the latest block's flags: still playing, not recording because the second
    // block set no recording flag, and the frame rate unknown; the time stays 12.5 because the
    // second block gave none.
    state.consoleCycle(); // no channel: reads the position, sends nothing
    EXPECT_TRUE(ConsoleCycleTestSeam::positionInfo(state).isPlaying);
    EXPECT_FALSE(ConsoleCycleTestSeam::positionInfo(state).isRecording);
    EXPECT_DOUBLE_EQ(ConsoleCycleTestSeam::positionInfo(state).timeInSeconds, 12.5)
        << "a block without a time keeps the last one";
    EXPECT_EQ(ConsoleCycleTestSeam::positionInfo(state).frameRate, PlayPosition::frameRateUnknown);
}

TEST(ConsoleState, StoppingPlaybackForgetsOpenGesturesUnlessLooping)
{
    ZCLocalProcessorData state;
    PlayPosition playing;
    playing.isPlaying = true;
    state.setTimecodeInfo(playing);
    state.consoleCycle();
    // The seam sets the position as if the global instance had reported playing, so the stop below
    // counts as a change.
    ConsoleCycleTestSeam::sentPositionInfo(state).isPlaying = true; // as reported by the global instance
    state.gestureActive[ChFader] = true;

    PlayPosition loopingStop;
    loopingStop.isLooping = true;
    // A stop while looping leaves the open gesture in place.
    state.setTimecodeInfo(loopingStop);
    state.consoleCycle();
    EXPECT_TRUE(state.gestureActive[ChFader].load());

    state.setTimecodeInfo(playing);
    state.consoleCycle();
    // A stop after playing without looping forgets the open gesture.
    state.setTimecodeInfo(PlayPosition {});
    state.consoleCycle();
    EXPECT_FALSE(state.gestureActive[ChFader].load());
}

TEST(ConsoleCycle, TheCycleTakesQueuedConsoleRecordsAndTheHostHearsThemInOrder)
{
    Instance instance(ZCP::noChannel);
    auto& state = instance.state;
    ASSERT_TRUE(state.comms->lockChannel(20, 1, true, false));
    state.setNewChannel(20, 1);
    state.setPopupHoldOffTime(0);

    // More than one cycle's worth: the cycle takes at most 200 a tick and leaves the rest queued.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(state.comms->addToChannelQ(20, parameterBlock(20, ChFader, float(i + 1) / 1000.0f)));
    state.comms->addToChannelQ(20, touchBlock(20, MnFader, true));
    state.comms->addToChannelQ(20, parameterBlock(20, MnFader, 0.75f));
    state.comms->addToChannelQ(20, touchBlock(20, MnFader, false));

    // With the timer on, the cycle runs on its own thread; at most 200 records a tick means the
    // 303 queued ones arrive over at least two ticks.
    state.startCommsTimer(true);
    std::vector<HostEvent> heard;
    // take() is drained on every poll and the events are added up, because they arrive over
    // several ticks.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& e : instance.host.take())
            heard.push_back(e);
        return heard.size() >= 303;
    }));
    state.startCommsTimer(false);

    // Exactly 303 events: 300 fader changes plus began, changed and ended for the main fader, in
    // queue order.
    ASSERT_EQ(heard.size(), 303u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(heard[size_t(i)], changed(ChFader, float(i + 1) / 1000.0f));
    EXPECT_EQ(heard[300], began(MnFader));
    EXPECT_EQ(heard[301], changed(MnFader, 0.75f));
    EXPECT_EQ(heard[302], ended(MnFader));
    for (const auto& e : heard)
        ASSERT_TRUE(e.onMessageThread);
    EXPECT_FLOAT_EQ(instance.value(MnFader), 0.75f);
    // The last move came from the console, so the control is marked as a console move.
    EXPECT_TRUE(state.getConsoleMove(MnFader));

    state.comms->lockChannel(20, 1, false, false);
}

TEST(ConsoleCycle, TheInputStepAppliesArrivedMovesAtOnceWithoutScanningTheHostSide)
{
    Instance instance(ZCP::noChannel);
    auto& state = instance.state;
    ASSERT_TRUE(state.comms->lockChannel(21, 1, true, false));
    state.setNewChannel(21, 1);
    state.setPopupHoldOffTime(0);
    EXPECT_EQ(state.consoleChannel(), 21) << "the clock wakes the instance for its own channel";

    state.comms->addToChannelQ(21, touchBlock(21, ChFader, true));
    state.comms->addToChannelQ(21, parameterBlock(21, ChFader, 0.3f));
    state.comms->addToChannelQ(21, touchBlock(21, ChFader, false));
    instance.setValue(Aux2, 0.9f); // a host-side change: the scan's business, not the input step's
    const float forcedBefore = state.lastSent[Aux2].load();

    // Only the input step runs: it applies the three queued records and performs no host-side
    // scan.
    state.consoleInput();
    std::vector<HostEvent> heard;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& e : instance.host.take())
            heard.push_back(e);
        return heard.size() >= 3;
    }));
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], began(ChFader));
    EXPECT_EQ(heard[1], changed(ChFader, 0.3f));
    EXPECT_EQ(heard[2], ended(ChFader));
    // lastSent unchanged and forceSend still set show nothing was scanned or sent for Aux2.
    EXPECT_FLOAT_EQ(state.lastSent[Aux2].load(), forcedBefore) << "the input step scanned the host side";
    EXPECT_TRUE(state.forceSend[Aux2].load());

    state.comms->lockChannel(21, 1, false, false);
}

TEST(ConsoleCycle, DestroyingAnInstanceWithItsCycleRunningIsSafe)
{
    for (int round = 0; round < 20; ++round)
    {
        auto instance = std::make_unique<Instance>(ZCP::noChannel);
        instance->state.comms->lockChannel(30, 1, true, false);
        instance->state.setNewChannel(30, 1);
        instance->state.startCommsTimer(true);
        for (int i = 0; i < 50; ++i)
            instance->state.comms->addToChannelQ(30, parameterBlock(30, ChFader, float(i) / 100.0f));
        // Sleeping 0, 20 or 40 ms by turns makes the destruction land at different points of the
        // running cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 * 20));
        // The channel is unlocked before destruction, so each of the 20 rounds can lock channel 30
        // again.
        instance->state.comms->lockChannel(30, 1, false, false);
        instance.reset();
    }
    SUCCEED();
}

TEST(HostChangeFlags, TakeVisitsMarkedControlsOfTheRangeInOrderAndKeepsTheOthers)
{
    HostChangeFlags flags;
    // -1, 128 and 500 lie outside every range taken below, so no take ever visits them.
    for (int c : { 107, 3, 49, 50, 64, 63, 0, -1, 128, 500 })
        flags.mark(c);
    std::vector<int> channelRange, masterRange;
    // The range is half-open: 50 is not visited and stays marked for the next take.
    flags.take(0, 50, [&](int c) { channelRange.push_back(c); });
    EXPECT_EQ(channelRange, (std::vector<int> { 0, 3, 49 }));
    EXPECT_TRUE(flags.isMarked(50)) << "a mark outside the range was cleared";
    flags.take(50, 108, [&](int c) {
        masterRange.push_back(c);
        if (c == 63)
            flags.mark(3); // a mark set meanwhile waits for the next take
    });
    EXPECT_EQ(masterRange, (std::vector<int> { 50, 63, 64, 107 }));
    std::vector<int> again;
    flags.take(0, 108, [&](int c) { again.push_back(c); });
    // Only the mark set during the master take is left; earlier marks were cleared as they were
    // visited.
    EXPECT_EQ(again, (std::vector<int> { 3 }));
}

TEST(ConsoleCycle, TheScanSeesEveryHostChangeMadeOnAnotherThread)
{
    Instance instance(ZCP::noChannel);
    auto& state = instance.state;
    ASSERT_TRUE(state.comms->lockChannel(22, 1, true, false));
    state.setNewChannel(22, 1);
    state.consoleCycle(); // sends the forced first values
    // The forced send clears the marks of the controls it sent.
    EXPECT_FALSE(state.hostChanges.isMarked(ChFader));

    const float before = instance.value(Aux4);
    // join() completes the other thread's change, so its mark is visible here before the check.
    std::thread host([&] { instance.setValue(Aux4, before < 0.5f ? 1.0f : 0.0f); });
    host.join();
    EXPECT_TRUE(state.hostChanges.isMarked(Aux4));
    state.consoleCycle();
    // lastSent now equals the changed value, showing the scan looked at Aux4 and sent it.
    EXPECT_FLOAT_EQ(state.lastSent[Aux4].load(), instance.value(Aux4)) << "the scan did not look at the changed control";
    EXPECT_FALSE(state.hostChanges.isMarked(Aux4));

    // initAttachedValues marks every control again, so the next scan looks at all of them.
    state.initAttachedValues(false); // a (re)attach looks at every control again
    EXPECT_TRUE(state.hostChanges.isMarked(HPFFreqTn));
    state.comms->lockChannel(22, 1, false, false);
}

// The three claimants and the rules of each (ChannelClaim.cpp), one row per rule.
TEST(ChannelClaim, EachClaimantFollowsItsOwnRules)
{
    using State = ZCLocalProcessorData;
    using By = State::Claimant;
    using Result = State::ClaimResult;
    constexpr int automatic = -2; // the claim timer claimed before
    constexpr int fresh = -3;     // nobody claimed yet
    constexpr int taken = 50;     // another instance holds it
    struct Case
    {
        const char* rule;
        int before; // a channel the user chose, automatic or fresh
        By by;
        int channel;
        Result result;
        int after; // automatic: the claim timer's channel
        bool automaticAfter;
        bool autoClaimAfter;
    };
    const Case cases[] {
        { "the claim timer takes the lowest free channel", fresh, By::claimTimer, 0, Result::claimed, automatic, true, true },
        { "the claim timer leaves the user's choice", 40, By::claimTimer, 0, Result::unchanged, 40, false, false },
        { "the claim timer claims once", automatic, By::claimTimer, 0, Result::unchanged, automatic, true, true },
        { "the user's choice ends the claim timer's turn", fresh, By::user, 41, Result::claimed, 41, false, false },
        { "the user's choice replaces an automatic claim", automatic, By::user, 41, Result::claimed, 41, false, false },
        { "choosing the current claim changes nothing", 42, By::user, 42, Result::unchanged, 42, false, false },
        { "\"--\" leaves no channel", 42, By::user, -1, Result::noChannel, ZCP::noChannel, false, false },
        { "a taken choice leaves no channel", 42, By::user, taken, Result::noChannel, ZCP::noChannel, false, false },
        { "a session takes its channel over none", fresh, By::session, 43, Result::claimed, 43, false, true },
        { "a session replaces an automatic claim", automatic, By::session, 43, Result::claimed, 43, false, true },
        { "a session leaves the user's choice", 44, By::session, 45, Result::unchanged, 44, false, false },
        { "a taken session channel ends automatic claims", automatic, By::session, taken, Result::noChannel,
          ZCP::noChannel, false, false },
    };

    juce::SharedResourcePointer<CommsManagerInterface> comms;
    // Channel 50 is held by the shared manager for every row, so the taken rows can never get it.
    ASSERT_TRUE(comms->lockChannel(taken, 1, true, false));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rule);
        // Each row starts from a fresh state, so one row's claim flags cannot leak into the next.
        State state;
        int automaticChannel = ZCP::noChannel;
        {
            // The guard from lockAssignment is held through both the setup claim and the claim
            // under test; claimChannel takes it as an argument.
            const auto held = state.lockAssignment();
            if (c.before == automatic)
            {
                ASSERT_EQ(state.claimChannel({ By::claimTimer }, held), Result::claimed);
                automaticChannel = state.channel.load();
            }
            else if (c.before != fresh)
            {
                ASSERT_EQ(state.claimChannel({ By::user, c.before, 1 }, held), Result::claimed);
            }
            // For a fresh claim-timer row, the lowest free channel is read before the claim,
            // because that is the channel the claim should take.
            if (c.by == By::claimTimer && c.before == fresh)
                automaticChannel = comms->getNextAvailableChannel();

            EXPECT_EQ(state.claimChannel({ c.by, c.channel, 1 }, held), c.result);
        }
        // Rows marked automatic compare against the channel the claim timer actually took, not
        // against a fixed number.
        EXPECT_EQ(state.channel.load(), c.after == automatic ? automaticChannel : c.after);
        EXPECT_EQ(state.claimedAutomatically.load(), c.automaticAfter);
        EXPECT_EQ(state.autoClaim.load(), c.autoClaimAfter);
        // After a claim by the user or a session, the manager no longer offers that channel as the
        // next free one.
        if (c.result == Result::claimed && c.by != By::claimTimer)
        {
            EXPECT_NE(comms->getNextAvailableChannel(), c.channel) << "the claim is published to the process";
        }
        // Each row releases whatever channel it ended with, so the next row sees the same free
        // channels.
        if (ZCP::isValidChannel(state.channel.load()))
            comms->lockChannel(state.channel.load(), 1, false, false);
    }
    comms->lockChannel(taken, 1, false, false);
}
