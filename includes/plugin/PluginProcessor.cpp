/*
 * Implements the per-track processor. It builds one host parameter per console control, and each
 * parameter marks its index in the console state's host-change bits whenever it is set; audio
 * passes through untouched. Construction reads the shared preferences, chooses which thread makes
 * host calls and starts only the start-up timer; later ticks poll for the console and switch to
 * house-keeping once it is attached. The VST2 and VST3 wrapper hooks replace the host name and the
 * delivery route, session blocks go through zcSession, and the destructor closes the state's gate
 * before tearing down the timers and the comms cycle.
 */
#include "PluginProcessor.h"

#include "DebugOutput.h"
#include "PluginEditor.h"
#include "SessionState.h"
#include "TextValues.h"
#include "ZCPreferences.h"
#include "ZemDefs.h"

#include <chrono>
#include <utility>

namespace
{
// The framework's parameters, telling the console state which control was set. Hosts
// set parameters from any thread; valueChanged runs on that thread after the value is
// stored, and only marks a bit.
class MirroredChoice : public juce::AudioParameterChoice
{
public:
    // The flags and the control index come first; every other argument is forwarded unchanged to
    // the framework parameter's constructor.
    template <typename... Args>
    MirroredChoice(HostChangeFlags& flagsIn, int indexIn, Args&&... args)
        : AudioParameterChoice(std::forward<Args>(args)...), flags(flagsIn), index(indexIn)
    {
    }

protected:
    void valueChanged(int) override { flags.mark(index); }

private:
    HostChangeFlags& flags;
    const int index;
};

class MirroredFloat : public juce::AudioParameterFloat
{
public:
    template <typename... Args>
    MirroredFloat(HostChangeFlags& flagsIn, int indexIn, Args&&... args)
        : AudioParameterFloat(std::forward<Args>(args)...), flags(flagsIn), index(indexIn)
    {
    }

protected:
    void valueChanged(float) override { flags.mark(index); }

private:
    HostChangeFlags& flags;
    const int index;
};

// Control index i becomes a choice parameter when its row has choices, and a linear float
// parameter from the row's min to max otherwise.
std::unique_ptr<juce::RangedAudioParameter> makeParameter(int index, HostChangeFlags& changes)
{
    const ZemControlData row = zemDefs::getZemDataCtrl(index);
    // The row's id is also the attribute name under which the session document stores this value,
    // so changing it breaks existing sessions.
    const juce::ParameterID id { row.id, 1 };

    if (row.hasChoices)
    {
        juce::StringArray choices;
        for (const auto& choice : row.choices)
            choices.add(choice);
        // The default value is a float in the table and is truncated to a choice index here, so
        // 2.0 selects the third choice.
        return std::make_unique<MirroredChoice>(changes, index, id, row.name, choices, int(row.defaultValue));
    }

    std::string label;
    // Fills label and returns a text formatter for the control; when no formatter comes back, the
    // framework's default number text is used.
    auto law = TextValues::getTextFunction(static_cast<ZemControls>(index), label);
    auto attributes = juce::AudioParameterFloatAttributes().withLabel(label);
    if (law)
        attributes = attributes.withStringFromValueFunction(
            [law](float value, int maximumLength) { return juce::String(law(value, maximumLength)); });

    return std::make_unique<MirroredFloat>(changes, index, id, row.name,
                                           juce::NormalisableRange<float>(row.minValue, row.maxValue),
                                           row.defaultValue, attributes);
}
} // namespace

ZemlarkControlAudioProcessor::ZemlarkControlAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    // Parameters must exist before anything else reads consoleState.parameters, such as getControl
    // and session restore.
    createParameters();

    propertiesOptions = zcPrefs::makeOptions();
    // The check runs on the settings file before ApplicationProperties is given the options.
    zcPrefs::setAsideIfMalformed(propertiesOptions.getDefaultFile());
    appProperties = std::make_unique<juce::ApplicationProperties>();
    appProperties->setStorageParameters(propertiesOptions);
    loadGlobals();
    if (auto* file = appProperties->getUserSettings())
    {
        // The preference must be read before learnHost below, because chooseRoute uses it.
        hostCallPreference = zcPrefs::readHostCallThread(*file);
        // comms is shared by every instance in the process, so these networks apply to all of
        // them.
        comms->setAllowedConsoleNetworks(zcPrefs::readAllowedConsoleNetworks(*file));
    }
    consoleState.getHostEdits().prepare(wrapperType);
    // An empty name still picks a route from the preference and the wrapper type; it logs nothing.
    learnHost({}); // until the wrapper tells us who the host is

    // The callback captures this. The destructor closes the gate and disposes of the timers before
    // the members it uses go away.
    timers = std::make_unique<InstanceTimers>(consoleState.getGate(), [this](int id) { timerCallback(id); });
    // Cheap on purpose: hosts (and the LV2 bundle step) construct instances just to
    // scan them; the network comes up on the first tick.
    startInstanceTimer(startupTimer, startupIntervalMs);
}

