// A stand-in for the framework's own plug-in message thread on Linux (juce_LinuxMessageThread.h,
// JUCE 7.0.5), the thread a DAW's process runs the plug-in's timers and messages on while no
// host run loop is attached: the same name and the same loop (dispatch what is there, else
// sleep a millisecond), without its display connection.
#pragma once

#include <JuceHeader.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages); // juce_linux_Messaging.cpp
}

class PluginMessageThread : public juce::Thread
{
public:
    PluginMessageThread() : juce::Thread("JUCE Plugin Message Thread") {}
    ~PluginMessageThread() override { stopThread(-1); }

    // Starts the thread and returns once it is the message thread.
    void start()
    {
        startThread();
        ready.wait(10000);
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        ready.signal();
        while (!threadShouldExit())
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
    }

private:
    juce::WaitableEvent ready;
};
