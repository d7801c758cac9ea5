// Instances talking to a stand-in console over the real link (127.0.0.1, an
// ephemeral port): the resend on every (re)attachment, the value scan, and the
// transport report from the global-channel instance only.
#include "ConsoleTestSupport.h"

#include "CSimKey.h"
#include "ConsoleSim.h"
#include "RecordingKeySender.h"
#include "ZemlarkPluginCommsHelper.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace consoleTest;

namespace
{
// Five seconds bounds every wait on the link, so a console or manager that never reaches the
// awaited state fails the assertion instead of hanging the test run.
constexpr unsigned timeoutMs = 5000;

// Polls through pumpMessagesUntil, so callbacks the comms manager posts to the message thread
// still run while waiting; it returns false once the timeout passes without the condition holding.
bool waitUntil(const std::function<bool()>& condition)
{
    return pumpMessagesUntil(condition, int(timeoutMs));
}

// A record counts as a command only when it carries the command tag and its code matches, so
// set-parameter or touch records never match here whatever their payload holds.
bool isCommand(const CommsBlock& block, ZCP::gCommands command)
{
    return block.getTag() == ZCP::zemCommandTag && ZCP::commandCode(block) == command;
}

// Received records of tags 1 and 2 and channelNames commands, as text, in arrival order.
std::vector<std::string> controlTraffic(const ConsoleSim& console)
{
    std::vector<std::string> lines;
    // Only set-parameter, touch and channel-names records are kept, in arrival order, so other
    // traffic on the link cannot shift the indexes the resend test checks.
    for (const auto& block : console.received())
        if (block->getTag() == ZCP::setParameterTag || block->getTag() == ZCP::setParameterTouchTag
            || isCommand(*block, ZCP::channelNames))
            lines.push_back(ConsoleSim::describe(*block));
    return lines;
}

// The comms manager is a SharedResourcePointer, so every test in the process shares one listener
// and one channel table; each test unlocks the channels it claimed before it ends so later claims
// find them free.
class ConsoleLink : public ::testing::Test
{
protected:
    // The listener has to be running before attachConsole asks it for its listening port.
    void SetUp() override { comms->run(); }

    // Waiting for the TCP connect is not enough: the instance reacts to the manager's attached
    // flag, so the helper also waits until consoleAttached reports the link.
    void attachConsole()
    {
        ASSERT_TRUE(console.connect(comms->getListeningPort(), timeoutMs));
        ASSERT_TRUE(waitUntil([&] { return comms->consoleAttached(); }));
    }

    // Mirrors attachConsole: it returns only after the manager has noticed the drop, so the next
    // serviceTimer tick sees a detached console.
    void detachConsole()
    {
        console.disconnect();
        ASSERT_TRUE(waitUntil([&] { return !comms->consoleAttached(); }));
    }

    // The channel is locked in the shared manager before the state adopts it, the same order a
    // real claim follows; EXPECT rather than ASSERT lets a failed lock be reported while still
    // returning the instance.
    std::unique_ptr<Instance> claim(int channel)
    {
        auto instance = std::make_unique<Instance>(ZCP::noChannel);
        EXPECT_TRUE(comms->lockChannel(channel, 1, true, false));
        instance->state.setNewChannel(channel, 1);
        return instance;
    }

    juce::SharedResourcePointer<CommsManagerInterface> comms;
    ConsoleSim console;
};
} // namespace

