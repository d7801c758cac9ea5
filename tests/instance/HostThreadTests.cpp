// Hosts call from threads of their own: session save and restore, creation and
// destruction may run beside the message thread's timers and deliveries; and in
// some hosts console moves must reach the host from the audio thread only.
#include "ConsoleTestSupport.h"

#include "HostDelivery.h"
#include "SessionState.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <set>
#include <thread>

using namespace consoleTest;

namespace
{
std::string twoNames(const std::string& first, const std::string& second)
{
    // Pads each name with zero bytes to channelNameBytes and joins them, so the block carries two
    // fixed-width name slots; "Kick" takes 4 bytes followed by channelNameBytes − 4 zeros.
    std::string names = first;
    names.resize(ZCP::channelNameBytes, '\0');
    std::string other = second;
    other.resize(ZCP::channelNameBytes, '\0');
    return names + other;
}

bool anyChannelClaimed(CommsManagerInterface& comms)
{
    // Checks every channel number of the given comms manager for a claim.
    for (int c = 0; c < ZCP::numChannels; ++c)
        if (comms.channelInUse(c))
            return true;
    return false;
}

// Runs processBlock like an audio thread would, one block at a time.
void runBlocks(ZemlarkControlAudioProcessor& processor, int blocks)
{
    // A two-channel, 64-sample buffer and empty MIDI; processBlock runs on whichever thread calls
    // this.
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
        processor.processBlock(buffer, midi);
}
} // namespace

// ---- Save and restore beside the message thread ----

