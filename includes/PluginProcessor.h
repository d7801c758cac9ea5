#pragma once

#include <JuceHeader.h>

#include "CommsManagerInterface.h"
#include "ZCLocalProcessorData.h"

#include <memory>

// One instance per DAW track: exposes the console's 108 controls as host
// parameters, passes audio through untouched, and drives its console state
// from three message-thread timers.
class ZemlarkControlAudioProcessor : public juce::AudioProcessor, public juce::MultiTimer
{
public:
    // Timer ids on the processor's multi-timer.
    enum TimerId
    {
        startupTimer = 0,   // once, 1000 ms after construction: starts the shared connection
        pollConsoleTimer = 1, // every 100 ms until the console is attached
        housekeepingTimer = 2 // every 500 ms from the first attachment on
    };
    static constexpr int startupIntervalMs = 1000;
    static constexpr int pollIntervalMs = 100;
    static constexpr int housekeepingIntervalMs = 500;

    ZemlarkControlAudioProcessor();
    ~ZemlarkControlAudioProcessor() override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void numChannelsChanged() override;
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

    void timerCallback(int timerID) override;

    // Host parameter of a control; nullptr (after a debug assertion) for a bad index.
    juce::AudioProcessorParameter* getControl(int index) const;

    // The shared preferences: read once per process, written on every state save.
    void loadGlobals();
    void saveGlobals();

    // Public for the editor and its screens.
    ZCLocalProcessorData consoleState;
    juce::SharedResourcePointer<CommsManagerInterface> comms;
    juce::PropertiesFile::Options propertiesOptions;
    std::unique_ptr<juce::ApplicationProperties> appProperties;

private:
    void createParameters();
    void refreshChannelCounts();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZemlarkControlAudioProcessor)
};