TEST_F(ConsoleLink, AReattachedConsoleGetsTouchValueAndReleaseForEveryControlThenTheNames)
{
    auto instance = claim(7);
    auto& state = instance->state;
    attachConsole();
    state.serviceTimer(2); // first attachment: the cycle force-sends every value
    ASSERT_TRUE(console.waitForTag(ZCP::setParameterTag, 50, timeoutMs));
    // On the first attachment only plain values go out; the touch, value, release triplets are the
    // reattachment form, so a count of zero here tells the two apart.
    EXPECT_EQ(console.countTag(ZCP::setParameterTouchTag), 0);

    detachConsole();
    state.serviceTimer(2);
    EXPECT_FALSE(state.isCycleRunning()) << "no cycle while detached";

    console.clearReceived();
    // Changing a value while detached checks that the resend carries the current value rather than
    // the one sent before the drop.
    instance->setValue(CompThres, 0.75f);
    attachConsole();
    state.serviceTimer(2);
    ASSERT_TRUE(console.waitFor([](const CommsBlock& b) { return isCommand(b, ZCP::channelNames); }, 2, timeoutMs));

    const auto traffic = controlTraffic(console);
    // 50 controls times three records is 150, plus the two channel-names records waited for above,
    // gives 152.
    ASSERT_GE(traffic.size(), 152u);
    // Control c occupies indexes 3c to 3c+2: control 10, for example, is at 30 (touch on), 31
    // (value) and 32 (touch off).
    for (int c = 0; c < 50; ++c)
    {
        EXPECT_EQ(traffic[size_t(3 * c)], ConsoleSim::describe(*ZCP::makeBlock(ZCP::setParameterTouch(7, c, true))));
        EXPECT_EQ(traffic[size_t(3 * c + 1)],
                  ConsoleSim::describe(*ZCP::makeBlock(ZCP::setParameter(7, c, instance->value(c)))));
        EXPECT_EQ(traffic[size_t(3 * c + 2)], ConsoleSim::describe(*ZCP::makeBlock(ZCP::setParameterTouch(7, c, false))));
    }
    // Index 150 is the first record after the 150 triplets: the channel-names command, sent only
    // after every control has been resent.
    EXPECT_EQ(traffic[150], ConsoleSim::describe(*ZCP::makeBlock(ZCP::makeChannelNamesCommand(7, ChFader, getDefaultChannelName(ChFader, 7)))));
    comms->lockChannel(7, 1, false, false);
}

TEST_F(ConsoleLink, AConsoleThatReconnectsBetweenTwoTicksIsStillResentEverything)
{
    auto instance = claim(4);
    auto& state = instance->state;
    state.firstTime = false; // a restored session
    attachConsole();
    state.serviceTimer(2);
    ASSERT_TRUE(console.waitFor([](const CommsBlock& b) { return isCommand(b, ZCP::channelNames); }, 2, timeoutMs));

    // The attach generation shows that a reconnect happened even when the attached flag never
    // reads false between the disconnect and the new connect.
    const uint32_t generation = comms->getAttachGeneration();
    console.disconnect();
    // Either sign means the manager has registered the drop, whichever of the two it shows first.
    ASSERT_TRUE(waitUntil([&] { return comms->getAttachGeneration() != generation || !comms->consoleAttached(); }));
    console.clearReceived();
    attachConsole();
    ASSERT_TRUE(waitUntil([&] { return comms->getAttachGeneration() != generation; }));
    ASSERT_TRUE(state.consoleAttachedSeen.load()) << "no tick saw the console go";

    state.serviceTimer(2);
    ASSERT_TRUE(console.waitFor([](const CommsBlock& b) { return isCommand(b, ZCP::channelNames); }, 2, timeoutMs));
    // At least 100 touch records means a touch on and a touch off for each of the 50 channel
    // controls: the full reattachment resend, even though firstTime is false.
    EXPECT_GE(console.countTag(ZCP::setParameterTouchTag), 100);
    comms->lockChannel(4, 1, false, false);
}

