// The console's message box ("Zemlark Console Message:"): one window per process. A
// chatty console once opened a window per message (2 000 in a burst, over a GB of
// memory in the host); now a message that comes while the window is up replaces its
// text, and messages that come faster than the message thread shows them keep only the
// latest, the ones passed over counted in the log. What is held is one text and one
// window, whatever the console sends. Without a usable desktop the text goes to the log.
#pragma once

#include <JuceHeader.h>

#include <mutex>

class ConsoleMessageWindow
{
public:
    // The process's one window.
    static ConsoleMessageWindow& shared();

    // Any thread; never waits for the message thread.
    void post(const juce::String& text);

private:
    ConsoleMessageWindow() = default;
    void showLatest(); // message thread

    std::mutex lock; // guards latest, posted and passedOver (post -> message thread)
    juce::String latest;
    bool posted = false; // a showLatest() is on its way
    int passedOver = 0;  // messages replaced before they were shown
    juce::Component::SafePointer<juce::AlertWindow> window; // message thread
};
