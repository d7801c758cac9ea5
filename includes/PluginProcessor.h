#pragma once

#include <JuceHeader.h>

#include <vector>

// One instance per DAW track: exposes the console's 108 controls as host
// parameters and passes audio through untouched.
class ZemlarkControlAudioProcessor : public juce::AudioProcessor
{
public:
    ZemlarkControlAudioProcessor();
    ~ZemlarkControlAudioProcessor() override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Host parameter of a control; nullptr (after a debug assertion) for a bad index.
    juce::RangedAudioParameter* getControl(int index) const;

    // Control-ordered host parameters; entry i is control i. Not owning.
    std::vector<juce::RangedAudioParameter*> parameters;

private:
    void createParameters();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZemlarkControlAudioProcessor)
};
