/*
 * Shows console messages on the message thread, newest only: post() may run on any thread and
 * stores the text under a mutex, and a single callAsync to showLatest() stays pending until it
 * runs; showLatest() takes the text and shows it in one alert window, reusing the open one, or
 * logs it when no desktop is usable.
 */
#include "ConsoleMessageWindow.h"

#include "DebugOutput.h"
#include "UsableDesktop.h"

#include <utility>

ConsoleMessageWindow& ConsoleMessageWindow::shared()
{
    static ConsoleMessageWindow window;
    return window;
}

void ConsoleMessageWindow::post(const juce::String& text)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (posted)
            ++passedOver;
        latest = text;
        // Only the first post of a pending stretch schedules showLatest, so a burst of posts costs
        // one callAsync.
        if (std::exchange(posted, true))
            return;
    }
    juce::MessageManager::callAsync([] { shared().showLatest(); });
}

void ConsoleMessageWindow::showLatest()
{
    juce::String text;
    int skipped = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        text = std::exchange(latest, {});
        skipped = std::exchange(passedOver, 0);
        // Cleared under the lock, so any post after this point schedules a new showing.
        posted = false;
    }
    if (skipped > 0)
        korDebug::output(std::to_string(skipped) + " console message(s) replaced by a newer one before they were shown");

    if (!zcDesktop::isUsable())
    {
        korDebug::output("Zemlark Console Message (no desktop to show it on): " + text.toStdString());
        return;
    }
    if (window != nullptr)
    {
        korDebug::output("Zemlark Console Message replaces the one shown");
        window->setMessage(text);
        window->toFront(false);
        return;
    }
    auto* alert = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow(
        TRANS("Zemlark Console Message:"), text, TRANS("OK"), {}, {}, juce::MessageBoxIconType::NoIcon, 1, nullptr);
    window = alert;
    alert->enterModalState(true, nullptr, true); // deleted when dismissed
}
