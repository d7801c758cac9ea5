#include "HostCallQueue.h"

HostCallQueue::HostCallQueue(int capacityIn, int numControlsIn)
    : capacity(capacityIn > 0 ? capacityIn : 1),
      numControls(numControlsIn > 0 ? numControlsIn : 0),
      ring(size_t(capacity) + 1),
      latestValueSequence(new std::atomic<uint64_t>[size_t(numControls)]),
      gestureBeforeLatestValue(new std::atomic<uint64_t>[size_t(numControls)]),
      latestGestureSequence(size_t(numControls), 0),
      mailboxes(new Mailbox[size_t(numControls)]),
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
    const bool parameterCall = call.kind != HostCall::instanceAction && validIndex(call.index);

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
        return PushResult::queued;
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
    const uint32_t next = (write + 1) % slots;
    if (next == readPos.load(std::memory_order_acquire))
        return false;

    const uint64_t sequence = nextSequence++;
    if (call.kind != HostCall::instanceAction && validIndex(call.index))
    {
        const auto index = size_t(call.index);
        if (call.kind == HostCall::valueChanged)
        {
            gestureBeforeLatestValue[index].store(latestGestureSequence[index], std::memory_order_relaxed);
            latestValueSequence[index].store(sequence, std::memory_order_release);
        }
        else
        {
            latestGestureSequence[index] = sequence;
        }
    }
    ring[write] = Entry { call, sequence };
    writePos.store(next, std::memory_order_release);
    return true;
}

void HostCallQueue::pushToMailbox(const HostCall& call)
{
    Mailbox& box = mailboxes[size_t(call.index)];
    uint8_t flag = hasValue;
    if (call.kind == HostCall::beginGesture)
        flag = wantsBegin;
    else if (call.kind == HostCall::endGesture)
        flag = wantsEnd;
    else
        box.value.store(call.value, std::memory_order_relaxed);
    if (box.flags.fetch_or(flag, std::memory_order_acq_rel) == 0)
        pendingMailboxes.fetch_add(1, std::memory_order_acq_rel);
}

bool HostCallQueue::isSupersededValue(const Entry& entry) const noexcept
{
    if (!validIndex(entry.call.index))
        return false;
    const auto index = size_t(entry.call.index);
    const uint64_t latestValue = latestValueSequence[index].load(std::memory_order_acquire);
    const uint64_t gestureBefore = gestureBeforeLatestValue[index].load(std::memory_order_relaxed);
    // A newer value is queued and the last gesture before it came before this entry,
    // so no gesture lies between the two: the newer value says it all. (A store seen
    // from a later push only makes gestureBefore larger, never wrongly small.)
    return latestValue > entry.sequence && gestureBefore < entry.sequence;
}

void HostCallQueue::discard()
{
    if (delivering.exchange(true, std::memory_order_acquire))
        return;
    readPos.store(writePos.load(std::memory_order_acquire), std::memory_order_release);
    for (int c = 0; c < numControls; ++c)
        if (mailboxes[size_t(c)].flags.exchange(0, std::memory_order_acq_rel) != 0)
            pendingMailboxes.fetch_sub(1, std::memory_order_acq_rel);
    delivering.store(false, std::memory_order_release);
}
