#include "HostNotifier.h"

HostNotifier::HostNotifier(HostCallTarget& targetIn, int capacity)
    : target(targetIn), fifo(capacity), calls(size_t(capacity))
{
}

HostNotifier::~HostNotifier()
{
    cancelPendingUpdate();
}

bool HostNotifier::onMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

bool HostNotifier::post(const HostCall& call)
{
    if (onMessageThread())
    {
        deliverPending();
        target.performHostCall(call);
        return true;
    }

    // The queue takes one producer at a time. A second thread that finds it busy does
    // not wait: it makes its call itself, as the framework would from that thread.
    if (producing.exchange(true, std::memory_order_acquire))
    {
        target.performHostCall(call);
        return true;
    }
    bool queued = false;
    {
        const auto scope = fifo.write(1);
        if (scope.blockSize1 + scope.blockSize2 > 0)
        {
            calls[size_t(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = call;
            queued = true;
        }
    }
    producing.store(false, std::memory_order_release);
    if (queued)
        triggerAsyncUpdate();
    return queued;
}

int HostNotifier::getFreeSpace() const noexcept
{
    return fifo.getFreeSpace();
}

int HostNotifier::getNumWaiting() const noexcept
{
    return fifo.getNumReady();
}

void HostNotifier::deliverPending()
{
    // One call at a time, released from the queue before it is made, so a target that
    // posts again from inside a call continues this delivery in order.
    for (;;)
    {
        HostCall call;
        {
            const auto scope = fifo.read(1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
                return;
            call = calls[size_t(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }
        target.performHostCall(call);
    }
}

void HostNotifier::discardPending()
{
    cancelPendingUpdate();
    const auto scope = fifo.read(fifo.getNumReady());
    juce::ignoreUnused(scope);
}

void HostNotifier::handleAsyncUpdate()
{
    deliverPending();
}
