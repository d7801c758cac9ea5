// The processor's three message-thread timers, run through the instance's
// CallbackGate so a host thread that destroys the processor never races a tick.
//
// A JUCE timer may be about to fire on the message thread while another thread
// stops it, so the timers are stopped and deleted on the message thread: dispose()
// hands them there when called elsewhere (the gate is already closed, so a tick
// that still fires does nothing).
#pragma once

#include <JuceHeader.h>

#include "CallbackGate.h"

#include <functional>
#include <memory>

class InstanceTimers : private juce::MultiTimer
{
public:
    using Tick = std::function<void(int timerId)>;

    InstanceTimers(std::shared_ptr<CallbackGate> gateIn, Tick tickIn) : gate(std::move(gateIn)), tick(std::move(tickIn)) {}
    ~InstanceTimers() override { stopAll(); }

    void start(int timerId, int intervalMs) { startTimer(timerId, intervalMs); }
    void stop(int timerId) { stopTimer(timerId); }
    bool isRunning(int timerId) const { return isTimerRunning(timerId); }
    void stopAll()
    {
        for (int id = 0; id < numTimers; ++id)
            stopTimer(id);
    }

    // Stops and deletes the timers on the message thread: at once when called there
    // (or when there is no message loop), otherwise through the message queue.
    static void dispose(std::unique_ptr<InstanceTimers> timers)
    {
        if (timers == nullptr)
            return;
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
            || juce::MessageManager::existsAndIsCurrentThread())
            return; // deleted here
        std::shared_ptr<InstanceTimers> handed(timers.release());
        if (!juce::MessageManager::callAsync([handed] { handed->stopAll(); }))
            handed->stopAll(); // the loop has gone: nothing fires any more
    }

    static constexpr int numTimers = 3;

private:
    void timerCallback(int timerId) override
    {
        gate->run([this, timerId] { tick(timerId); });
    }

    std::shared_ptr<CallbackGate> gate;
    Tick tick;
};
