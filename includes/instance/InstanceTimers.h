// The processor's message-thread timers, run through the instance's CallbackGate so a
// host thread that destroys the processor never races a tick.
//
// Every instance's timers share the process's one TimerHub: its thread wakes only when a
// timer is due and hands all that are due then to the message thread in one message, so an
// idle desk of 65 instances wakes the message thread twice a second (house-keeping), not
// 130 times, plus the framework's timer thread for each. Ticks come on the message thread
// as before, never later than their interval (see TimerHub.h).
//
// The timers may be stopped from any thread: the hub waits for a running tick of theirs
// (which does nothing once the gate is closed).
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

    // hasWork (optional): see TimerHub::start; it runs on the hub's thread.
    void start(int timerId, int intervalMs, TimerHub::HasWork hasWork = {})
    {
        hub->start(*this, timerId, std::chrono::milliseconds(intervalMs), std::move(hasWork));
    }
    void stop(int timerId) { hub->stop(*this, timerId); }
    bool isRunning(int timerId) const { return hub->isRunning(*this, timerId); }
    void stopAll() { hub->stopAll(*this); }

    // Stops and deletes the timers (any thread): after return no tick and no hasWork of
    // theirs runs.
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
