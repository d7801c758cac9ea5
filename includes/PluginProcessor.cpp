#include "PluginProcessor.h"

#include "DebugOutput.h"
#include "PluginEditor.h"
#include "TextValues.h"
#include "ZemDefs.h"

namespace
{
constexpr int firstMasterControl = 50;

void toJuceDebugOutput(const std::string& line)
{
    juce::Logger::outputDebugString(juce::String(line));
}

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
    korDebug::setSink(&toJuceDebugOutput);
    createParameters();
}

ZemlarkControlAudioProcessor::~ZemlarkControlAudioProcessor() = default;

void ZemlarkControlAudioProcessor::createParameters()
{
    auto channelGroup = std::make_unique<juce::AudioProcessorParameterGroup>("ChannelGroup", "Channel", "|");
    auto masterGroup = std::make_unique<juce::AudioProcessorParameterGroup>("MasterGroup", "Master", "|");

    parameters.reserve(size_t(getMaxControls()));
    for (int i = 0; i < getMaxControls(); ++i)
    {
        auto parameter = makeParameter(i);
        parameters.push_back(parameter.get());
        (i < firstMasterControl ? channelGroup : masterGroup)->addChild(std::move(parameter));
    }

    addParameterGroup(std::move(channelGroup));
    addParameterGroup(std::move(masterGroup));
}

juce::RangedAudioParameter* ZemlarkControlAudioProcessor::getControl(int index) const
{
    if (index < 0 || size_t(index) >= parameters.size())
    {
        KOR_DEBUG_ASSERT_FALSE();
        return nullptr;
    }
    return parameters[size_t(index)];
}

bool ZemlarkControlAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

void ZemlarkControlAudioProcessor::prepareToPlay(double, int) {}

void ZemlarkControlAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int inputs = getTotalNumInputChannels();
    for (int channel = inputs; channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
}

juce::AudioProcessorEditor* ZemlarkControlAudioProcessor::createEditor()
{
    return new ZemlarkControlAudioProcessorEditor(*this);
}

void ZemlarkControlAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::XmlElement state("ZemlarkControl");
    copyXmlToBinary(state, destData);
}

void ZemlarkControlAudioProcessor::setStateInformation(const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZemlarkControlAudioProcessor();
}
