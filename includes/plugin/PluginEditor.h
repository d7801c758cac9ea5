#pragma once

#include <JuceHeader.h>

#include "MainScreen.h"

#include <memory>

class ZemlarkControlAudioProcessor;

// The plug-in window: a fixed-size image of one console channel strip or of the
// master section. Everything in it belongs to its one child, the main screen.
class ZemlarkControlAudioProcessorEditor : public juce::AudioProcessorEditor, public MainScreenOwner
{
public:
    explicit ZemlarkControlAudioProcessorEditor(ZemlarkControlAudioProcessor&);
    ~ZemlarkControlAudioProcessorEditor() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void setMaster(bool isMaster) override;
    bool isMaster() const { return master; }

    // Which parameter a control under the mouse belongs to (hosts ask this).
    int getControlParameterIndex(juce::Component& component) override;

    MainScreen& getMainScreen() { return *mainScreen; }

private:
    ZemlarkControlAudioProcessor& processor;
    bool master = false;
    std::unique_ptr<MainScreen> mainScreen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZemlarkControlAudioProcessorEditor)
};
