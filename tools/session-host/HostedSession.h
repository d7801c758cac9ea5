// A headless host session: the plug-in binary loaded through JUCE's own hosting
// (VST2, VST3 or LV2), N channel instances and optionally the master instance, an
// audio thread that runs blocks in real time with a simulated play head, host
// automation (single values and stepped ramps, applied before a block as hosts do),
// listeners that report what the host hears, and the instances' state saved to and
// loaded from a session file.
//
// Threads: construction, loading, state and destruction on the host's message
// thread (the program's main thread); blocks, automation and the play head on the
// session's audio thread; the listeners are called on whatever thread the plug-in
// uses (its own message thread, or the audio thread).
#pragma once

#include "SessionEvents.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HostedSession
{
public:
    enum class Format
    {
        vst2,
        vst3,
        lv2
    };

    struct Options
    {
        Format format = Format::vst3;
        juce::String pluginPath; // binary (VST2), bundle (VST3), bundle folder (LV2)
        juce::String lv2Uri;
        double sampleRate = 48000.0;
        int blockSize = 256;
    };

    HostedSession(Options options, SessionEvents& events);
    ~HostedSession();

    // Finds the plug-in; false (reported) when the binary cannot be loaded.
    bool prepare();

    // Adds an instance. channel -1: it claims the lowest free channel itself; 0-64: it
    // is given that channel as a restored session would (64: the master instance).
    bool addInstance(int channel);
    // Adds an instance with a saved state (as a host opening a session).
    bool addInstanceWithState(const juce::MemoryBlock& state);
    int numInstances() const { return int(instances.size()); }

    // Starts and stops the audio thread.
    void start();
    void stop();

    // ---- Play head (any thread) ----
    void setPlaying(bool playing);
    void setRecording(bool recording);
    void locate(double seconds);
    // "23.976", "24", "25", "29.97", "29.97df", "30", "30df"; false for anything else.
    bool setFrameRate(const std::string& rate);
    TransportState transport() const;

    // ---- Host automation (any thread; applied by the audio thread before its next block) ----
    bool setValue(int instance, int control, float value);
    // `steps` equal steps from `from` to `to` over `seconds`, the first at once; with
    // `loop` it goes back and forth until replaced.
    bool ramp(int instance, int control, float from, float to, double seconds, int steps, bool loop = false);

    // ---- State (message thread) ----
    InstanceInfo info(int instance) const;
    // Reads each instance's channel and names from its state; reports what changed.
    void refreshInfo();
    bool saveSession(const juce::File& file);
    // Adds one instance per saved one, each with its state.
    bool loadSession(const juce::File& file);
    float parameterValue(int instance, int control) const;

    // Opens each instance's window (needs a display). Message thread.
    void openEditors();

    static const char* formatName(Format format);

private:
    struct Instance;
    struct Ramp
    {
        int instance = -1;
        int control = 0;
        float from = 0.0f;
        float to = 0.0f;
        double seconds = 0.0;
        int steps = 1;
        bool loop = false;
        int64_t startSample = -1; // set by the audio thread on its first block
        int lastStep = -1;
    };
    class PlayHead;
    class AudioThread;

    bool createInstance(int index, std::unique_ptr<juce::AudioPluginInstance>& out);
    // Play head, buses, audio settings and listeners; then the instance joins the session.
    bool attach(std::unique_ptr<Instance> instance);
    void renderBlock();
    void applyAutomation();
    static InstanceInfo readInfo(juce::AudioPluginInstance& plugin, int index);

    Options options;
    SessionEvents& events;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::PluginDescription> description;
    std::vector<std::unique_ptr<Instance>> instances;
    std::unique_ptr<PlayHead> playHead;
    std::unique_ptr<AudioThread> audioThread;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    mutable std::mutex automationLock; // pending values and the ramp: callers and the audio thread
    struct PendingValue
    {
        int instance;
        int control;
        float value;
    };
    std::vector<PendingValue> pendingValues;
    std::vector<Ramp> ramps;
    std::atomic<int64_t> samplesRendered { 0 };

    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
};
