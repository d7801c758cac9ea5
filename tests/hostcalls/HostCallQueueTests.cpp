// The host-call queue: order, coalescing, the per-delivery budget, gesture
// bookkeeping, and the fixed-memory overflow a stopped audio thread relies on.
#include "HostCallQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Indices below this count are the controls the queue coalesces; the threaded test uses 500 and
// 501 to stay outside them.
constexpr int numControls = 108;

// Builds the three kinds of call a control makes. The second field stays 0, and the gesture edges
// carry a value of 0 that text never prints.
HostCall begin(int c) { return { HostCall::beginGesture, 0, int16_t(c), 0.0f }; }
HostCall value(int c, float v) { return { HostCall::valueChanged, 0, int16_t(c), v }; }
HostCall end(int c) { return { HostCall::endGesture, 0, int16_t(c), 0.0f }; }

// Gives one token per call: a kind letter and an index, plus the number for a value as ostream
// prints a float, so 0.5f reads 0.5 and 1.0f reads 1.
std::string text(const HostCall& call)
{
    std::ostringstream out;
    switch (call.kind)
    {
        case HostCall::beginGesture: out << "b" << call.index; break;
        case HostCall::valueChanged: out << "v" << call.index << "=" << call.value; break;
        case HostCall::endGesture: out << "e" << call.index; break;
        // An instance action prints its action number, not a control index.
        case HostCall::instanceAction: out << "a" << int(call.action); break;
    }
    return out.str();
}

// Everything one delivery makes, as "b3 v3=0.5 e3".
std::string deliver(HostCallQueue& queue, int maxCalls = 1000)
{
    std::string made;
    // Tokens are joined by single spaces with none in front, so an empty delivery gives "".
    queue.deliver(maxCalls, [&made](const HostCall& call) { made += (made.empty() ? "" : " ") + text(call); });
    return made;
}

// The same overflow flag goes to every push: with false a full FIFO refuses, and with true the
// call goes to that control's mailbox.
void pushAll(HostCallQueue& queue, std::initializer_list<HostCall> calls, bool overflow = false)
{
    for (const auto& call : calls)
        queue.push(call, overflow);
}
} // namespace

TEST(HostCallQueue, CoalescesValuesOnlyWhereNoGestureLiesBetween)
{
    struct Case
    {
        const char* what;
        std::vector<HostCall> pushed;
        std::string delivered;
    };
    const std::vector<Case> cases {
        { "a ride of one control costs one call", { value(36, 0.1f), value(36, 0.2f), value(36, 0.3f) }, "v36=0.3" },
        { "controls are coalesced each on their own",
          { value(1, 0.1f), value(2, 0.1f), value(1, 0.2f), value(2, 0.2f) },
          "v1=0.2 v2=0.2" },
        { "a touched ride keeps its gesture around the latest value",
          { begin(36), value(36, 0.1f), value(36, 0.2f), end(36) },
          "b36 v36=0.2 e36" },
        { "two gestures keep their own values",
          { begin(36), value(36, 0.1f), end(36), begin(36), value(36, 0.9f), end(36) },
          "b36 v36=0.1 e36 b36 v36=0.9 e36" },
        { "a value before a touch is not moved into it",
          { value(36, 0.1f), begin(36), value(36, 0.2f), end(36) },
          "v36=0.1 b36 v36=0.2 e36" },
        { "a release without a touch never reaches the host", { end(5), value(5, 0.5f) }, "v5=0.5" },
        { "a second touch on an open gesture never reaches the host",
          { begin(5), begin(5), end(5) },
          "b5 e5" },
    };
    for (const auto& c : cases)
    {
        // Each case gets a fresh queue whose capacity of 64 exceeds any case's pushes, so every
        // push is queued and none overflows.
        HostCallQueue queue(64, numControls);
        for (const auto& call : c.pushed)
            ASSERT_EQ(queue.push(call, false), HostCallQueue::PushResult::queued) << c.what;
        // Coalescing happens when calls are delivered, not when they are pushed: three queued
        // values of control 36 come out as the single call v36=0.3.
        EXPECT_EQ(deliver(queue), c.delivered) << c.what;
    }
}

