// The ordered queue of host notifications (gesture begin, value, gesture end) that
// an instance hands from the threads that make console moves to the thread that
// is allowed to call the host: the message thread in most hosts, the audio
// thread in hosts whose automation code must only be entered from their own
// threads (see HostDelivery.h).
//
// Producers: any thread, one at a time behind a short mutex (the console cycle,
// and the message thread for local edits); a producer never waits for the
// consumer. Consumer: one thread at a time, never waits and never allocates, so
// the audio thread may deliver from processBlock.
//
// What the consumer does that a plain FIFO would not:
// - coalescing (when asked for): a value call is skipped when a later value for
//   the same control is already queued and no gesture of that control lies between
//   them, so a burst of moves costs the host one call per control and gesture;
// - a budget: at most `maxCalls` host calls per deliver(), so a burst is spread
//   over audio blocks instead of stretching one of them;
// - gesture bookkeeping: a begin for a control whose gesture is open, or an end
//   for one that is not, never reaches the host;
// - overflow: when the FIFO is full and the caller allows it (the audio-thread
//   route, where the consumer may not run for a long time: engine stopped,
//   plug-in deactivated), calls go to one small mailbox per control. A mailbox
//   folds what arrives into at most [value] [end] [begin value end] [value]
//   [begin value]: the edges keep their order, so the host never hears an end
//   the producer did not post nor a value of a framed gesture outside it;
//   complete gestures fold into one and values into the latest of their stretch.
//   The consumer empties the FIFO first, then the mailboxes; producers return to
//   the FIFO once both are empty. Memory stays fixed however long the consumer is
//   away. Mailboxes are guarded by the producers' mutex, which the consumer only
//   ever tries (a delivery that finds it held leaves the mailboxes to the next).
//
// Plain C++, no JUCE.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One call for the host: a parameter listener call, or an action of the instance
// that owns the queue (`action` says which; its meaning is the owner's).
struct HostCall
{
    enum Kind : uint8_t
    {
        beginGesture,
        valueChanged,
        endGesture,
        instanceAction
    };

    Kind kind = valueChanged;
    uint8_t action = 0;
    int16_t index = 0; // parameter index
    float value = 0.0f;
};
static_assert(sizeof(HostCall) == 8, "small enough to queue thousands per instance");

class HostCallQueue
{
public:
    enum class PushResult
    {
        queued,   // in the FIFO, in order
        mailbox,  // the FIFO was full: kept as the control's latest state
        refused   // full and no overflow allowed: the call is lost
    };

    // `numControls` bounds the indices of parameter calls (and the mailboxes).
    HostCallQueue(int capacity, int numControls);

    HostCallQueue(const HostCallQueue&) = delete;
    HostCallQueue& operator=(const HostCallQueue&) = delete;

    // Any thread; never waits for the consumer. Instance actions never overflow.
    PushResult push(const HostCall& call, bool allowOverflow);

    int getFreeSpace() const noexcept;
    int getNumWaiting() const noexcept; // FIFO entries
    bool isDelivering() const noexcept { return delivering.load(std::memory_order_acquire); }
    bool isOverflowing() const noexcept { return pendingMailboxes.load(std::memory_order_acquire) > 0; }

    // Consumer: makes up to maxCalls calls through perform(const HostCall&), oldest
    // first, then mailboxes; with `coalesce`, superseded values are skipped. Returns
    // the number of calls made; 0 without waiting when another thread is delivering.
    // perform may push again (it continues this delivery when budget remains).
    template <typename Perform>
    int deliver(int maxCalls, Perform&& perform, bool coalesce = true);

    // Drops everything waiting (the owner is going away). Consumer side.
    void discard();

private:
    struct Entry
    {
        HostCall call;
        uint64_t sequence = 0;
    };

    // A control's overflow, in delivery order: [before] [end] [begin closed end]
    // [after] [begin open]. `before` lies before the first edge; `after` follows an
    // end; `open` follows a begin that no end followed yet.
    enum MailboxFlags : uint8_t
    {
        hasBefore = 1,
        leadingEnd = 2,
        closedGesture = 4,
        hasClosed = 8,
        hasAfter = 16,
        openGesture = 32,
        hasOpen = 64
    };
    struct Mailbox
    {
        uint8_t flags = 0;
        float before = 0.0f;
        float closed = 0.0f;
        float after = 0.0f;
        float open = 0.0f;

        void add(const HostCall& call, bool gestureWasOpen);
        int numCalls() const noexcept;
        template <typename Perform>
        int replay(int16_t index, Perform&& perform) const;
    };

