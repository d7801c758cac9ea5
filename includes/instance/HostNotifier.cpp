#include "HostNotifier.h"

#include <limits>

HostNotifier::HostNotifier(HostCallTarget& targetIn, int capacity, std::shared_ptr<CallbackGate> gateIn,
                           int numControls)
    : target(targetIn), gate(gateIn != nullptr ? std::move(gateIn) : CallbackGate::create()),
      queue(capacity, numControls)
{
}

HostNotifier::~HostNotifier()
{
    // A wake-up still in the message queue holds the gate, never this object.
    gate->close();
}

bool HostNotifier::onMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

bool HostNotifier::post(const HostCall& call)
{
    if (route.load() == Route::audioThread)
        return queue.push(call, true) != HostCallQueue::PushResult::refused;

    if (onMessageThread())
    {
        // Queued first, so a call posted from inside a delivery comes after what waits.
        if (queue.push(call, false) == HostCallQueue::PushResult::refused)
        {
            deliverPending();
            if (queue.push(call, false) == HostCallQueue::PushResult::refused)
                return false;
        }
        deliverPending();
        return true;
    }

    if (queue.push(call, false) != HostCallQueue::PushResult::queued)
        return false;
    wakeMessageThread();
    return true;
}

void HostNotifier::wakeMessageThread()
{
    if (wakePending.exchange(true))
        return;
    std::weak_ptr<CallbackGate> weakGate = gate;
    const bool posted = juce::MessageManager::callAsync([weakGate, this] {
        if (auto liveGate = weakGate.lock())
            liveGate->run([this] {
                wakePending = false;
                deliverPending();
            });
    });
    if (!posted)
        wakePending = false;
}

int HostNotifier::getFreeSpace() const noexcept
{
    return queue.getFreeSpace();
}

int HostNotifier::getNumWaiting() const noexcept
{
    return queue.getNumWaiting();
}

void HostNotifier::deliverPending()
{
    if (route.load() == Route::audioThread)
        return;
    // Every value, as posted: the message thread keeps up, and a host that records
    // automation gets each point of a ride.
    queue.deliver(
        std::numeric_limits<int>::max(), [this](const HostCall& call) { target.performHostCall(call); }, false);
}

int HostNotifier::deliverFromAudioThread(int maxCalls)
{
    if (route.load() != Route::audioThread)
        return 0;
    return queue.deliver(maxCalls, [this](const HostCall& call) { target.performHostCallOnAudioThread(call); });
}

void HostNotifier::discardPending()
{
    queue.discard();
}
