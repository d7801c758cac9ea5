// The framework's own message thread in a Linux plug-in: the one JUCE starts when no host
// run loop is attached (always in a headless host; in a GUI host while the window is
// closed). JUCE 7 runs it as "dispatch whatever is there, else sleep 1 ms": a thousand
// wake-ups a second in the host's process whatever the plug-in does, under a name Linux
// refuses (too long), so `top -H` shows it as the host's own.
//
// adopt() names that thread and runs a waiting loop on it instead: poll() on the
// descriptors the framework has registered, with no time-out, each ready one handed back
// to the framework (the same calls a VST3 host's run loop makes), until the framework
// stops its thread (the plug-in unloads, or a host attaches its run loop for a window).
// On any other message thread (a standalone app, a host that drives the loop) it does
// nothing.
#pragma once

namespace zcFrameworkThread
{
// The thread's name while the plug-in runs it (Linux takes 15 characters).
constexpr const char* threadName = "Zemlark message";

// Message thread: when it is the framework's plug-in thread, names it and posts the
// waiting loop to it unless that runs already. A few atomic loads otherwise.
void adopt();

// True while the waiting loop runs (any thread).
bool isWaiting();
} // namespace zcFrameworkThread