TEST(HostCallQueue, ADeliveryMakesNoMoreCallsThanItsBudgetAndTheNextGoesOnInOrder)
{
    // A capacity of 4096 holds all 3 × 108 = 324 calls without overflow.
    HostCallQueue queue(4096, numControls);
    for (int c = 0; c < numControls; ++c)
        pushAll(queue, { begin(c), value(c, 0.5f), end(c) });

    std::vector<HostCall> made;
    int deliveries = 0;
    // The cap of 1000 deliveries stops the loop if a delivery ever makes no progress.
    while (made.size() < size_t(3 * numControls) && deliveries < 1000)
    {
        const int count = queue.deliver(16, [&made](const HostCall& call) { made.push_back(call); });
        ASSERT_LE(count, 16);
        ++deliveries;
    }
    ASSERT_EQ(made.size(), size_t(3 * numControls));
    // (324 + 15) / 16 = 21 deliveries, that is twenty of 16 calls and one of 4. Any more would
    // mean a delivery stopped short of its budget while calls were waiting.
    EXPECT_EQ(deliveries, (3 * numControls + 15) / 16) << "every delivery used its whole budget";
    for (int c = 0; c < numControls; ++c)
    {
        // Begin, value and end of one control never fold together, so each control keeps its three
        // calls in push order.
        EXPECT_EQ(made[size_t(3 * c)].kind, HostCall::beginGesture);
        EXPECT_EQ(made[size_t(3 * c + 1)].kind, HostCall::valueChanged);
        EXPECT_EQ(made[size_t(3 * c + 2)].kind, HostCall::endGesture);
        EXPECT_EQ(made[size_t(3 * c)].index, c);
    }
}

TEST(HostCallQueue, AFullQueueRefusesWithoutOverflowAndKeepsTheLatestStateWithIt)
{
    HostCallQueue refusing(4, numControls);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(refusing.push(value(i, 0.1f), false), HostCallQueue::PushResult::queued);
    // With overflow off, a full FIFO stores nothing and says so.
    EXPECT_EQ(refusing.push(value(9, 0.1f), false), HostCallQueue::PushResult::refused);

    // The consumer is away (engine stopped): a touched ride goes on long after the FIFO filled.
    HostCallQueue queue(4, numControls);
    pushAll(queue, { value(1, 0.1f), value(2, 0.1f), value(3, 0.1f), value(4, 0.1f) }, true);
    // The four values already fill the FIFO, so the touch goes to control 36's mailbox.
    EXPECT_EQ(queue.push(begin(36), true), HostCallQueue::PushResult::mailbox);
    // All 5000 values fold into the mailbox's latest one, 5000/5000 = 1, which prints as v36=1.
    for (int step = 1; step <= 5000; ++step)
        queue.push(value(36, float(step) / 5000.0f), true);
    queue.push(end(36), true);
    EXPECT_TRUE(queue.isOverflowing());

    EXPECT_EQ(deliver(queue), "v1=0.1 v2=0.1 v3=0.1 v4=0.1 b36 v36=1 e36")
        << "the FIFO first, then the ride as one gesture with its latest value";
    EXPECT_FALSE(queue.isOverflowing());
    // Once a delivery has drained both the FIFO and the mailboxes, overflow ends and pushes go to
    // the FIFO again.
    EXPECT_EQ(queue.push(value(7, 0.7f), true), HostCallQueue::PushResult::queued) << "back to the FIFO once drained";
    EXPECT_EQ(deliver(queue), "v7=0.7");
}

TEST(HostCallQueue, AnOpenGestureIsClosedWhenItsEndWentToTheOverflow)
{
    HostCallQueue queue(2, numControls);
    pushAll(queue, { begin(36), value(36, 0.2f) }, true);
    // The host has now heard the begin, so control 36 has a gesture open on the host side.
    EXPECT_EQ(deliver(queue), "b36 v36=0.2");
    pushAll(queue, { value(1, 0.1f), value(2, 0.1f) }, true);
    EXPECT_EQ(queue.push(value(36, 0.6f), true), HostCallQueue::PushResult::mailbox);
    EXPECT_EQ(queue.push(end(36), true), HostCallQueue::PushResult::mailbox);
    // The mailbox's end closes the gesture whose begin went through the FIFO in an earlier
    // delivery.
    EXPECT_EQ(deliver(queue), "v1=0.1 v2=0.1 v36=0.6 e36") << "the host's gesture never stays open";
}

