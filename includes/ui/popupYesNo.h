// Confirmation popup: a borderless, always-on-top desktop window with a title
// line, a question and Yes/No (or Ok). Owned by an instance's console state, so
// it lives without any editor; it stays hidden until shown and never blocks:
// Yes runs the stored callback, any button then hides the window.
#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

class popupYesNo : public juce::Component, public juce::Timer, public juce::Button::Listener
{
public:
    popupYesNo();
    ~popupYesNo() override;

    // Stores okOnly and the callback; an empty message leaves texts and buttons as they are.
    void setMessage(bool okOnly, const juce::String& message, std::function<void()> callback);

    // Shows on (or removes from) the desktop; a call that changes nothing does nothing.
    void setVisible(bool shouldBeVisible) override;

    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override {}

    juce::TextButton& getYesButton() { return YesButton; }
    juce::TextButton& getNoButton() { return NoButton; }
    juce::TextButton& getOkButton() { return OkButton; }
    juce::String getMessageText() const { return message.getText(); }
    bool isOkOnly() const { return okOnly; }

private:
    std::function<void()> callback;
    bool okOnly = false;
    juce::TextButton YesButton { "Yes" };
    juce::TextButton NoButton { "No" };
    juce::Label message { "labelHeader", "?" };
    juce::TextButton OkButton { "Ok" };
    juce::Label header { "labelHeader", "Pell Zemlark\n" };
    std::unique_ptr<juce::Drawable> sign;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(popupYesNo)
};
