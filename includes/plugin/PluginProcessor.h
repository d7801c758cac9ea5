#pragma once

#include <JuceHeader.h>

#include "CommsManagerInterface.h"
#include "HostDelivery.h"
#include "DebugOutput.h"
#include "InstanceTimers.h"
#include "PluginLog.h"
#include "ZCLocalProcessorData.h"

#include <atomic>
#include <memory>

// One instance per DAW track: exposes the console's 108 controls as host
// parameters, passes audio through untouched, and drives its console state
// from three message-thread timers (on the process's one TimerHub: InstanceTimers.h).
//
// Threads, as Linux hosts call (see docs/ARCHITECTURE.md): construction and
// destruction on a host thread or the message thread; getStateInformation and
// setStateInformation on host threads; processBlock on the host's audio threads;
// the timers on JUCE's message thread, through the console state's gate. The
// VST2/VST3 host hooks (handleVstHostCallbackAvailable, setIHostApplication,
// setIComponentHandler) on the thread that builds or connects the wrapper.
class ZemlarkControlAudioProcessor : public juce::AudioProcessor,
                                     public juce::VSTCallbackHandler,
                                     public juce::VST3ClientExtensions
{
public:
    // Timer ids of the processor's InstanceTimers.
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

    // One tick of an instance timer (message thread, through the gate).
    void timerCallback(int timerID);
    // The instance's own timers (start-up, claim, house-keeping) on the process's timer hub.
    void startInstanceTimer(int timerID, int intervalMs);
    void stopInstanceTimer(int timerID) { timers->stop(timerID); }

    // ---- Learning the host (format wrappers) ----

    juce::pointer_sized_int handleVstManufacturerSpecific(juce::int32, juce::pointer_sized_int, void*, float) override
    {
        return 0;
    }
    void handleVstHostCallbackAvailable(std::function<VstHostCallbackType>&& callback) override;
    void setIHostApplication(Steinberg::FUnknown* host) override;
    void setIComponentHandler(Steinberg::FUnknown* handler) override;

    // Adopts the host's product name and picks the thread that calls the host.
    void learnHost(const juce::String& productName);
    juce::String getHostProductName() const;

    // Host parameter of a control; nullptr (after a debug assertion) for a bad index.
    juce::AudioProcessorParameter* getControl(int index) const;

    // The shared preferences: read once per process, written on every state save.
    void loadGlobals();
    void saveGlobals();

    // First in, last out: everything below may write diagnostic lines.
    juce::SharedResourcePointer<zcLog::FileLog> log;
    // The last channel a session restore could not claim (SessionState.cpp).
    korDebug::ChangeLine lockFailureLine { ZCP::noChannel };

    // Public for the editor and its screens.
    ZCLocalProcessorData consoleState;
    juce::SharedResourcePointer<CommsManagerInterface> comms;
    juce::PropertiesFile::Options propertiesOptions;
    std::unique_ptr<juce::ApplicationProperties> appProperties;

private:
    void createParameters();
    void refreshChannelCounts();

    zcHostDelivery::Preference hostCallPreference = zcHostDelivery::Preference::automatic;
    mutable std::mutex hostNameLock;
    juce::String hostProductName; // under hostNameLock
    std::atomic<int64_t> worstHostCallBlockUs { 0 }; // audio route: longest delivery in one block
    std::atomic<int64_t> hostCallBlocks { 0 };
    std::atomic<bool> vst3HandlerMissingLogged { false };
    std::unique_ptr<InstanceTimers> timers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZemlarkControlAudioProcessor)
};
