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
    // The hub is safe from any thread: no hand-over to the message thread is needed.
    timers.reset();
}

void InstanceTimers::hubTick(int timerId)
{
    gate->run([this, timerId] { tick(timerId); });
}
