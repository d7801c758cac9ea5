#pragma once

#include <JuceHeader.h>

class ZemlarkControlAudioProcessor;

// The plug-in window: a fixed-size image of one console channel strip or of the master section.
class ZemlarkControlAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int channelWidth = 788, channelHeight = 363;
    static constexpr int masterWidth = 564, masterHeight = 653;

    explicit ZemlarkControlAudioProcessorEditor(ZemlarkControlAudioProcessor&);
    ~ZemlarkControlAudioProcessorEditor() override = default;

    void paint(juce::Graphics&) override;
    void resized() override;
    void setMaster(bool isMaster);

private:
    ZemlarkControlAudioProcessor& processor;
    bool master = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZemlarkControlAudioProcessorEditor)
};