TEST_F(ConsoleLink, TheScanSendsHostChangesOfAtLeastOneStep)
{
    auto instance = claim(2);
    attachConsole();
    instance->state.serviceTimer(2);
    ASSERT_TRUE(console.waitForTag(ZCP::setParameterTag, 50, timeoutMs));
    // With the instance's own timer off, only the two explicit consoleCycle calls below can send,
    // so the received traffic is fixed.
    instance->state.startCommsTimer(false);
    console.clearReceived();

    instance->setValue(ChFader, instance->value(ChFader) + 0.001f); // under one step of 256
    instance->setValue(Aux3, 1.0f);
    // A second cycle gives the scan another chance to pick up the sub-step fader change, which
    // must still not be sent.
    instance->state.consoleCycle();
    instance->state.consoleCycle();
    ASSERT_TRUE(console.waitForTag(ZCP::setParameterTag, 1, timeoutMs));
    // The extra 50 ms lets any record sent after the Aux3 value, such as the fader's, arrive
    // before the exact comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Only Aux3 is expected, because the fader moved by 0.001, less than its one step of 1/256,
    // which is about 0.0039.
    EXPECT_EQ(controlTraffic(console),
              (std::vector<std::string> { ConsoleSim::describe(*ZCP::makeBlock(ZCP::setParameter(2, Aux3, 1.0f))) }));
    comms->lockChannel(2, 1, false, false);
}

