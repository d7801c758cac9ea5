#pragma once

#include <JuceHeader.h>

class ZemlarkControlAudioProcessor;

// The plug-in window: a fixed-size image of one console channel strip or of the
// master section, in the blue or the black look the session chose.
class ZemlarkControlAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit ZemlarkControlAudioProcessorEditor(ZemlarkControlAudioProcessor&);
    ~ZemlarkControlAudioProcessorEditor() override = default;

    void paint(juce::Graphics&) override;
    void resized() override;
    void setMaster(bool isMaster);
    bool isMaster() const { return master; }

private:
    void timerCallback() override;
    void loadBackground();

    ZemlarkControlAudioProcessor& processor;
    bool master = false;
    bool black = false;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZemlarkControlAudioProcessorEditor)
};