// Any thread: LV2 hosts destroy on their own threads, without locking the message thread.
ZemlarkControlAudioProcessor::~ZemlarkControlAudioProcessor()
{
    // Waits for a running timer tick or delivery on the message thread and keeps later ones out.
    consoleState.getGate()->close();
    // Reports the figures that processBlock gathered on the audio-thread route, and only if that
    // route delivered anything.
    if (hostCallBlocks.load() > 0)
        korDebug::output("host calls made from the audio thread in " + std::to_string(hostCallBlocks.load())
                         + " blocks, the longest took " + std::to_string(worstHostCallBlockUs.load()) + " us");
    InstanceTimers::dispose(std::move(timers));
    // The cycle stops next so nothing on its thread outlives what it uses.
    consoleState.startCommsTimer(false);
    comms->lockChannel(consoleState.channel.load(), consoleState.channelCount.load(), false, false);
}

void ZemlarkControlAudioProcessor::handleVstHostCallbackAvailable(std::function<VstHostCallbackType>&& callback)
{
    // The host's product name (its audioMasterGetProductString answer), at most 64 bytes.
    constexpr juce::int32 getProductStringOpcode = 33;
    // The buffer is larger than the 64-byte answer and zero-filled, so a host that writes nothing
    // leaves an empty name.
    char name[256] = {};
    if (callback)
        callback(getProductStringOpcode, 0, 0, name, 0.0f);
    // Terminates the string even if the host filled the whole buffer.
    name[sizeof(name) - 1] = 0;
    learnHost(juce::String::fromUTF8(name));
}

void ZemlarkControlAudioProcessor::setIHostApplication(Steinberg::FUnknown* host)
{
    learnHost(zcHostDelivery::vst3HostName(host));
}

void ZemlarkControlAudioProcessor::setIComponentHandler(Steinberg::FUnknown* handler)
{
    consoleState.getHostEdits().setVst3Handler(handler);
}

void ZemlarkControlAudioProcessor::learnHost(const juce::String& productName)
{
    {
        std::lock_guard<std::mutex> guard(hostNameLock);
        // The name is written here from wrapper threads and read by getHostProductName elsewhere,
        // hence the lock.
        hostProductName = productName;
    }
    const auto route = zcHostDelivery::chooseRoute(hostCallPreference, wrapperType, productName);
    consoleState.setHostCallRoute(route);
    if (productName.isNotEmpty())
        korDebug::output("host \"" + productName.toStdString() + "\": host calls on the "
                         + (route == HostNotifier::Route::audioThread ? "audio" : "message") + " thread");
}

juce::String ZemlarkControlAudioProcessor::getHostProductName() const
{
    std::lock_guard<std::mutex> guard(hostNameLock);
    return hostProductName;
}

void ZemlarkControlAudioProcessor::createParameters()
{
    auto channelGroup = std::make_unique<juce::AudioProcessorParameterGroup>("ChannelGroup", "Channel", "|");
    auto masterGroup = std::make_unique<juce::AudioProcessorParameterGroup>("MasterGroup", "Master", "|");

    auto& parameters = consoleState.parameters;
    parameters.clear();
    // The vector holds non-owning pointers in control order, so entry i is control i's parameter.
    // Ownership moves into a group and then to the processor.
    parameters.reserve(size_t(getMaxControls()));
    for (int i = 0; i < getMaxControls(); ++i)
    {
        auto parameter = makeParameter(i, consoleState.hostChanges);
        // Controls below firstMasterControl go to the Channel group and the rest to the Master
        // group.
        parameters.push_back(parameter.get());
        (i < ZCLocalProcessorData::firstMasterControl ? channelGroup : masterGroup)->addChild(std::move(parameter));
    }

    addParameterGroup(std::move(channelGroup));
    addParameterGroup(std::move(masterGroup));
}

juce::AudioProcessorParameter* ZemlarkControlAudioProcessor::getControl(int index) const
{
    const auto& parameters = consoleState.parameters;
    // Rejects both negative indices and indices at or past the parameter count.
    if (index < 0 || size_t(index) >= parameters.size())
    {
        KOR_DEBUG_ASSERT_FALSE();
        return nullptr;
    }
    return parameters[size_t(index)];
}

