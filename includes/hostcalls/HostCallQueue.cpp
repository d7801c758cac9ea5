/*
 * A bounded queue of host calls with a per-control fallback for overflow. Producers push under
 * producerLock into a ring with capacity + 1 slots, one always kept empty to tell full from empty.
 * When the ring is full and overflow is allowed, parameter calls fold into per-control mailboxes.
 * Overflow mode then holds until both the ring and the mailboxes drain, so no newer call overtakes
 * a mailbox. Sequence numbers on entries let the consumer skip a value superseded by a later value
 * with no gesture between them.
 */
#include "HostCallQueue.h"

// A non-positive capacity becomes 1 and a non-positive control count becomes 0, which leaves the
// per-control arrays empty. The atomic arrays are allocated uninitialised and zeroed in the loop
// below.
HostCallQueue::HostCallQueue(int capacityIn, int numControlsIn)
    : capacity(capacityIn > 0 ? capacityIn : 1),
      numControls(numControlsIn > 0 ? numControlsIn : 0),
      ring(size_t(capacity) + 1),
      latestValueSequence(new std::atomic<uint64_t>[size_t(numControls)]),
      gestureBeforeLatestValue(new std::atomic<uint64_t>[size_t(numControls)]),
      latestGestureSequence(size_t(numControls), 0),
      queuedOpen(size_t(numControls), 0),
      mailboxes(size_t(numControls)),
      gestureOpen(size_t(numControls), 0)
{
    for (int c = 0; c < numControls; ++c)
    {
        latestValueSequence[size_t(c)].store(0, std::memory_order_relaxed);
        gestureBeforeLatestValue[size_t(c)].store(0, std::memory_order_relaxed);
    }
}

int HostCallQueue::getNumWaiting() const noexcept
{
    // With capacity 4 there are 5 slots; write 1 and read 3 give (1 + 5 - 3) % 5 = 3 waiting.
    const uint32_t slots = uint32_t(capacity) + 1;
    const uint32_t write = writePos.load(std::memory_order_acquire);
    const uint32_t read = readPos.load(std::memory_order_acquire);
    return int((write + slots - read) % slots);
}

int HostCallQueue::getFreeSpace() const noexcept
{
    return capacity - getNumWaiting();
}

HostCallQueue::PushResult HostCallQueue::push(const HostCall& call, bool allowOverflow)
{
    std::lock_guard<std::mutex> guard(producerLock);
    // Only a parameter call with a valid index can use a mailbox; instance actions and bad indexes
    // are either queued or refused.
    const bool parameterCall = call.kind != HostCall::instanceAction && validIndex(call.index);

    // While overflow is on, parameter calls bypass the ring; other calls still try the ring below.
    if (overflowMode)
    {
        // Back to the FIFO only once the consumer has emptied both, so nothing overtakes a mailbox.
        if (getNumWaiting() == 0 && pendingMailboxes.load(std::memory_order_acquire) == 0)
            overflowMode = false;
        else if (parameterCall)
        {
            pushToMailbox(call);
            return PushResult::mailbox;
        }
    }

    if (tryPushToFifo(call))
    {
        // queuedOpen records whether the last gesture call queued for the control left it open.
        // pushToMailbox uses it to tell whether an end matches a begin the consumer will see.
        if (parameterCall && call.kind != HostCall::valueChanged)
            queuedOpen[size_t(call.index)] = call.kind == HostCall::beginGesture ? 1 : 0;
        return PushResult::queued;
    }
    // A refused call is kept nowhere, and overflow mode is unchanged.
    if (!allowOverflow || !parameterCall)
        return PushResult::refused;
    overflowMode = true;
    pushToMailbox(call);
    return PushResult::mailbox;
}

bool HostCallQueue::tryPushToFifo(const HostCall& call)
{
    const uint32_t slots = uint32_t(capacity) + 1;
    const uint32_t write = writePos.load(std::memory_order_relaxed);
    // With capacity 2 there are 3 slots; write 2 and read 0 give next 0, which equals read, so the
    // ring is full with 2 waiting.
    const uint32_t next = (write + 1) % slots;
    if (next == readPos.load(std::memory_order_acquire))
        return false;

    // A sequence is taken only once there is room, so the entries in the ring carry increasing,
    // gapless sequences.
    const uint64_t sequence = nextSequence++;
    if (call.kind != HostCall::instanceAction && validIndex(call.index))
    {
        const auto index = size_t(call.index);
        if (call.kind == HostCall::valueChanged)
        {
            // The last gesture sequence is stored before the value's own sequence is released. The
            // release pairs with the acquire in isSupersededValue, which then sees a gestureBefore
            // at least this new.
            gestureBeforeLatestValue[index].store(latestGestureSequence[index], std::memory_order_relaxed);
            latestValueSequence[index].store(sequence, std::memory_order_release);
        }
        else
        {
            latestGestureSequence[index] = sequence;
        }
    }
    // The entry is written before writePos is released, so a consumer that sees the new position
    // also sees the entry.
    ring[write] = Entry { call, sequence };
    writePos.store(next, std::memory_order_release);
    return true;
}

