// The lock-free hand-overs between threads: the play-position snapshot, and the
// ordered host calls from the console cycle to the message thread.
#include "ConsoleTestSupport.h"

#include "PlayPositionExchange.h"

#include <atomic>
#include <mutex>
#include <thread>

using namespace consoleTest;

// ---- Snapshot exchange ----

namespace
{
// Every field carries the same count, so a torn copy shows as a mismatch.
struct Pattern
{
    // Each store puts the same count n into every field, cut to that field's width, so n = 300
    // gives d = uint8_t(300) = 44; a read that mixes two stores breaks one of the reader's
    // equalities.
    uint64_t a = 0;
    uint64_t b = 0;
    uint32_t c = 0;
    uint8_t d = 0;
};
} // namespace

TEST(SnapshotExchange, AReaderNeverSeesAHalfWrittenValue)
{
    // The writer makes 200000 stores while this thread reads; the loop also demands one read, so a
    // writer that finishes before the first load still gets checked.
    SnapshotExchange<Pattern> slot;
    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (uint64_t n = 1; n <= 200000; ++n)
            slot.store(Pattern { n, n, uint32_t(n), uint8_t(n) });
        done = true;
    });

    long reads = 0;
    uint64_t last = 0;
    while (!done.load() || reads == 0)
    {
        const Pattern seen = slot.load();
        ASSERT_EQ(seen.a, seen.b);
        ASSERT_EQ(uint32_t(seen.a), seen.c);
        ASSERT_EQ(uint8_t(seen.a), seen.d);
        // A load may skip stores but must never return an older value than the previous load did.
        ASSERT_GE(seen.a, last) << "values only move forward";
        last = seen.a;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(slot.load().a, 200000u);
    // The version is expected to equal the number of stores made, one per store.
    EXPECT_EQ(slot.getVersion(), 200000u);
}

TEST(SnapshotExchange, StartsWithTheDefaultValue)
{
    // A slot nobody stored to yields a default PlayPosition: stopped, frame rate unknown, version
    // 0.
    PlayPositionExchange slot;
    const PlayPosition position = slot.load();
    EXPECT_FALSE(position.isPlaying);
    EXPECT_EQ(position.frameRate, PlayPosition::frameRateUnknown);
    EXPECT_EQ(slot.getVersion(), 0u);
}

// ---- Host calls from another thread ----

namespace
{
// Records call indexes in delivery order; while delivering index 1 it posts index 100, which
// checks a post made from inside a delivery.
class RecordingTarget : public HostCallTarget
{
public:
    void performHostCall(const HostCall& call) override
    {
        order.push_back(call.index);
        if (notifier != nullptr && call.index == 1)
            notifier->post({ HostCall::valueChanged, 0, 100, 0.0f }); // posting from inside a delivery
    }
    std::vector<int> order;
    HostNotifier* notifier = nullptr;
};
} // namespace

TEST(HostNotifier, CallsFromAnotherThreadAreMadeOnTheMessageThreadInOrder)
{
    RecordingTarget target;
    HostNotifier notifier(target, 64);
    target.notifier = &notifier;

    std::thread producer([&] {
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(notifier.post({ HostCall::valueChanged, 0, int16_t(i), 0.0f }));
    });
    producer.join();
    // Posts from another thread only queue the call; the target sees nothing until the message
    // thread delivers.
    EXPECT_TRUE(target.order.empty()) << "nothing made on the producing thread";
    EXPECT_EQ(notifier.getNumWaiting(), 10);

    notifier.post({ HostCall::valueChanged, 0, 50, 0.0f }); // message thread: after everything waiting
    // The expected order shows the message-thread post first delivering all ten waiting calls,
    // then 50; index 100, posted while 1 was delivered, queues behind 50 instead of running inside
    // that delivery.
    EXPECT_EQ(target.order, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 50, 100 }))
        << "calls are made in the order they were posted, also one posted during a delivery";
}

TEST(HostNotifier, AFullQueueRefusesFurtherCallsAndTheAsyncDeliveryDrainsIt)
{
    RecordingTarget target;
    // With room for 8, the producer's ninth post is refused rather than waiting, leaving free
    // space 0.
    HostNotifier notifier(target, 8);
    std::vector<bool> accepted;
    std::thread producer([&] {
        for (int i = 0; i < 9; ++i)
            accepted.push_back(notifier.post({ HostCall::valueChanged, 0, int16_t(i + 2), 0.0f }));
    });
    producer.join();
    EXPECT_EQ(accepted, (std::vector<bool> { true, true, true, true, true, true, true, true, false }));
    EXPECT_EQ(notifier.getFreeSpace(), 0);

    // Nobody calls deliverPending here, so the eight calls can only arrive through the delivery
    // the notifier schedules on the message loop; draining them gives back all 8 slots.
    pumpMessagesFor(50);
    EXPECT_EQ(target.order.size(), 8u);
    EXPECT_EQ(notifier.getFreeSpace(), 8);
}

