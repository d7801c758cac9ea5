/*
 * Tests the bounded queues and the thread namer. QueueSignal is a FIFO limited by item count and,
 * optionally, by bytes, with places and bytes reserved for callers that ask for them. push waits
 * for room, tryPush never waits, and setReleaseLocks ends waiting calls with DataClosingDown.
 * QueueCallback delivers each pushed item on its own thread to a callback, together with an
 * identifier that setID can change, and endComms joins that thread. The helpers build int items,
 * turn a closing-down throw into its code, and poll a condition for about five seconds.
 */
#include "QueueSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using aComms::GenericCommsBaseError;
using IntQueue = QueueSignal<std::shared_ptr<int>>;
using IntCallbackQueue = QueueCallback<std::shared_ptr<int>>;

namespace
{
std::shared_ptr<int> item(int value)
{
    return std::make_shared<int>(value);
}

// Returns the code of a thrown GenericCommsBaseError, or -1 when f returns normally. Any other
// exception passes through.
template <typename F>
int closingDownCode(F&& f)
{
    try
    {
        f();
    }
    catch (const GenericCommsBaseError& e)
    {
        return e.getCode();
    }
    return -1;
}

// Up to 5000 polls 1 ms apart, so it gives up after at least about five seconds.
bool eventually(const std::function<bool()>& predicate)
{
    for (int i = 0; i < 5000; ++i)
    {
        if (predicate())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}
} // namespace

TEST(QueueSignal, TimedPopOnAnEmptyQueueReturnsFalseAtOnceAndLeavesTheTargetAlone)
{
    IntQueue queue("q", 10);
    auto out = item(5);
    const auto start = std::chrono::steady_clock::now();
    // A zero timeout returns at once, and a failed pop leaves out holding its old value.
    EXPECT_FALSE(queue.pop(out, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(*out, 5);
    queue.clearQ();
    EXPECT_TRUE(queue.empty());
}

TEST(QueueSignal, ItemsComeOutInTheOrderTheyWentIn)
{
    IntQueue queue("q", 10);
    for (int i = 0; i < 5; ++i)
        queue.push(item(i));
    EXPECT_EQ(queue.getCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*queue.pop(), i);
    EXPECT_TRUE(queue.empty());
}

TEST(QueueSignal, ClearDropsEveryItem)
{
    IntQueue queue("q", 10);
    auto watched = item(1);
    queue.push(watched);
    queue.push(item(2));
    queue.clearQ();
    EXPECT_EQ(queue.getCount(), 0);
    // A use count of 1 shows the queue kept no copy after clearQ.
    EXPECT_EQ(watched.use_count(), 1);
}

TEST(QueueSignal, PushOnAFullQueueWaitsForAPop)
{
    IntQueue queue("q", 2);
    queue.push(item(1));
    queue.push(item(2));
    EXPECT_TRUE(queue.full());

    std::atomic<bool> pushed { false };
    std::thread producer([&] {
        queue.push(item(3));
        pushed = true;
    });
    // After 30 ms the producer must still be waiting on the full queue. Popping item 1 frees the
    // place it needs.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(pushed.load());
    EXPECT_EQ(*queue.pop(), 1);
    producer.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(*queue.pop(), 2);
    // The item that had to wait still comes out last, after the ones already queued.
    EXPECT_EQ(*queue.pop(), 3);
}

TEST(QueueSignal, ReleaseEndsABlockedPopWithClosingDown)
{
    IntQueue queue("q", 2);
    std::atomic<int> code { 0 };
    std::thread consumer([&] { code = closingDownCode([&] { queue.pop(); }); });
    std::this_thread::sleep_for(20ms);
    // Wakes the consumer waiting on the empty queue, which leaves pop by throwing DataClosingDown.
    queue.setReleaseLocks();
    consumer.join();
    EXPECT_EQ(code.load(), GenericCommsBaseError::DataClosingDown);
}

TEST(QueueSignal, ReleaseEndsABlockedPushOnAFullQueueWithClosingDown)
{
    IntQueue queue("q", 1);
    queue.push(item(1));
    std::atomic<int> code { 0 };
    std::thread producer([&] { code = closingDownCode([&] { queue.push(item(2)); }); });
    std::this_thread::sleep_for(20ms);
    queue.setReleaseLocks();
    producer.join();
    EXPECT_EQ(code.load(), GenericCommsBaseError::DataClosingDown);
}

TEST(QueueSignal, AReleasedQueueRefusesEveryPopButStillTakesPushesWhileNotFull)
{
    IntQueue queue("q", 5);
    queue.push(item(1));
    queue.setReleaseLocks();
    std::shared_ptr<int> out;
    EXPECT_EQ(closingDownCode([&] { queue.pop(); }), GenericCommsBaseError::DataClosingDown);
    EXPECT_EQ(closingDownCode([&] { queue.pop(out, 10); }), GenericCommsBaseError::DataClosingDown);
    // -1 means no exception. A released queue still takes a push while it has room.
    EXPECT_EQ(closingDownCode([&] { queue.push(item(2)); }), -1);
    EXPECT_EQ(queue.getCount(), 2);
}

TEST(QueueCallback, DeliversInOrderOnOneThreadWithTheIdentifierUntilSetIdChangesIt)
{
    std::mutex mutex;
    std::vector<std::pair<unsigned, int>> calls;
    std::vector<std::thread::id> threads;
    IntCallbackQueue queue(
        [&](unsigned id, std::shared_ptr<int> value) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(id, *value);
            threads.push_back(std::this_thread::get_id());
        },
        ~0u, "cb", 100);

    for (int i = 0; i < 3; ++i)
        queue.push(item(i));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size() == 3;
    }));
    // Takes effect for items delivered after it, so item 3 is reported with 12.
    queue.setID(12);
    queue.push(item(3));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size() == 4;
    }));

    std::lock_guard<std::mutex> lock(mutex);
    const std::vector<std::pair<unsigned, int>> expected { { ~0u, 0 }, { ~0u, 1 }, { ~0u, 2 }, { 12u, 3 } };
    EXPECT_EQ(calls, expected);
    for (const auto& id : threads)
        EXPECT_EQ(id, threads.front());
    // Delivery happens on one thread, and never on the test thread.
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(QueueCallback, EndCommsReturnsAfterTheThreadEndsAndLeavesQueuedItemsUndelivered)
{
    std::atomic<int> delivered { 0 };
    std::atomic<bool> gate { false };
    IntCallbackQueue queue(
        [&](unsigned, std::shared_ptr<int>) {
            while (!gate.load())
                std::this_thread::sleep_for(1ms);
            ++delivered;
        },
        0, "cb", 100);
    queue.push(item(1));
    // An empty queue means the dispatch thread has taken item 1 and is held inside the callback by
    // the gate.
    ASSERT_TRUE(eventually([&] { return queue.empty(); })); // the first one is being delivered
    queue.push(item(2));
    queue.push(item(3));

    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        gate = true;
    });
    // Waits for the dispatch thread. It ends once the gate opens and item 1 finishes, and does not
    // deliver items 2 and 3.
    queue.endComms();
    releaser.join();
    EXPECT_FALSE(queue.isRunning());
    EXPECT_EQ(delivered.load(), 1);
    EXPECT_EQ(queue.getCount(), 2);
}