void HostCallQueue::pushToMailbox(const HostCall& call)
{
    // Only parameter calls with valid indexes reach here. pendingMailboxes counts non-empty boxes,
    // not calls, and an add that leaves flags at 0 (such as an end with no open gesture) does not
    // count.
    Mailbox& box = mailboxes[size_t(call.index)];
    auto& open = queuedOpen[size_t(call.index)];
    const bool wasEmpty = box.flags == 0;
    box.add(call, open != 0);
    if (call.kind != HostCall::valueChanged)
        open = call.kind == HostCall::beginGesture ? 1 : 0;
    if (wasEmpty && box.flags != 0)
        pendingMailboxes.fetch_add(1, std::memory_order_acq_rel);
}

// Folds one call into the box. A begin on an open gesture or an end on a closed one is
// dropped here, as the consumer would drop it.
void HostCallQueue::Mailbox::add(const HostCall& call, bool gestureWasOpen)
{
    // Slot order is: a before value, a leadingEnd closing a gesture begun earlier, one closed
    // gesture with its value, an after value, then an open gesture with its value. For example,
    // value 0.2, begin, value 0.5, end leaves hasBefore (0.2), closedGesture and hasClosed (0.5).
    const bool afterAnEdge = (flags & (leadingEnd | closedGesture | openGesture)) != 0;
    switch (call.kind)
    {
        case HostCall::valueChanged:
            if ((flags & openGesture) != 0)
            {
                open = call.value;
                flags |= hasOpen;
            }
            else if (afterAnEdge)
            {
                after = call.value;
                flags |= hasAfter;
            }
            else
            {
                before = call.value;
                flags |= hasBefore;
            }
            break;

        case HostCall::beginGesture:
            // Opening a gesture drops any older open value, so the new gesture carries only its
            // own value.
            if (!gestureWasOpen)
                flags = uint8_t((flags | openGesture) & ~hasOpen);
            break;

        case HostCall::endGesture:
            if (!gestureWasOpen)
                break;
            // An end with no gesture opened in this box closes one whose begin went to the ring or
            // to the host, so it is kept as leadingEnd.
            if ((flags & openGesture) == 0)
            {
                flags |= leadingEnd; // the gesture the host already heard begin
                break;
            }
            {
                // A complete gesture: it and the one before (with the value between them,
                // which the newer gesture's own value supersedes) fold into one.
                const bool hasValue = (flags & (hasOpen | hasAfter | hasClosed)) != 0;
                // The closed value is the newest one available: the open value, else the after
                // value, else the earlier closed value.
                closed = (flags & hasOpen) != 0 ? open : (flags & hasAfter) != 0 ? after : closed;
                flags = uint8_t((flags & (hasBefore | leadingEnd)) | closedGesture | (hasValue ? hasClosed : 0));
            }
            break;

        case HostCall::instanceAction:
            break;
    }
}

int HostCallQueue::Mailbox::numCalls() const noexcept
{
    int calls = 0;
    // Each flag stands for one call, and closedGesture counts two (begin and end); the example
    // above gives 1 + 1 + 2 = 4.
    for (uint8_t flag : { hasBefore, leadingEnd, hasClosed, hasAfter, openGesture, hasOpen })
        calls += (flags & flag) != 0 ? 1 : 0;
    return calls + ((flags & closedGesture) != 0 ? 2 : 0);
}

bool HostCallQueue::takeMailbox(int c, int room, bool anySize, Mailbox& taken)
{
    // try_to_lock keeps the consumer from blocking behind a producer; false here means try again
    // later.
    std::unique_lock<std::mutex> guard(producerLock, std::try_to_lock);
    if (!guard.owns_lock())
        return false;
    Mailbox& box = mailboxes[size_t(c)];
    // Unless anySize is set, a box larger than room stays whole, so its calls are never split.
    if (box.flags == 0 || (!anySize && box.numCalls() > room))
        return false;
    taken = box;
    // The one decrement per taken box matches the single increment made when that box became
    // non-empty.
    box.flags = 0;
    pendingMailboxes.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}

bool HostCallQueue::isSupersededValue(const Entry& entry) const noexcept
{
    if (!validIndex(entry.call.index))
        return false;
    const auto index = size_t(entry.call.index);
    // Example: a value at 5, a gesture at 7 and a value at 9 give latest 9 and gestureBefore 7.
    // Entry 5 is kept because 7 < 5 is false. Without that gesture, gestureBefore is below 5 and
    // entry 5 is skipped.
    const uint64_t latestValue = latestValueSequence[index].load(std::memory_order_acquire);
    const uint64_t gestureBefore = gestureBeforeLatestValue[index].load(std::memory_order_relaxed);
    // A newer value is queued and the last gesture before it came before this entry,
    // so no gesture lies between the two: the newer value says it all. (A store seen
    // from a later push only makes gestureBefore larger, never wrongly small.)
    return latestValue > entry.sequence && gestureBefore < entry.sequence;
}

void HostCallQueue::discard()
{
    // The delivering flag is shared with delivery; if it is already set, discard returns without
    // dropping anything.
    if (delivering.exchange(true, std::memory_order_acquire))
        return;
    // Moving readPos to writePos drops every queued entry at once. overflowMode is left as it is,
    // but the next push clears it because the ring and the mailboxes are then empty.
    readPos.store(writePos.load(std::memory_order_acquire), std::memory_order_release);
    {
        std::lock_guard<std::mutex> guard(producerLock);
        for (auto& box : mailboxes)
            box.flags = 0;
        pendingMailboxes.store(0, std::memory_order_release);
    }
    delivering.store(false, std::memory_order_release);
}