void ZemlarkControlAudioProcessor::loadGlobals()
{
    if (auto* file = appProperties->getUserSettings())
        zcPrefs::load(*file, *comms);
}

void ZemlarkControlAudioProcessor::saveGlobals()
{
    if (auto* file = appProperties->getUserSettings())
        zcPrefs::save(*file, *comms->getGlobalData());
}

void ZemlarkControlAudioProcessor::timerCallback(int timerID)
{
    consoleState.serviceTimer(timerID);
    // exchange(true) lets only the first tick that sees the missing handler write the line, once
    // per instance.
    if (consoleState.getHostEdits().vst3HandlerWasMissing() && !vst3HandlerMissingLogged.exchange(true))
        korDebug::output("VST3 host gave no component handler: console moves reach it, but are not recorded");

    // The start-up timer fires once and hands over to polling every 100 ms. Polling continues
    // until a tick finds the console attached, then gives way to house-keeping every 500 ms and
    // starts the comms cycle.
    if (timerID == startupTimer)
    {
        stopInstanceTimer(startupTimer);
        startInstanceTimer(pollConsoleTimer, pollIntervalMs);
    }
    else if (timerID == pollConsoleTimer && comms->consoleAttached())
    {
        stopInstanceTimer(pollConsoleTimer);
        startInstanceTimer(housekeepingTimer, housekeepingIntervalMs);
        consoleState.startCommsTimer(true);
    }
}

void ZemlarkControlAudioProcessor::startInstanceTimer(int timerID, int intervalMs)
{
    // The claim timer has nothing to do while this instance holds a channel and no console
    // is attached: the hub then skips its ticks on its own thread and wakes nobody.
    TimerHub::HasWork hasWork;
    // Only the poll timer gets a work test; the other timers start with hasWork left
    // default-constructed.
    if (timerID == pollConsoleTimer)
        hasWork = [this] { return comms->consoleAttached() || consoleState.channel.load() == ZCP::noChannel; };
    timers->start(timerID, intervalMs, std::move(hasWork));
}

bool ZemlarkControlAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Input and output layouts must be equal: mono in with stereo out is refused, while mono to
    // mono and stereo to stereo are accepted.
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

void ZemlarkControlAudioProcessor::refreshChannelCounts()
{
    // Called from prepareToPlay and numChannelsChanged, so the counts follow every layout change
    // the host makes.
    consoleState.numInputChannels = getTotalNumInputChannels();
    consoleState.numOutputChannels = getTotalNumOutputChannels();
}

void ZemlarkControlAudioProcessor::prepareToPlay(double, int)
{
    refreshChannelCounts();
}

void ZemlarkControlAudioProcessor::numChannelsChanged()
{
    refreshChannelCounts();
}

void ZemlarkControlAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int inputs = getTotalNumInputChannels();
    // Outputs beyond the input count are zeroed; every other channel keeps the host's samples, so
    // audio passes through.
    for (int channel = inputs; channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            consoleState.setTimecodeInfo(*position);

    // Hosts that must be called from their own threads hear of console moves here.
    if (consoleState.getHostCallRoute() == HostNotifier::Route::audioThread && consoleState.hasHostCallsWaiting())
    {
        const auto start = std::chrono::steady_clock::now();
        // Only blocks that delivered at least one call are counted and timed.
        if (consoleState.deliverHostCallsOnAudioThread() > 0)
        {
            const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
            hostCallBlocks.fetch_add(1, std::memory_order_relaxed);
            // Keeps the largest time seen: blocks of 120 µs and then 80 µs leave 120.
            if (spent.count() > worstHostCallBlockUs.load(std::memory_order_relaxed))
                worstHostCallBlockUs.store(spent.count(), std::memory_order_relaxed);
        }
    }
}

juce::AudioProcessorEditor* ZemlarkControlAudioProcessor::createEditor()
{
    // A new editor on each call; the framework takes ownership of the returned pointer.
    return new ZemlarkControlAudioProcessorEditor(*this);
}

// Host threads (any format), possibly while the message thread and the cycle run.
void ZemlarkControlAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // Writes JUCE's binary XML header followed by a single-line document holding the assignment,
    // names, panels and every parameter value.
    zcSession::save(*this, destData);
}

void ZemlarkControlAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Null, empty, oversized or foreign blocks are ignored; accepted values are clamped to 0..1
    // before they are set.
    zcSession::restore(*this, data, sizeInBytes);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZemlarkControlAudioProcessor();
}
