#include "InstanceTimers.h"

#include "FrameworkMessageThread.h"

#include <mutex>

InstanceTimers::InstanceTimers(std::shared_ptr<CallbackGate> gateIn, Tick tickIn)
    : gate(std::move(gateIn)), tick(std::move(tickIn))
{
}

std::shared_ptr<TimerHub> InstanceTimers::sharedHub()
{
    // Made with the first instance, gone with the last (its thread with it).
    static std::mutex lock;
    static std::weak_ptr<TimerHub> current;
    std::lock_guard<std::mutex> guard(lock);
    auto hub = current.lock();
    if (hub == nullptr)
    {
        hub = TimerHub::create(
            [](std::function<void()> fn) {
                return juce::MessageManager::callAsync([fn = std::move(fn)] {
                    fn();
                    // The ticks' thread is the message thread: quieten it if it is the framework's own.
                    zcFrameworkThread::adopt();
                });
            },
            "Zemlark timers");
        current = hub;
    }
    return hub;
}

void InstanceTimers::dispose(std::unique_ptr<InstanceTimers> timers)
{
    if (timers == nullptr)
        return;
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || juce::MessageManager::existsAndIsCurrentThread())
        return; // deleted here
    std::shared_ptr<InstanceTimers> handed(timers.release());
    if (!juce::MessageManager::callAsync([handed] { handed->stopAll(); }))
        handed->stopAll(); // the loop has gone: nothing ticks any more
}

void InstanceTimers::hubTick(int timerId)
{
    gate->run([this, timerId] { tick(timerId); });
}