TEST(HostNotifier, TwoThreadsPostingAtOnceLoseNoCall)
{
    struct CountingTarget : HostCallTarget
    {
        void performHostCall(const HostCall& call) override
        {
            std::lock_guard<std::mutex> guard(lock);
            // Counting per index catches both a lost call (count 0) and a doubled one (count 2).
            ++seen[size_t(call.index)];
        }
        std::mutex lock;
        std::vector<int> seen = std::vector<int>(2000, 0);
    } target;
    // 4096 slots take all 2000 posts, so every post must succeed and any loss can only come from
    // the two producers racing.
    HostNotifier notifier(target, 4096);

    auto producer = [&](int first) {
        for (int i = first; i < first + 1000; ++i)
            ASSERT_TRUE(notifier.post({ HostCall::valueChanged, 0, int16_t(i), 0.0f }));
    };
    std::thread a(producer, 0);
    std::thread b(producer, 1000);
    a.join();
    b.join();
    notifier.deliverPending();
    EXPECT_EQ(target.seen, std::vector<int>(2000, 1));
}

// ---- Console moves made on the console cycle's thread ----

TEST(HostNotifier, AConsoleMoveOnTheCycleThreadReachesTheHostWithItsGestureOnTheMessageThread)
{
    Instance instance(ZCP::masterChannel);
    instance.state.setPopupHoldOffTime(0);

    // A separate thread stands in for the console cycle: Rev3 moves with no touch, the fader moves
    // between touch on and touch off.
    std::thread cycle([&] {
        instance.state.processConsoleData(parameterBlock(ZCP::masterChannel, MasterRev3, 0.25f));
        instance.state.processConsoleData(touchBlock(ZCP::masterChannel, MasterFader2, true));
        instance.state.processConsoleData(parameterBlock(ZCP::masterChannel, MasterFader2, 0.5f));
        instance.state.processConsoleData(touchBlock(ZCP::masterChannel, MasterFader2, false));
    });
    cycle.join();

    EXPECT_TRUE(instance.host.take().empty()) << "the host hears nothing from the cycle's thread";
    EXPECT_FLOAT_EQ(instance.value(MasterRev3), 0.25f) << "the value itself is set at once";
    // The fader is expected to be flagged as moved by the console right after the cycle, before
    // any delivery.
    EXPECT_TRUE(instance.state.getConsoleMove(MasterFader2));

    pumpMessagesFor(50);
    const auto heard = instance.host.take();
    // Rev3's move, which came without a touch, is still expected wrapped in a begin and end of its
    // own; the fader's touch blocks give its begin and end.
    EXPECT_EQ(heard, (std::vector<HostEvent> { began(MasterRev3), changed(MasterRev3, 0.25f), ended(MasterRev3),
                                               began(MasterFader2), changed(MasterFader2, 0.5f), ended(MasterFader2) }));
    for (const auto& e : heard)
        EXPECT_TRUE(e.onMessageThread) << e;
}

TEST(HostNotifier, ParameterListenersHearConsoleMovesOnTheMessageThreadToo)
{
    // Listens on the parameter itself rather than on the processor, and notes whether every
    // callback ran on the message thread.
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int index, float v) override
        {
            values.emplace_back(index, v);
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        }
        void parameterGestureChanged(int index, bool starting) override
        {
            gestures.emplace_back(index, starting);
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        }
        std::vector<std::pair<int, float>> values;
        std::vector<std::pair<int, bool>> gestures;
        bool allOnMessageThread = true;
    } listener;

    Instance instance(5);
    auto* fader = instance.parameter(ChFader);
    fader->addListener(&listener);
    std::thread cycle([&] {
        instance.state.processConsoleData(touchBlock(5, ChFader, true));
        instance.state.processConsoleData(parameterBlock(5, ChFader, 0.125f));
        instance.state.processConsoleData(touchBlock(5, ChFader, false));
    });
    cycle.join();
    // Delivered explicitly on this thread rather than by pumping the message loop.
    instance.state.deliverHostCalls();
    fader->removeListener(&listener);

    EXPECT_EQ(listener.gestures, (std::vector<std::pair<int, bool>> { { ChFader, true }, { ChFader, false } }));
    EXPECT_EQ(listener.values, (std::vector<std::pair<int, float>> { { ChFader, 0.125f } }));
    EXPECT_TRUE(listener.allOnMessageThread);
}

TEST(HostNotifier, EditorGesturesOnTheMessageThreadGoStraightToTheHost)
{
    Instance instance(5);
    // Recorded on the message thread, these reach the host at once with no pumping; toggling a
    // fresh instance's ChCut is heard as begin, 1.0, end.
    instance.state.recordTouch(ChFader, true);
    instance.state.recordParameter(ChFader, 0.5f, false);
    instance.state.recordTouch(ChFader, false);
    instance.state.recordToggledParameter(ChCut);
    EXPECT_EQ(instance.host.take(), (std::vector<HostEvent> { began(ChFader), changed(ChFader, 0.5f), ended(ChFader),
                                                              began(ChCut), changed(ChCut, 1.0f), ended(ChCut) }));
}