// The audio thread is away and the FIFO has overflowed: what a control's mailbox gives
// back keeps the gesture edges in order. Each case starts with a full FIFO of other
// controls (and, where `openBefore`, a gesture of control 36 the host already heard begin);
// `later` is posted once the mailbox went out (audio resumed).
TEST(HostCallQueue, AMailboxKeepsTheOrderOfGestureEdges)
{
    struct Case
    {
        const char* what;
        bool openBefore;
        std::vector<HostCall> overflowed;
        std::string fromMailbox;
        std::vector<HostCall> later;
        std::string afterwards;
    };
    const std::vector<Case> cases {
        { "touch, 0.5, release, touch, 0.7; then 0.8 and release after audio resumed", false,
          { begin(36), value(36, 0.5f), end(36), begin(36), value(36, 0.7f) },
          "b36 v36=0.5 e36 b36 v36=0.7",
          { value(36, 0.8f), end(36) },
          "v36=0.8 e36" },
        { "the open gesture's release, then a new touch", true,
          { value(36, 0.3f), end(36), begin(36), value(36, 0.4f) },
          "v36=0.3 e36 b36 v36=0.4",
          { end(36) },
          "e36" },
        { "a value after a release stays after it", false,
          { begin(36), value(36, 0.2f), end(36), value(36, 0.9f) },
          "b36 v36=0.2 e36 v36=0.9",
          {},
          "" },
        { "a value before a touch stays before it", false,
          { value(36, 0.1f), begin(36), value(36, 0.2f), end(36) },
          "v36=0.1 b36 v36=0.2 e36",
          {},
          "" },
        { "complete gestures fold into one with the latest value", false,
          { begin(36), value(36, 0.1f), end(36), begin(36), value(36, 0.2f), end(36), begin(36), value(36, 0.3f) },
          "b36 v36=0.2 e36 b36 v36=0.3",
          { end(36) },
          "e36" },
        { "a release nobody touched and a second touch are dropped", false,
          { end(36), begin(36), begin(36), value(36, 0.6f) },
          "b36 v36=0.6",
          { end(36), end(36) },
          "e36" },
    };
    for (const auto& c : cases)
    {
        // Capacity 2, so the two values of controls 1 and 2 fill the FIFO and every later push in
        // the case overflows.
        HostCallQueue queue(2, numControls);
        if (c.openBefore)
        {
            // The FIFO is still empty, so this touch is queued and the host hears it before
            // anything overflows.
            queue.push(begin(36), true);
            ASSERT_EQ(deliver(queue), "b36") << c.what;
        }
        pushAll(queue, { value(1, 0.1f), value(2, 0.1f) }, true);
        for (const auto& call : c.overflowed)
            ASSERT_EQ(queue.push(call, true), HostCallQueue::PushResult::mailbox) << c.what;
        // The FIFO's two calls always come before what the mailbox gives back.
        EXPECT_EQ(deliver(queue), "v1=0.1 v2=0.1 " + c.fromMailbox) << c.what;
        EXPECT_FALSE(queue.isOverflowing()) << c.what;
        for (const auto& call : c.later)
            queue.push(call, true);
        EXPECT_EQ(deliver(queue), c.afterwards) << c.what;
    }
}

// A box is taken whole: a budget too small for it leaves it for the next delivery.
TEST(HostCallQueue, AMailboxIsTakenWholeWithinTheBudget)
{
    // Capacity 1: the first value fills the FIFO.
    HostCallQueue queue(1, numControls);
    queue.push(value(1, 0.1f), true);
    // Control 3's value goes to its own mailbox, and the five calls of control 36 go to another.
    pushAll(queue, { value(3, 0.3f), begin(36), value(36, 0.5f), end(36), begin(36), value(36, 0.7f) }, true);
    // v1 and v3 use 2 of the 3 calls; control 36's box needs 5 calls, more than the 1 left, so it
    // waits.
    EXPECT_EQ(deliver(queue, 3), "v1=0.1 v3=0.3") << "the five calls of control 36 wait";
    // The first box of a delivery goes out whole even when it is larger than the budget of 3.
    EXPECT_EQ(deliver(queue, 3), "b36 v36=0.5 e36 b36 v36=0.7") << "a delivery's first box goes whole";
}

TEST(HostCallQueue, ACallPushedFromInsideADeliveryComesAfterThoseWaiting)
{
    HostCallQueue queue(16, numControls);
    pushAll(queue, { value(1, 0.1f), value(2, 0.2f), value(3, 0.3f) });
    std::string made;
    queue.deliver(100, [&](const HostCall& call) {
        made += text(call) + " ";
        if (call.index == 1)
        {
            // Pushed while v1 is being delivered, this value lands behind v2 and v3, which were
            // already waiting.
            queue.push(value(100, 1.0f), false);
            // A deliver called from inside a delivery makes no calls and returns 0.
            EXPECT_EQ(queue.deliver(100, [](const HostCall&) { FAIL() << "a nested delivery makes nothing"; }), 0);
        }
    });
    EXPECT_EQ(made, "v1=0.1 v2=0.2 v3=0.3 v100=1 ");
}

