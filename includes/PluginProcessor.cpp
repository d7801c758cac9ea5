/*
 * Builds one host parameter per console control from the control table, routes debug output to the
 * JUCE logger and loads the shared preferences. It then brings the instance online in timed
 * stages: a one-shot startup tick, then polling until the shared manager reports a console, then a
 * slower housekeeping tick plus the console cycle. Audio passes through with surplus outputs
 * cleared, and each block hands the play head position to the console state. Saving and restoring
 * are delegated to the session code.
 */
#include "PluginProcessor.h"

#include "DebugOutput.h"
#include "PluginEditor.h"
#include "SessionState.h"
#include "TextValues.h"
#include "ZCPreferences.h"
#include "ZemDefs.h"

namespace
{
void toJuceDebugOutput(const std::string& line)
{
    juce::Logger::outputDebugString(juce::String(line));
}

// Returns a choice parameter when the row lists choices, with the row default used as the choice
// index. Otherwise it returns a float parameter over the row's min..max with the row's label.
// Every parameter uses version 1 of its id.
std::unique_ptr<juce::RangedAudioParameter> makeParameter(int index)
{
    const ZemControlData row = zemDefs::getZemDataCtrl(index);
    const juce::ParameterID id { row.id, 1 };

    if (row.hasChoices)
    {
        juce::StringArray choices;
        for (const auto& choice : row.choices)
            choices.add(choice);
        return std::make_unique<juce::AudioParameterChoice>(id, row.name, choices, int(row.defaultValue));
    }

    std::string label;
    // Fills label and returns a formatter that may be empty; only a non-empty one is installed as
    // the value-to-text function.
    auto law = TextValues::getTextFunction(static_cast<ZemControls>(index), label);
    auto attributes = juce::AudioParameterFloatAttributes().withLabel(label);
    if (law)
        attributes = attributes.withStringFromValueFunction(
            [law](float value, int maximumLength) { return juce::String(law(value, maximumLength)); });

    return std::make_unique<juce::AudioParameterFloat>(id, row.name,
                                                       juce::NormalisableRange<float>(row.minValue, row.maxValue),
                                                       row.defaultValue, attributes);
}
} // namespace

ZemlarkControlAudioProcessor::ZemlarkControlAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    // Set before anything else runs, so later debug lines from this instance reach the JUCE
    // logger.
    korDebug::setSink(&toJuceDebugOutput);
    createParameters();

    // Storage parameters must be set before loadGlobals asks for the user settings file.
    propertiesOptions = zcPrefs::makeOptions();
    appProperties = std::make_unique<juce::ApplicationProperties>();
    appProperties->setStorageParameters(propertiesOptions);
    loadGlobals();

    // Cheap on purpose: hosts (and the LV2 bundle step) construct instances just to
    // scan them; the network comes up on the first tick.
    startTimer(startupTimer, startupIntervalMs);
}

ZemlarkControlAudioProcessor::~ZemlarkControlAudioProcessor()
{
    // The cycle stops first so nothing on its thread outlives what it uses.
    consoleState.startCommsTimer(false);
    comms->lockChannel(consoleState.channel.load(), consoleState.channelCount.load(), false, false);
    stopTimer(startupTimer);
    stopTimer(pollConsoleTimer);
    stopTimer(housekeepingTimer);
}

void ZemlarkControlAudioProcessor::createParameters()
{
    auto channelGroup = std::make_unique<juce::AudioProcessorParameterGroup>("ChannelGroup", "Channel", "|");
    auto masterGroup = std::make_unique<juce::AudioProcessorParameterGroup>("MasterGroup", "Master", "|");

    auto& parameters = consoleState.parameters;
    parameters.clear();
    // The vector is kept in control-index order so getControl and the session code can index it
    // directly; it holds raw pointers, and the groups own the parameters.
    parameters.reserve(size_t(getMaxControls()));
    for (int i = 0; i < getMaxControls(); ++i)
    {
        auto parameter = makeParameter(i);
        // The raw pointer is taken before the unique_ptr moves into its group. Indexes below
        // firstMasterControl go to the Channel group, the rest to Master.
        parameters.push_back(parameter.get());
        (i < ZCLocalProcessorData::firstMasterControl ? channelGroup : masterGroup)->addChild(std::move(parameter));
    }

    addParameterGroup(std::move(channelGroup));
    addParameterGroup(std::move(masterGroup));
}

juce::AudioProcessorParameter* ZemlarkControlAudioProcessor::getControl(int index) const
{
    const auto& parameters = consoleState.parameters;
    // The negative check must come first, because casting a negative index to size_t would turn it
    // into a huge value.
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
    // Every tick, whatever its id, goes to the console state first, so its service work runs on
    // all three timers.
    consoleState.serviceTimer(timerID);

    // Startup fires once and hands over to polling. Polling stops once the shared manager reports
    // an attached console, then housekeeping starts along with the console cycle. Nothing here
    // stops housekeeping again.
    if (timerID == startupTimer)
    {
        stopTimer(startupTimer);
        startTimer(pollConsoleTimer, pollIntervalMs);
    }
    else if (timerID == pollConsoleTimer && comms->consoleAttached())
    {
        stopTimer(pollConsoleTimer);
        startTimer(housekeepingTimer, housekeepingIntervalMs);
        consoleState.startCommsTimer(true);
    }
}

bool ZemlarkControlAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Only matching main layouts are accepted: mono in with mono out, or stereo in with stereo
    // out.
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

void ZemlarkControlAudioProcessor::refreshChannelCounts()
{
    // Cached in the console state for its own use; refreshed both on prepareToPlay and on layout
    // changes.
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
    // Clears only the outputs beyond the inputs; inputs are left as they are, which is the
    // pass-through. With the matching layouts accepted above, the loop usually has nothing to
    // clear.
    for (int channel = inputs; channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    // Both the play head and the position are optional; the timecode is updated only when the host
    // supplies both.
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            consoleState.setTimecodeInfo(*position);
}

juce::AudioProcessorEditor* ZemlarkControlAudioProcessor::createEditor()
{
    return new ZemlarkControlAudioProcessorEditor(*this);
}

void ZemlarkControlAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    zcSession::save(*this, destData);
}

void ZemlarkControlAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    zcSession::restore(*this, data, sizeInBytes);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZemlarkControlAudioProcessor();
}