TEST(QueueCallback, ACallbackThatThrowsEndsDelivery)
{
    std::atomic<int> calls { 0 };
    IntCallbackQueue queue(
        [&](unsigned, std::shared_ptr<int>) {
            ++calls;
            throw std::runtime_error("boom");
        },
        0, "cb", 100);
    queue.push(item(1));
    // The thrown exception ends the dispatch thread, so isRunning becomes false.
    ASSERT_TRUE(eventually([&] { return !queue.isRunning(); }));
    queue.push(item(2));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 1);
    // Item 2 stays queued because nothing delivers any more.
    EXPECT_EQ(queue.getCount(), 1);
}

TEST(QueueCallback, ASecondStartWhileRunningStartsNothingAndRaisesTheDebugHook)
{
    std::atomic<int> calls { 0 };
    IntCallbackQueue queue([&](unsigned, std::shared_ptr<int>) { ++calls; }, 0, "cb", 100);
    const long hooks = korLogging::debugHookCount();
    // The constructor has already started delivery, so this second start only raises the debug
    // hook and delivery carries on.
    queue.startComms();
    EXPECT_EQ(korLogging::debugHookCount(), hooks + 1);
    queue.push(item(1));
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
}

TEST(QueueCallback, ReleasingTheQueueEndsTheDispatchThread)
{
    IntCallbackQueue queue([](unsigned, std::shared_ptr<int>) {}, 0, "cb", 100);
    queue.setReleaseLocks();
    // The release ends the dispatch thread's wait for items, so the join completes.
    queue.endComms(); // joins: would hang if the release had not ended the wait
    SUCCEED();
}