TEST(HostThreads, ASaveOnAHostThreadWhileConsoleNamesArriveSeesWholeNameSets)
{
    Instance instance(7);
    auto& state = instance.state;
    // Holds all four names ever sent, so a saved name outside this set means a save caught a
    // half-written name.
    const std::set<juce::String> firstNames { "Kick", "Snare", "Vox", "Gtr" };

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    std::vector<juce::MemoryBlock> saved;
    // The host thread saves in a loop; saved is touched only by it until the join.
    std::thread host([&] {
        while (!stop.load())
        {
            juce::MemoryBlock block;
            instance.processor.getStateInformation(block);
            saved.push_back(std::move(block));
            ++saves;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // At least 400 rounds and 50 saves so the two threads overlap for a while, but never past the
    // 20 s deadline.
    for (int i = 0; (i < 400 || saves.load() < 50) && std::chrono::steady_clock::now() < deadline; ++i)
    {
        const bool even = i % 2 == 0;
        // Rounds alternate the console's name pair between Kick/Snare and Vox/Gtr, and set
        // ChFader's name from this thread as well.
        instance.handle({ textBlock(ZCP::channelNames, even ? twoNames("Kick", "Snare") : twoNames("Vox", "Gtr"), 7) });
        state.setChannelName(ChFader, even ? "Kick" : "Vox");
    }
    stop = true;
    host.join();

    ASSERT_FALSE(saved.empty());
    for (const auto& block : saved)
    {
        const auto document = juce::AudioProcessor::getXmlFromBinary(block.getData(), int(block.getSize()));
        ASSERT_NE(document, nullptr);
        // Saved documents carry numNames and one attribute per name, ChannelName:0, ChannelName:1
        // and so on.
        const int count = document->getIntAttribute("numNames");
        for (int k = 0; k < count; ++k)
            EXPECT_TRUE(firstNames.count(document->getStringAttribute("ChannelName:" + juce::String(k))) == 1);
    }
}

TEST(HostThreads, ARestoreRacingTheClaimTimerLeavesExactlyOneClaim)
{
    juce::XmlElement document("ZemlarkControl");
    // A saved session asking for channel 40, restored in every round against the claim timer.
    document.setAttribute("channel", 40);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(document, block);

    for (int round = 0; round < 40; ++round)
    {
        {
            Instance instance(ZCP::noChannel);
            std::atomic<bool> go { false };
            // The host thread spins on go so that its restore starts as close as possible to this
            // thread's timer call.
            std::thread host([&] {
                while (!go.load())
                    std::this_thread::yield();
                instance.processor.setStateInformation(block.getData(), int(block.getSize()));
            });
            go = true;
            instance.state.serviceTimer(ZemlarkControlAudioProcessor::pollConsoleTimer);
            host.join();

            const int channel = instance.state.channel.load();
            // Either outcome of the race is accepted, channel 0 or the restored 40; what the test
            // holds to is a single claim.
            ASSERT_TRUE(channel == 0 || channel == 40) << "round " << round;
            int claimed = 0;
            for (int c = 0; c < ZCP::numChannels; ++c)
                claimed += instance.processor.comms->channelInUse(c) ? 1 : 0;
            EXPECT_EQ(claimed, 1) << "round " << round << ": a second claim would outlive the instance";
        }
        CommsManagerInterface* comms = nullptr;
        // Looked up through JUCE's shared-resource pointer after the instance's scope ended; no
        // channel may still be claimed.
        juce::SharedResourcePointer<CommsManagerInterface> shared;
        comms = &shared.get();
        ASSERT_FALSE(anyChannelClaimed(*comms)) << "round " << round << ": the instance's release freed everything";
    }
}

TEST(HostThreads, DamagedSessionBlocksAreRefusedBeforeParsing)
{
    // Builds a session block by hand: a 4-byte word, a 4-byte length that counts the closing zero
    // byte, then the text with that zero; "<a/>" would get length 5.
    const auto blockOfText = [](const std::string& xml) {
        juce::MemoryBlock block;
        const uint32_t magic = 0x21324356;
        const auto length = uint32_t(xml.size() + 1);
        block.append(&magic, 4);
        block.append(&length, 4);
        block.append(xml.c_str(), xml.size() + 1);
        return block;
    };
    // Each level adds "<a>" and "</a>", 7 bytes, so depth 20000 is 140000 bytes of nesting and
    // depth 200000 is 1400000.
    const auto nested = [](int depth) {
        std::string xml = "<ZemlarkControl channel=\"3\">";
        for (int i = 0; i < depth; ++i)
            xml += "<a>";
        for (int i = 0; i < depth; ++i)
            xml += "</a>";
        return xml + "</ZemlarkControl>";
    };
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    // Every case must be refused whole: the channel stays noChannel although each document names
    // channel 3.
    const Case cases[] {
        { "200 000 nested elements", blockOfText(nested(200000)) },
        { "nesting small enough to pass the size cap", blockOfText(nested(20000)) },
        { "one child element", blockOfText("<ZemlarkControl channel=\"3\"><Extra/></ZemlarkControl>") },
        { "a comment", blockOfText("<ZemlarkControl channel=\"3\"><!-- x --></ZemlarkControl>") },
        { "another root first", blockOfText("<Other/><ZemlarkControl channel=\"3\"/>") },
        { "over the size cap", blockOfText("<ZemlarkControl channel=\"3\" pad=\"" + std::string(300000, 'x') + "\"/>") },
    };
    for (const auto& c : cases)
    {
        Instance instance(ZCP::noChannel);
        instance.processor.setStateInformation(c.block.getData(), int(c.block.getSize()));
        EXPECT_EQ(instance.state.channel.load(), ZCP::noChannel) << c.what;
    }

    Instance accepted(ZCP::noChannel);
    // The accepted document carries an XML declaration and a trailing newline, and must restore
    // both the channel and the fader value.
    const auto good = blockOfText("<?xml version=\"1.0\"?>\n<ZemlarkControl channel=\"3\" ChFader=\"0.25\"/>\n");
    accepted.processor.setStateInformation(good.getData(), int(good.getSize()));
    EXPECT_EQ(accepted.state.channel.load(), 3) << "a document of ours still restores";
    EXPECT_FLOAT_EQ(accepted.value(ChFader), 0.25f);
}

TEST(HostThreads, AnInstanceDestroyedOnAHostThreadWhileItsTimersAndDeliveriesRunGoesCleanly)
{
    for (int round = 0; round < 20; ++round)
    {
        std::unique_ptr<ZemlarkControlAudioProcessor> processor;
        // The processor is built on a thread of its own, then given channel 9 and a housekeeping
        // timer firing every 1 ms.
        std::thread creator([&] { processor = std::make_unique<ZemlarkControlAudioProcessor>(); });
        creator.join();
        processor->consoleState.channel = 9;
        processor->startInstanceTimer(ZemlarkControlAudioProcessor::housekeepingTimer, 1);

        std::atomic<bool> stop { false };
        // Stands in for the console cycle, recording fader values until told to stop or after
        // 100000 rounds.
        std::thread cycle([&] {
            for (int i = 0; !stop.load() && i < 100000; ++i)
                processor->consoleState.recordParameter(ChFader, float(i % 100) / 100.0f, true);
        });
        // Lets timers and deliveries get going before the host starts tearing down.
        pumpMessagesFor(5);
        std::atomic<bool> gone { false };
        // The host thread stops and joins the cycle, then destroys the processor while this thread
        // keeps pumping messages, so destruction meets live timers and pending deliveries.
        std::thread host([&] {
            stop = true;
            cycle.join();
            processor.reset();
            gone = true;
        });
        // If destruction never finishes, the 5 s wait fails the round instead of hanging the run.
        EXPECT_TRUE(pumpMessagesUntil([&] { return gone.load(); }, 5000)) << "round " << round << ": no deadlock";
        host.join();
        pumpMessagesFor(2); // what was handed to the message thread goes now
    }
}

// ---- Hosts that must be called from the audio thread ----

TEST(HostThreads, OnTheAudioRouteAConsoleMoveReachesTheHostFromProcessBlockOnly)
{
    Instance instance(3);
    instance.state.setPopupHoldOffTime(0);
    // On this route host calls wait for processBlock instead of going to the message thread.
    instance.state.setHostCallRoute(HostNotifier::Route::audioThread);

    std::thread cycle([&] {
        instance.state.processConsoleData(touchBlock(3, ChFader, true));
        instance.state.processConsoleData(parameterBlock(3, ChFader, 0.25f));
        instance.state.processConsoleData(parameterBlock(3, ChFader, 0.5f));
        instance.state.processConsoleData(touchBlock(3, ChFader, false));
    });
    cycle.join();
    // Neither pumping nor an explicit delivery on the message thread may reach the host on this
    // route.
    pumpMessagesFor(30);
    instance.state.deliverHostCalls();
    EXPECT_TRUE(instance.host.take().empty()) << "nothing on the message thread";
    EXPECT_FLOAT_EQ(instance.value(ChFader), 0.5f) << "the parameter itself moved at once";

    // One block on a thread of its own delivers the whole ride: begin, a single value of 0.5 with
    // the 0.25 dropped, end, none on the message thread.
    std::thread audio([&] { runBlocks(instance.processor, 1); });
    audio.join();
    const auto heard = instance.host.take();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].kind, HostEvent::begin);
    EXPECT_EQ(heard[1].kind, HostEvent::value);
    EXPECT_FLOAT_EQ(heard[1].newValue, 0.5f) << "the ride's values coalesce to the latest";
    EXPECT_EQ(heard[2].kind, HostEvent::end);
    for (const auto& event : heard)
        EXPECT_FALSE(event.onMessageThread);
}

TEST(HostThreads, OnTheAudioRouteABurstIsSpreadOverBlocksAndAStoppedEngineNeverHoldsUpTheConsole)
{
    Instance instance(3);
    instance.state.setHostCallRoute(HostNotifier::Route::audioThread);

    // Section resets touch every control of their sections with begin, value and end.
    std::thread cycle([&] {
        for (auto section : { sectionEQ, sectionDynamics, sectionChannelAutomation, sectionFader })
            instance.state.resetSectionLocal(section);
        // The engine is stopped: a long ride keeps coming and must not wait for it.
        for (int i = 0; i < 20000; ++i)
            instance.state.recordParameter(MnFader, float(i % 1000) / 1000.0f, false);
        instance.state.recordParameter(MnFader, 0.75f, true);
    });
    // Everything above is queued before the first block runs.
    cycle.join();

    size_t total = 0;
    int blocks = 0;
    // Each block may pass at most maxHostCallsPerBlock calls; the loop stops at the first empty
    // block, and 200 blocks bound a queue that never drains.
    for (; blocks < 200; ++blocks)
    {
        runBlocks(instance.processor, 1);
        const auto heard = instance.host.take();
        EXPECT_LE(heard.size(), size_t(ZCLocalProcessorData::maxHostCallsPerBlock));
        if (heard.empty())
            break;
        total += heard.size();
    }
    // The lower bound uses integer division: a cap of 16 would require 120 / 16 = 7 blocks.
    EXPECT_GE(blocks, 3 * 40 / ZCLocalProcessorData::maxHostCallsPerBlock) << "spread over several blocks";
    EXPECT_LT(blocks, 200);
    EXPECT_GT(total, 0u);
    // The last record, 0.75, is the value left on the fader whatever happened to the calls before
    // it.
    EXPECT_FLOAT_EQ(instance.value(MnFader), 0.75f);
}

TEST(HostThreads, TheHostCallThreadFollowsHostFormatAndPreference)
{
    using zcHostDelivery::Preference;
    using Route = HostNotifier::Route;
    using W = juce::AudioProcessor::WrapperType;
    struct Case
    {
        Preference preference;
        W format;
        const char* host;
        Route expected;
    };
    // Automatic picks the audio route only for VST and VST3 under Ardour or Mixbus32C; LV2, other
    // hosts and an empty name stay on the message thread. An explicit preference wins, except that
    // Standalone stays on the message thread.
    const Case cases[] {
        { Preference::automatic, W::wrapperType_VST, "Ardour", Route::audioThread },
        { Preference::automatic, W::wrapperType_VST3, "Ardour", Route::audioThread },
        { Preference::automatic, W::wrapperType_VST3, "Mixbus32C", Route::audioThread },
        { Preference::automatic, W::wrapperType_LV2, "Ardour", Route::messageThread },
        { Preference::automatic, W::wrapperType_VST3, "REAPER", Route::messageThread },
        { Preference::automatic, W::wrapperType_VST, "", Route::messageThread },
        { Preference::audioThread, W::wrapperType_VST3, "SomeFork", Route::audioThread },
        { Preference::audioThread, W::wrapperType_LV2, "", Route::audioThread },
        { Preference::messageThread, W::wrapperType_VST, "Ardour", Route::messageThread },
        { Preference::audioThread, W::wrapperType_Standalone, "", Route::messageThread },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zcHostDelivery::chooseRoute(c.preference, c.format, c.host), c.expected)
            << c.host << " " << int(c.format) << " " << zcHostDelivery::preferenceText(c.preference);

    // Preference text is read with surrounding spaces and a capital letter accepted; text it does
    // not know falls back to automatic.
    EXPECT_EQ(zcHostDelivery::parsePreference(" Audio "), Preference::audioThread);
    EXPECT_EQ(zcHostDelivery::parsePreference("message"), Preference::messageThread);
    EXPECT_EQ(zcHostDelivery::parsePreference("sometimes"), Preference::automatic);
}

TEST(HostThreads, ANamedHostPicksTheRouteForTheInstance)
{
    Instance instance(ZCP::noChannel);
    // The test program is no plug-in format, so the host's name alone never moves it.
    instance.processor.learnHost("Ardour");
    EXPECT_EQ(instance.state.getHostCallRoute(), HostNotifier::Route::messageThread);
    // The host's name is still stored and reported even though the route did not move.
    EXPECT_EQ(instance.processor.getHostProductName(), "Ardour");
}

// ---- The VST3 host's edit interface ----

namespace
{
// A host's IComponentHandler that counts references instead of deleting itself.
class CountingComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    // Hands out this object for IComponentHandler or FUnknown and adds a reference, as the
    // COM-style contract asks; any other interface gets null and kNoInterface.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::Vst::IComponentHandler_iid)
            || Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::FUnknown_iid))
        {
            addRef();
            *object = this;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // References are only counted, never deleted on zero, since both handlers live on the test's
    // stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return Steinberg::uint32(++references); }
    Steinberg::uint32 PLUGIN_API release() override { return Steinberg::uint32(--references); }
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override { return edit("b", id); }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        // juce::String of 0.5 gives the entry "v0.5".
        return edit("v" + juce::String(value).toStdString(), id);
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override { return edit("e", id); }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }

    std::atomic<int> references { 1 }; // the host's own
    int edits = 0;
    std::string made; // as "b v0.5 e", for one parameter id
    Steinberg::Vst::ParamID lastId = 0;

