// Ordered hand-over of host notifications from the threads that make console
// moves to the thread that may call the host.
//
// The console cycle applies console moves on its own timer thread, but not every
// host or plug-in format accepts host calls from there: JUCE's VST3 wrapper drops
// change gestures that do not come from the message thread, and Ardour's
// automation code must only be entered from Ardour's own threads (JUCE's message
// thread on Linux is not one of them). The cycle therefore sets the parameter
// itself (so its own scan and the screens see the value at once) and posts the
// listener calls (gesture begin, value, gesture end) here, and one thread makes
// them in the order they were posted:
// - Route::messageThread: the message thread, woken through a gated callAsync.
//   Calls posted on the message thread are queued and delivered at once, after
//   anything still waiting, so the order holds across threads.
// - Route::audioThread: the audio thread, from processBlock, at most a fixed
//   number per block (deliverFromAudioThread). Nothing is ever made on another
//   thread; while no block runs, the queue keeps each control's latest state in
//   fixed memory (see HostCallQueue) and producers never wait.
#pragma once

#include <JuceHeader.h>

#include "CallbackGate.h"
#include "HostCallQueue.h"

#include <atomic>
#include <memory>

// Receives the calls on the delivering thread.
class HostCallTarget
{
public:
    virtual ~HostCallTarget() = default;
    virtual void performHostCall(const HostCall& call) = 0;
    // The audio route's calls, for a target whose way to the host depends on the thread.
    virtual void performHostCallOnAudioThread(const HostCall& call) { performHostCall(call); }
};

class HostNotifier
{
public:
    static constexpr int defaultCapacity = 4096;
    static constexpr int defaultNumControls = 128;

    enum class Route
    {
        messageThread,
        audioThread
    };

    // `gate` guards the message-thread delivery against the owner's destruction; a
    // notifier without one makes its own.
    explicit HostNotifier(HostCallTarget& target, int capacity = defaultCapacity,
                          std::shared_ptr<CallbackGate> gate = {}, int numControls = defaultNumControls);
    ~HostNotifier();

    HostNotifier(const HostNotifier&) = delete;
    HostNotifier& operator=(const HostNotifier&) = delete;

    void setRoute(Route newRoute) noexcept { route.store(newRoute); }
    Route getRoute() const noexcept { return route.load(); }

    // Any thread; never waits for the delivering thread. Message route: on the message
    // thread, delivers everything waiting and this call; elsewhere queues it and wakes
    // the message thread (false, the call lost, when the queue is full: callers check
    // getFreeSpace first). Audio route: always queued (or kept in the overflow), true.
    bool post(const HostCall& call);

    // Room left in the queue, in calls.
    int getFreeSpace() const noexcept;
    int getNumWaiting() const noexcept;
    bool hasWaiting() const noexcept { return queue.getNumWaiting() > 0 || queue.isOverflowing(); }

    // Message thread, message route: makes every waiting call, oldest first. A call
    // posted from inside the target continues the same delivery.
    void deliverPending();

    // Audio thread, audio route: makes at most maxCalls calls through the target's
    // performHostCallOnAudioThread.
    int deliverFromAudioThread(int maxCalls);

    // Drops what is waiting (the owner is going away).
    void discardPending();

    static bool onMessageThread() noexcept;

private:
    void wakeMessageThread();

    HostCallTarget& target;
    std::shared_ptr<CallbackGate> gate;
    HostCallQueue queue;
    std::atomic<Route> route { Route::messageThread };
    std::atomic<bool> wakePending { false };
};