TEST(HostCallQueue, ProducersOnTwoThreadsAndAConsumerOnAThirdLoseNothingAndKeepEachThreadsOrder)
{
    // Indices outside the controls are never coalesced: each carries its producer and count.
    constexpr int perProducer = 20000;
    HostCallQueue queue(256, numControls);
    std::atomic<int> finished { 0 };
    // Producers yield and retry whenever a push is refused, so no call is lost.
    auto producer = [&](int16_t index) {
        for (int i = 0; i < perProducer; ++i)
            while (queue.push({ HostCall::valueChanged, 0, index, float(i) }, false) != HostCallQueue::PushResult::queued)
                std::this_thread::yield();
        ++finished;
    };
    std::thread a(producer, int16_t(500));
    std::thread b(producer, int16_t(501));

    std::vector<float> last { -1.0f, -1.0f };
    int received = 0;
    bool inOrder = true;
    const auto consume = [&](const HostCall& call) {
        // Each producer index picks its own slot; a slot starts at -1 so that producer's first
        // value, 0, passes the check.
        auto& previous = last[size_t(call.index - 500)];
        // The values are counts from 0 to 19999, held exactly in a float, so each one must equal
        // the previous value plus 1.
        inOrder = inOrder && call.value == previous + 1.0f;
        previous = call.value;
        ++received;
    };
    // Keeps going until both producers are done and nothing is waiting.
    while (finished.load() < 2 || queue.getNumWaiting() > 0)
        if (queue.deliver(32, consume) == 0)
            std::this_thread::yield();
    a.join();
    b.join();
    // After the joins, one last delivery with a large budget takes any leftovers.
    queue.deliver(1 << 20, consume);
    EXPECT_EQ(received, 2 * perProducer);
    EXPECT_TRUE(inOrder);
}

// A console framing every move in a touch while the audio thread comes and goes: through
// FIFO and mailboxes alike the host hears every value inside a gesture, and the last one.
TEST(HostCallQueue, FramedMovesStayFramedWhileTheConsumerComesAndGoesBesideTheProducer)
{
    constexpr int rides = 20000;
    // A capacity of 8 makes the FIFO overflow into mailboxes again and again.
    HostCallQueue queue(8, numControls);
    std::atomic<bool> produced { false };
    std::thread producer([&] {
        for (int i = 1; i <= rides; ++i)
            pushAll(queue, { begin(36), value(36, float(i)), value(36, float(i) + 0.5f), end(36) }, true);
        produced = true;
    });

    bool open = false;
    int outside = 0;
    float last = 0.0f;
    const auto consume = [&](const HostCall& call) {
        if (call.kind == HostCall::beginGesture)
            open = true;
        else if (call.kind == HostCall::endGesture)
            open = false;
        else
        {
            // Counts values that reach the host while no gesture is open.
            outside += open ? 0 : 1;
            last = call.value;
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop runs while the producer is still pushing or anything sits in the FIFO or a mailbox;
    // the deadline keeps a stuck queue from hanging the test.
    for (int round = 0; (!produced.load() || queue.getNumWaiting() > 0 || queue.isOverflowing())
                        && std::chrono::steady_clock::now() < deadline;
         ++round)
    {
        queue.deliver(16, consume);
        // A pause on every 64th round lets the FIFO fill and spill into mailboxes.
        if (round % 64 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // a stopped engine, now and then
    }
    producer.join();
    queue.deliver(1 << 20, consume);
    EXPECT_EQ(outside, 0);
    EXPECT_FALSE(open);
    // The final value must be the last ride's second value, 20000 + 0.5 = 20000.5.
    EXPECT_EQ(last, float(rides) + 0.5f);
}

TEST(HostCallQueue, DiscardDropsTheFifoAndTheOverflow)
{
    HostCallQueue queue(2, numControls);
    // Capacity 2, so the third value goes to a mailbox and overflow is on.
    pushAll(queue, { value(1, 0.1f), value(2, 0.2f), value(3, 0.3f) }, true);
    // Both the FIFO and the mailboxes are emptied, and nothing is delivered afterwards.
    queue.discard();
    EXPECT_EQ(queue.getNumWaiting(), 0);
    EXPECT_FALSE(queue.isOverflowing());
    EXPECT_EQ(deliver(queue), "");
}