TEST_F(ConsoleLink, OnlyTheGlobalChannelInstanceReportsTransportAndTimecode)
{
    std::vector<std::unique_ptr<Instance>> instances;
    for (int channel : { 0, 1, 2 })
        instances.push_back(claim(channel));
    // Channel 0 is the global channel, so its instance is the only one that should report
    // transport or timecode.
    ASSERT_TRUE(comms->isGlobalChannel(0));
    attachConsole();

    // Each instance gets the same position and runs a cycle, so instances 1 and 2 also get the
    // chance to report and must stay silent.
    auto cycleAll = [&](const PlayPosition& position) {
        for (auto& instance : instances)
        {
            instance->state.setTimecodeInfo(position);
            instance->state.consoleCycle();
        }
    };
    PlayPosition position;
    position.isPlaying = true;
    position.frameRate = juce::AudioPlayHead::fps25;
    // 3725.5 s is 1 h 2 min 5 s plus 0.5 s, and 0.5 s at 25 fps is 12.5 frames, truncated to 12,
    // which gives the expected "01:02:05:12".
    position.timeInSeconds = 3600.0 + 120.0 + 5.5;
    cycleAll(position);
    // Four cycles yield only three reports in the expected list, so an unchanged state sends
    // nothing.
    cycleAll(position);
    position.timeInSeconds += 0.001; // same frame: no new timecode
    cycleAll(position);
    position.isPlaying = false;
    cycleAll(position);
    ASSERT_TRUE(console.waitFor([](const CommsBlock& b) { return isCommand(b, ZCP::transport); }, 2, timeoutMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::vector<std::string> reports;
    for (const auto& block : console.received())
    {
        if (isCommand(*block, ZCP::transport))
        {
            ZC_Transport report;
            ZCP::commandData(*block).getNextData(report);
            // The channel is read from the record's 32-bit field at byte offset 8.
            reports.push_back("transport ch" + std::to_string(block->readInt32At(8)) + " kind" + std::to_string(report.kind));
        }
        else if (isCommand(*block, ZCP::timecode))
        {
            const auto data = ZCP::commandData(*block);
            // The timecode payload holds raw characters with no terminator, so the string is built
            // from the payload's size.
            reports.push_back("timecode ch" + std::to_string(block->readInt32At(8)) + " "
                              + std::string(reinterpret_cast<const char*>(data.getData()), data.getSize()));
        }
    }
    EXPECT_EQ(reports, (std::vector<std::string> { "transport ch0 kind3", "timecode ch0 01:02:05:12", "transport ch0 kind2" }));
    for (int channel : { 0, 1, 2 })
        comms->lockChannel(channel, 1, false, false);
}

// ---- A console that goes away while it holds a gesture open ----

namespace
{
// hostHears relies on this to flush host calls queued for the audio route; the buffer contents do
// not matter, only that processBlock runs.
void runAudioBlocks(ZemlarkControlAudioProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
        processor.processBlock(buffer, midi);
}

// What the host heard so far on the instance's route: the message thread's waiting calls,
// or a few audio blocks' worth.
std::vector<HostEvent> hostHears(Instance& instance)
{
    // On the audio route, four blocks run on a separate thread, so the recorded events carry
    // onMessageThread false; on the message route, 20 ms of message pumping delivers the posted
    // calls; take() then drains what was recorded.
    if (instance.state.getHostCallRoute() == HostNotifier::Route::audioThread)
    {
        std::thread audio([&] { runAudioBlocks(instance.processor, 4); });
        audio.join();
    }
    else
        pumpMessagesFor(20);
    return instance.host.take();
}

bool contains(const std::vector<HostEvent>& events, const HostEvent& wanted)
{
    return std::find(events.begin(), events.end(), wanted) != events.end();
}
} // namespace

// The console touches the channel fader and moves it while the window drags the main
// fader; then the console goes (or the instance moves). After one house-keeping tick the
// host has heard the console's gesture end, on the route's thread, and the window's
// gesture is still the window's: its own release reaches the host.
TEST_F(ConsoleLink, AConsoleGestureIsEndedTowardTheHostWhenItsConsoleGoesOrTheChannelChanges)
{
    struct Case
    {
        const char* what;
        bool consoleTouches; // false: only the window's gesture is open when it happens
        std::function<void(Instance&)> happen;
    };
    // Cases three and four use the instance argument or the attach state differently, so each
    // case's effect is a lambda run at the same point of the sequence.
    const std::vector<Case> cases {
        { "the link drops", true, [this](Instance&) { detachConsole(); } },
        { "the console restarts between two ticks", true,
          [this](Instance&) {
              const uint32_t generation = comms->getAttachGeneration();
              console.disconnect();
              ASSERT_TRUE(waitUntil([&] { return comms->getAttachGeneration() != generation || !comms->consoleAttached(); }));
              attachConsole();
              ASSERT_TRUE(waitUntil([&] { return comms->getAttachGeneration() != generation; }));
          } },
        { "the instance changes channel", true,
          [this](Instance& instance) {
              // The old channel is unlocked before the next one is locked, so from + 1 (12 here)
              // must be free; the clean-up at the end unlocks whichever channel the state holds.
              const int from = instance.state.channel.load();
              comms->lockChannel(from, 1, false, false);
              ASSERT_TRUE(comms->lockChannel(from + 1, 1, true, false));
              instance.state.setNewChannel(from + 1, 1);
          } },
        { "a console attaches while the window drags", false,
          [this](Instance&) { attachConsole(); } },
    };
    constexpr int channel = 11;
    // Every case runs once per route, and each pass builds its own instance, so no gesture or
    // route setting carries over from one pass to the next.
    for (const auto route : { HostNotifier::Route::messageThread, HostNotifier::Route::audioThread })
    {
        for (const auto& c : cases)
        {
            const std::string what = std::string(c.what)
                                     + (route == HostNotifier::Route::audioThread ? " (audio route)" : " (message route)");
            auto instance = claim(channel);
            auto& state = instance->state;
            state.setHostCallRoute(route);
            if (c.consoleTouches)
            {
                attachConsole();
                // The tick starts the cycle, so the console's records below are taken from the
                // queue and applied.
                state.serviceTimer(2);
                console.sendRecord(ZCP::setParameterTouch(channel, ChFader, true));
                console.sendRecord(ZCP::setParameter(channel, ChFader, 0.3f));
                // Waiting for the value 0.3 proves the console's touch and move reached the
                // instance before the window opens its own gesture.
                ASSERT_TRUE(waitUntil([&] { return instance->value(ChFader) == 0.3f; })) << what;
            }
            // The window's gesture is opened through the state directly, not over the link, so it
            // must survive whatever ends the console's gesture.
            state.recordTouch(MnFader, true);
            state.recordParameter(MnFader, 0.6f, false);
            auto before = hostHears(*instance);
            if (c.consoleTouches)
            {
                EXPECT_TRUE(contains(before, began(ChFader))) << what;
            }
            EXPECT_TRUE(contains(before, began(MnFader))) << what;

            c.happen(*instance);
            state.serviceTimer(2); // one house-keeping tick
            const auto heard = hostHears(*instance);
            // ChFader's end is heard exactly when the console had touched it; in the
            // attach-while-dragging case there is no console gesture to end.
            EXPECT_EQ(contains(heard, ended(ChFader)), c.consoleTouches) << what;
            EXPECT_FALSE(contains(heard, ended(MnFader))) << what << ": the window's gesture is not the console's";
            for (const auto& event : heard)
                EXPECT_EQ(event.onMessageThread, route == HostNotifier::Route::messageThread) << what << ": " << event;

            state.recordTouch(MnFader, false);
            EXPECT_TRUE(contains(hostHears(*instance), ended(MnFader))) << what << ": the window's release is heard";

            // The timer is stopped first; the drop and restart cases leave a console attached, and
            // the last case attaches one, so the detach is conditional before the final tick and
            // the unlock.
            state.startCommsTimer(false);
            if (comms->consoleAttached())
                detachConsole();
            state.serviceTimer(2);
            comms->lockChannel(state.channel.load(), 1, false, false);
        }
    }
}

// A key the console holds down (Space: the host's transport) must not stay down in the
// X server once that console is gone: a lost heartbeat closes the link like a drop.
TEST_F(ConsoleLink, KeysTheConsoleHoldsDownAreReleasedWhenTheConsoleOrTheInstanceGoes)
{
    enum class Ending
    {
        linkDropped,
        reconnectedBetweenTicks,
        instanceClosed,
    };
    const struct
    {
        const char* name;
        Ending ending;
    } cases[] = {
        { "link dropped", Ending::linkDropped },
        { "console reconnected between two ticks", Ending::reconnectedBetweenTicks },
        { "instance closed while the console stays", Ending::instanceClosed },
    };
    // Exactly one press followed by one release of Space is expected, so both a missing release
    // and a doubled release fail the comparison.
    const std::vector<PostedKey> pressedAndReleased { { CSimKey::spaceBarKeyCode, true },
                                                      { CSimKey::spaceBarKeyCode, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingKeySender keys;
        auto instance = claim(5);
        // Injecting the recorder makes key events observable instead of posting them to the
        // display server.
        instance->state.setKeySender(keys);
        attachConsole();
        instance->state.serviceTimer(2); // the cycle starts

        ZC_KeyPress key;
        key.keyCode = CSimKey::spaceBarKeyCode;
        key.keyDown = 1;
        console.send(commandBlock(ZCP::keyPress, key, 5));
        // The recorder holding any entry shows the key-down was applied before the console goes.
        ASSERT_TRUE(waitUntil([&] { return !keys.snapshot().empty(); }));

        switch (c.ending)
        {
            case Ending::linkDropped:
                detachConsole();
                instance->state.serviceTimer(2);
                break;
            case Ending::reconnectedBetweenTicks:
            {
                const uint32_t generation = comms->getAttachGeneration();
                console.disconnect();
                ASSERT_TRUE(waitUntil([&] { return comms->getAttachGeneration() != generation || !comms->consoleAttached(); }));
                attachConsole();
                ASSERT_TRUE(waitUntil([&] { return comms->getAttachGeneration() != generation; }));
                instance->state.serviceTimer(2);
                break;
            }
            case Ending::instanceClosed:
                // Destroying the instance while the console stays attached must release the key on
                // its own, without any tick.
                instance.reset();
                break;
        }
        EXPECT_EQ(keys.snapshot(), pressedAndReleased);

        // For the instance-closed case the pointer is already empty and reset does nothing; for
        // the others it closes the instance before its channel is unlocked.
        instance.reset();
        comms->lockChannel(5, 1, false, false);
        if (comms->consoleAttached())
            detachConsole();
    }
}