TEST(ThreadNamer, KeepsTheWholeNameAndGivesTheOsItsFirstFifteenCharacters)
{
    std::string stored, osName;
    std::thread([&] {
        // The stored name is the two parts joined. The OS name is cut to its first 15 characters:
        // "Comms Manager:b".
        CThreadNamer namer("Comms Manager", ":bufferReadThreadAtt");
        stored = namer.getName();
        osName = CThreadNamer::currentOsName();
    }).join();
    EXPECT_EQ(stored, "Comms Manager:bufferReadThreadAtt");
#if defined(__linux__)
    EXPECT_EQ(osName, "Comms Manager:b");
#endif
}

namespace
{
// Items are ints whose value is their size in bytes.
size_t valueBytes(const std::shared_ptr<int>& item)
{
    // A null item counts as 0 bytes.
    return item ? size_t(*item) : 0;
}

struct RoomCase
{
    const char* what;
    // These are pushed with the reserve allowed, so setting up a case never hits the limits.
    std::vector<int> queued; // item sizes already in the queue
    int item;
    bool useReserve;
    bool taken;
};
} // namespace

// Limits: 4 items, 100 bytes, of which 1 place and 20 bytes are reserved.
TEST(QueueSignal, TryPushTakesAnItemOnlyWithinTheCountAndByteLimitsAndNeverWaits)
{
    // Ordinary pushes get 3 places and 80 bytes. 40 + 30 + 10 = 80 fits, but 11 more makes 81 and
    // is refused. The reserve allows up to 100, so 30 is taken but 31 (101) is not. An empty queue
    // takes even a 500-byte item.
    const RoomCase cases[] = {
        { "empty", {}, 10, false, true },
        { "oversized item into an empty queue", {}, 500, false, true },
        { "oversized item behind another", { 1 }, 500, true, false },
        { "bytes up to the shared limit", { 40, 30 }, 10, false, true },
        { "bytes past the shared limit", { 40, 30 }, 11, false, false },
        { "bytes past it from the reserve", { 40, 30 }, 30, true, true },
        { "bytes past the whole limit", { 40, 30 }, 31, true, false },
        { "the reserved place", { 1, 1, 1 }, 1, false, false },
        { "the reserved place from the reserve", { 1, 1, 1 }, 1, true, true },
        { "no place at all", { 1, 1, 1, 1 }, 1, true, false },
    };
    for (const auto& c : cases)
    {
        IntQueue queue("q", 4);
        queue.setByteLimit(100, valueBytes);
        queue.setReserve(1, 20);
        for (int size : c.queued)
            ASSERT_TRUE(queue.tryPush(item(size), true)) << c.what;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(queue.tryPush(item(c.item), c.useReserve), c.taken) << c.what;
        // The timing check shows a refusal returns at once instead of waiting for room.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << c.what;
        EXPECT_EQ(queue.getCount(), int(c.queued.size()) + (c.taken ? 1 : 0)) << c.what;
    }
}

TEST(QueueSignal, BytesAreGivenBackAsItemsLeaveAndAPushWaitsForByteRoom)
{
    IntQueue queue("q", 100);
    queue.setByteLimit(100, valueBytes);
    queue.push(item(60));
    queue.push(item(30));
    EXPECT_EQ(queue.getBytes(), 90u);
    std::atomic<bool> pushed { false };
    std::thread producer([&] {
        // 90 + 50 = 140 is over 100. Popping the 60 leaves 30, and then the 50 fits, giving 80.
        queue.push(item(50)); // waits: 90 + 50 > 100
        pushed.store(true);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(pushed.load());
    std::shared_ptr<int> out;
    ASSERT_TRUE(queue.pop(out, 0));
    EXPECT_TRUE(eventually([&] { return pushed.load(); }));
    producer.join();
    EXPECT_EQ(queue.getBytes(), 80u);
    // removeIf and clearQ return how many items they removed and give back those items' bytes.
    EXPECT_EQ(queue.removeIf([](const std::shared_ptr<int>& i) { return *i == 30; }), 1u);
    EXPECT_EQ(queue.getBytes(), 50u);
    EXPECT_EQ(queue.clearQ(), 1u);
    EXPECT_EQ(queue.getBytes(), 0u);
}

TEST(QueueSignal, APopTellsWhichSideOfAClearItsItemWasTakenOn)
{
    IntQueue queue("q", 10);
    queue.push(item(1));
    queue.clearQ();
    queue.push(item(2));
    std::shared_ptr<int> out;
    uint64_t clears = 99;
    // The third argument reports how many clears had happened when the item was taken. Item 2 was
    // pushed after the one clear, so it reads 1.
    ASSERT_TRUE(queue.pop(out, 0, clears));
    EXPECT_EQ(*out, 2);
    EXPECT_EQ(clears, 1u);
    EXPECT_EQ(queue.getClears(), 1u);
}