private:
    // Every edit fails the test if it arrives after the count fell to 0, then appends its entry to
    // made and keeps the id.
    Steinberg::tresult edit(const std::string& what, Steinberg::Vst::ParamID id)
    {
        EXPECT_GT(references.load(), 0) << "called after its last reference went";
        ++edits;
        made += (made.empty() ? "" : " ") + what;
        lastId = id;
        return Steinberg::kResultOk;
    }
};
} // namespace

// JUCE's wrapper hands the handler over once, as the halves connect, and keeps its own
// reference only as long as the host's edit controller does: the audio route keeps one of
// its own, so a block after the host let go still calls a live object.
TEST(HostThreads, TheVst3HandlerIsHeldByItsOwnReferenceUntilReplacedOrGone)
{
    juce::AudioParameterFloat fader(juce::ParameterID("ChFader", 1), "ChFader", 0.0f, 1.0f, 0.5f);
    CountingComponentHandler host;
    CountingComponentHandler reconnected;
    const std::vector<juce::AudioProcessorParameter*> parameters { &fader };
    {
        HostEdits edits(parameters);
        edits.prepare(juce::AudioProcessor::wrapperType_VST3);
        // Taking the handler adds a reference of HostEdits' own, so the count goes from the host's
        // 1 to 2.
        edits.setVst3Handler(&host);
        EXPECT_EQ(host.references.load(), 2);

        host.release(); // the edit controller lets go: setComponentHandler(nullptr), terminate
        // With the host's reference gone, audio-thread calls still reach the handler, which
        // HostEdits' reference keeps alive.
        edits.performHostCallOnAudioThread({ HostCall::beginGesture, 0, 0, 0.0f });
        edits.performHostCallOnAudioThread({ HostCall::endGesture, 0, 0, 0.0f });
        EXPECT_EQ(host.edits, 2);

        edits.setVst3Handler(&reconnected);
        EXPECT_EQ(host.references.load(), 0) << "the replaced handler is given back";
        EXPECT_EQ(reconnected.references.load(), 2);
    }
    // Destroying HostEdits gives back its reference to the handler it still held.
    EXPECT_EQ(reconnected.references.load(), 1) << "given back when the processor goes";
}