    bool validIndex(int index) const noexcept { return index >= 0 && index < numControls; }
    bool tryPushToFifo(const HostCall& call);   // under producerLock
    void pushToMailbox(const HostCall& call);   // under producerLock
    // Consumer: takes control c's mailbox when it needs at most `room` calls (any, when
    // `room` is unbounded); false when the producers hold their lock or it did not fit.
    bool takeMailbox(int c, int room, bool anySize, Mailbox& taken);
    bool isSupersededValue(const Entry& entry) const noexcept;
    template <typename Perform>
    bool performTracked(const HostCall& call, Perform& perform);

    const int capacity;
    const int numControls;
    std::vector<Entry> ring; // capacity + 1 slots: one stays empty to tell full from empty
    std::atomic<uint32_t> readPos { 0 };
    std::atomic<uint32_t> writePos { 0 };

    std::mutex producerLock;
    uint64_t nextSequence = 1;   // under producerLock
    bool overflowMode = false;   // under producerLock
    // Per control, written by producers before the entry is published, read by the
    // consumer: the latest value's sequence (release) and the sequence of the latest
    // gesture queued before that value (relaxed, stored first; it only grows).
    std::unique_ptr<std::atomic<uint64_t>[]> latestValueSequence;
    std::unique_ptr<std::atomic<uint64_t>[]> gestureBeforeLatestValue;
    std::vector<uint64_t> latestGestureSequence; // under producerLock
    std::vector<uint8_t> queuedOpen;             // under producerLock: the gesture as posted so far
    std::vector<Mailbox> mailboxes;              // under producerLock
    std::atomic<int> pendingMailboxes { 0 };     // written under producerLock

    std::atomic<bool> delivering { false };
    std::vector<uint8_t> gestureOpen; // consumer only: what the host was told
};

template <typename Perform>
bool HostCallQueue::performTracked(const HostCall& call, Perform& perform)
{
    if (call.kind != HostCall::instanceAction && validIndex(call.index))
    {
        auto& open = gestureOpen[size_t(call.index)];
        if (call.kind == HostCall::beginGesture)
        {
            if (open != 0)
                return false;
            open = 1;
        }
        else if (call.kind == HostCall::endGesture)
        {
            if (open == 0)
                return false;
            open = 0;
        }
    }
    perform(call);
    return true;
}

template <typename Perform>
int HostCallQueue::deliver(int maxCalls, Perform&& perform, bool coalesce)
{
    if (delivering.exchange(true, std::memory_order_acquire))
        return 0;

    int made = 0;
    const uint32_t slots = uint32_t(capacity) + 1;
    // Skipped (superseded) entries cost no host call but are bounded too: one pass over the ring.
    for (int examined = 0; made < maxCalls && examined < capacity; ++examined)
    {
        const uint32_t read = readPos.load(std::memory_order_relaxed);
        if (read == writePos.load(std::memory_order_acquire))
            break;
        const Entry entry = ring[read];
        readPos.store((read + 1) % slots, std::memory_order_release); // freed before the call: it may push again
        if (coalesce && entry.call.kind == HostCall::valueChanged && isSupersededValue(entry))
            continue;
        if (performTracked(entry.call, perform))
            ++made;
    }

    if (made < maxCalls && readPos.load(std::memory_order_relaxed) == writePos.load(std::memory_order_acquire)
        && pendingMailboxes.load(std::memory_order_acquire) > 0)
    {
        // A box is taken whole; the first one of a delivery even when it exceeds the budget.
        Mailbox taken;
        for (int c = 0; c < numControls && made < maxCalls; ++c)
        {
            if (!takeMailbox(c, maxCalls - made, made == 0, taken))
                continue;
            made += taken.replay(int16_t(c), [&](const HostCall& call) { return performTracked(call, perform); });
        }
    }

    delivering.store(false, std::memory_order_release);
    return made;
}

template <typename Perform>
int HostCallQueue::Mailbox::replay(int16_t index, Perform&& perform) const
{
    int made = 0;
    const auto call = [&](HostCall::Kind kind, float value) {
        if (perform(HostCall { kind, 0, index, value }))
            ++made;
    };
    if ((flags & hasBefore) != 0)
        call(HostCall::valueChanged, before);
    if ((flags & leadingEnd) != 0)
        call(HostCall::endGesture, 0.0f);
    if ((flags & closedGesture) != 0)
    {
        call(HostCall::beginGesture, 0.0f);
        if ((flags & hasClosed) != 0)
            call(HostCall::valueChanged, closed);
        call(HostCall::endGesture, 0.0f);
    }
    if ((flags & hasAfter) != 0)
        call(HostCall::valueChanged, after);
    if ((flags & openGesture) != 0)
    {
        call(HostCall::beginGesture, 0.0f);
        if ((flags & hasOpen) != 0)
            call(HostCall::valueChanged, open);
    }
    return made;
}
