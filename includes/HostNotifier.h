// Ordered hand-over of host notifications from an instance's console cycle
// thread to the message thread.
//
// The console cycle applies console moves on its own timer thread, but not every
// plug-in format accepts host calls from there: VST3 drops change gestures that
// do not come from the message thread and defers the values, so a console move
// would reach the host without its touch. The cycle therefore sets the parameter
// itself (so its own scan and the screens see the value at once) and posts the
// listener calls (gesture begin, value, gesture end) here; the message thread
// makes them in the order they were posted. Calls made on the message thread go
// straight through, after anything still waiting, so the order holds across both
// threads.
//
// Lock-free: a fixed array indexed by juce::AbstractFifo, one producing thread
// (the instance's cycle) and the message thread consuming. The consumer is woken
// by an AsyncUpdater. Nothing here ever waits for the message thread.
#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>
#include <vector>

// One call for the message thread: a parameter listener call, or an action of
// the instance that owns the notifier (`action` says which; its meaning is the
// owner's).
struct HostCall
{
    enum Kind : uint8_t
    {
        beginGesture,
        valueChanged,
        endGesture,
        instanceAction
    };

    Kind kind = valueChanged;
    uint8_t action = 0;
    int16_t index = 0; // parameter index
    float value = 0.0f;
};
static_assert(sizeof(HostCall) == 8, "small enough to queue thousands per instance");

// Receives the calls on the message thread.
class HostCallTarget
{
public:
    virtual ~HostCallTarget() = default;
    virtual void performHostCall(const HostCall& call) = 0;
};

class HostNotifier : private juce::AsyncUpdater
{
public:
    static constexpr int defaultCapacity = 4096;

    explicit HostNotifier(HostCallTarget& target, int capacity = defaultCapacity);
    ~HostNotifier() override;

    HostNotifier(const HostNotifier&) = delete;
    HostNotifier& operator=(const HostNotifier&) = delete;

    // On the message thread: delivers everything waiting, then this call. On another
    // thread: queues it for the message thread; false, and the call is lost, when the
    // queue is full (callers check getFreeSpace first). The queue has one producer (the
    // instance's cycle); a thread that finds another one posting makes its call at once
    // instead of waiting.
    bool post(const HostCall& call);

    // Room left in the queue, in calls.
    int getFreeSpace() const noexcept;
    int getNumWaiting() const noexcept;

    // Message thread: makes every waiting call, oldest first. Re-entrant: a call that
    // posts again from inside the target only continues the same delivery.
    void deliverPending();

    // Drops what is waiting (the owner is going away).
    void discardPending();

    static bool onMessageThread() noexcept;

private:
    void handleAsyncUpdate() override;

    HostCallTarget& target;
    juce::AbstractFifo fifo;
    std::vector<HostCall> calls; // sized once; the fifo decides who owns which slot
    std::atomic<bool> producing { false };
};