// The final host call's way: on the audio route, VST3's handler when the host gave one,
// else the parameters' listeners (which the format's wrapper forwards); on the message
// route always the listeners, which JUCE's VST3 wrapper turns into the handler's calls.
TEST(HostThreads, AConsoleMoveReachesTheHostTheWayItsFormatAndRouteNeed)
{
    using Route = HostNotifier::Route;
    using W = juce::AudioProcessor::WrapperType;
    struct Case
    {
        const char* what;
        W format;
        bool handlerGiven;
        Route route;
        std::string handlerHeard;
        size_t listenersHeard;
        bool handlerMissing;
    };
    // Only VST3 on the audio route with a handler uses the handler; every other case ends at the
    // parameter listeners as begin, value, end, and VST3 on the audio route without a handler is
    // flagged as missing it.
    const Case cases[] {
        { "VST3 with a handler, audio route", W::wrapperType_VST3, true, Route::audioThread, "b v0.5 e", 0, false },
        { "VST3 without a handler, audio route", W::wrapperType_VST3, false, Route::audioThread, "", 3, true },
        { "VST2, audio route", W::wrapperType_VST, true, Route::audioThread, "", 3, false },
        { "VST3 with a handler, message route", W::wrapperType_VST3, true, Route::messageThread, "", 3, false },
    };
    for (const auto& c : cases)
    {
        CountingComponentHandler handler;
        Instance instance(3);
        instance.state.setPopupHoldOffTime(0);
        instance.state.getHostEdits().prepare(c.format);
        if (c.handlerGiven)
            instance.state.getHostEdits().setVst3Handler(&handler);
        instance.state.setHostCallRoute(c.route);

        // heard joins what the message route delivered during handle with what one block on an
        // audio thread delivered afterwards.
        auto heard = instance.handle({ touchBlock(3, ChFader, true), parameterBlock(3, ChFader, 0.5f),
                                       touchBlock(3, ChFader, false) });
        std::thread audio([&] { runBlocks(instance.processor, 1); });
        audio.join();
        for (const auto& event : instance.host.take())
            heard.push_back(event);

        EXPECT_EQ(handler.made, c.handlerHeard) << c.what;
        if (!c.handlerHeard.empty())
        {
            const auto& fader = dynamic_cast<juce::AudioProcessorParameterWithID&>(*instance.parameter(ChFader));
            // The handler must be called with the VST3 id derived from the fader's parameter ID.
            EXPECT_EQ(handler.lastId, zcHostDelivery::vst3ParameterId(fader.getParameterID())) << c.what;
        }
        EXPECT_EQ(heard.size(), c.listenersHeard) << c.what;
        EXPECT_EQ(instance.state.getHostEdits().vst3HandlerWasMissing(), c.handlerMissing) << c.what;
    }
}
