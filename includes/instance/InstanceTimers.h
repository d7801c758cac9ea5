// The processor's message-thread timers, run through the instance's CallbackGate so a
// host thread that destroys the processor never races a tick.
//
// Every instance's timers share the process's one TimerHub: its thread wakes only when a
// timer is due and hands all that are due then to the message thread in one message, so an
// idle desk of 65 instances wakes the message thread twice a second (house-keeping), not
// 130 times, plus the framework's timer thread for each. Ticks come on the message thread
// as before, never later than their interval (see TimerHub.h).
//
// dispose() keeps the old hand-over: the timers are stopped and deleted on the message
// thread when it runs (the gate is already closed, so a tick that still comes does nothing).
#pragma once

#include <JuceHeader.h>

#include "CallbackGate.h"
#include "TimerHub.h"

#include <functional>
#include <memory>

class InstanceTimers : private TimerHub::Client
{
public:
    using Tick = std::function<void(int timerId)>;

    InstanceTimers(std::shared_ptr<CallbackGate> gateIn, Tick tickIn);
    ~InstanceTimers() override { stopAll(); }

    InstanceTimers(const InstanceTimers&) = delete;
    InstanceTimers& operator=(const InstanceTimers&) = delete;

    void start(int timerId, int intervalMs) { hub->start(*this, timerId, std::chrono::milliseconds(intervalMs)); }
    void stop(int timerId) { hub->stop(*this, timerId); }
    bool isRunning(int timerId) const { return hub->isRunning(*this, timerId); }
    void stopAll() { hub->stopAll(*this); }

    // Stops and deletes the timers on the message thread: at once when called there
    // (or when there is no message loop), otherwise through the message queue.
    static void dispose(std::unique_ptr<InstanceTimers> timers);

    // The process's hub, while any instance holds it (tests, benchmarks).
    static std::shared_ptr<TimerHub> sharedHub();

    static constexpr int numTimers = 3;

private:
    void hubTick(int timerId) override;

    std::shared_ptr<CallbackGate> gate;
    Tick tick;
    std::shared_ptr<TimerHub> hub = sharedHub();
};
