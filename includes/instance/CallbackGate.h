// Lets the message-thread callbacks of one instance (its timers, the delivery of
// posted host calls and actions, dialog answers) run only while the instance is
// alive, and lets the instance's destruction wait for one that is running.
//
// Hosts destroy instances on threads of their own (JUCE's LV2 client does so on
// the host's thread without locking the message thread), while JUCE's message
// thread may be inside one of those callbacks. The callbacks run inside run(),
// under the gate's mutex; close() takes the same mutex, so once it returns no
// callback is running and none will touch the instance again. The gate itself is
// shared (std::shared_ptr) with whatever may still fire after the instance is gone.
//
// The mutex is recursive because a gated callback may lead to another on the same
// thread (a timer tick that delivers posted calls, a destruction started from a
// callback). It is never held while waiting for another thread of ours, and a
// JUCE MessageManagerLock is deliberately not used instead: taken on a host thread
// it deadlocks whenever the message thread is itself waiting for that host.
// Plain C++, no JUCE.
#pragma once

#include <memory>
#include <mutex>

class CallbackGate
{
public:
    // Runs f unless the gate is closed; true when it ran.
    template <typename F>
    bool run(F&& f)
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!open)
            return false;
        f();
        return true;
    }

    // Any thread: waits for a running callback, then lets none run again.
    void close()
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        open = false;
    }

    bool isOpen() const
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        return open;
    }

    static std::shared_ptr<CallbackGate> create() { return std::make_shared<CallbackGate>(); }

private:
    mutable std::recursive_mutex lock;
    bool open = true;
};
