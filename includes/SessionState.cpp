/*
 * Saves and restores an instance's session as an XML document: channel assignment, width, setup
 * name, panel presence, channel names, and each parameter's normalised value under its control id.
 * Restoring checks the tag and takes the assignment only when the instance has no channel yet. It
 * then announces channel usage and sets every parameter, using its default for a missing or
 * non-finite attribute.
 */
#include "SessionState.h"

#include "DebugOutput.h"
#include "PluginProcessor.h"
#include "ZemDefs.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace zcSession
{
namespace
{
const char* const documentTag = "ZemlarkControl";
// Default read when the document has no "channel" attribute; restoreAssignment turns it into
// channel 0.
constexpr int absentChannel = 65535;

juce::String nameAttribute(int index) { return "ChannelName:" + juce::String(index); }
juce::String panelAttribute(int panel) { return "PanelPresent" + juce::String(panel); }

// Channels below the master channel; only these carry panel-presence attributes, on save and on
// restore.
bool isConsoleChannel(int channel) { return channel >= 0 && channel < ZCP::masterChannel; }

// Locale-independent, up to 15 significant digits.
juce::String formatValue(double value)
{
    std::ostringstream text;
    // The classic locale keeps '.' as the decimal point whatever the user's locale, so documents
    // read back anywhere. Fifteen significant digits exceed a float's precision, so the saved
    // value round-trips.
    text.imbue(std::locale::classic());
    text.precision(15);
    text << value;
    return juce::String(text.str());
}

float restoredValue(const juce::XmlElement& document, const juce::String& attribute, float defaultValue)
{
    // A missing attribute gives the default. A finite value is clamped to the normalised range, so
    // 1.7 restores as 1.0 and -0.2 as 0.0.
    const double value = document.getDoubleAttribute(attribute, defaultValue);
    if (!std::isfinite(value))
    {
        korDebug::output("setStateInformation: ignored non-finite value of " + attribute.toStdString());
        return defaultValue;
    }
    return float(juce::jlimit(0.0, 1.0, value));
}

void restoreAssignment(ZemlarkControlAudioProcessor& processor, const juce::XmlElement& document)
{
    auto& state = processor.consoleState;
    auto& comms = *processor.comms;

    // A document without the attribute turns black on.
    state.black = document.getIntAttribute("black", 1) != 0;

    int channel = document.getIntAttribute("channel", absentChannel);
    if (channel == absentChannel)
        channel = 0;

    state.savedStoreName = document.getStringAttribute("setupName").toStdString();
    comms.setStoredSetupName(state.savedStoreName);

    // Both a missing width and a width of 0 end up as 1.
    int count = document.getIntAttribute("channelWidth", 1);
    if (count == 0)
        count = 1;

    // A missing panel attribute reads as 1, so the panel counts as present.
    if (isConsoleChannel(channel))
        for (int panel = 0; panel < ZCP::numPanelTypes; ++panel)
            comms.setPanelPresent(channel, ZCP::ZCPanels(panel), document.getIntAttribute(panelAttribute(panel), 1) > 0);

    state.names.clear();
    // The count is clamped to 0..maxRestoredNames, so a huge or negative value cannot drive the
    // loop; a missing name entry reads as an empty string.
    const int numNames = juce::jlimit(0, maxRestoredNames, document.getIntAttribute("numNames", 0));
    for (int k = 0; k < numNames; ++k)
    {
        const auto attribute = nameAttribute(k);
        state.names.push_back(document.getStringAttribute(attribute));
        korDebug::output(attribute.toStdString());
    }

    state.channel = channel;
    state.channelCount = count;
    // The channel and count are stored before the lock attempt. On failure only the channel
    // reverts to noChannel, and the restored count stays.
    if (comms.lockChannel(channel, count, true, true))
    {
        state.firstTime = false;
    }
    else
    {
        state.channel = ZCP::noChannel;
        korDebug::output("failed to lock channel");
    }
}
} // namespace

juce::XmlElement createDocument(ZemlarkControlAudioProcessor& processor)
{
    auto& state = processor.consoleState;
    auto& comms = *processor.comms;
    const int channel = state.channel.load();

    korDebug::output(" Save State Channel" + std::to_string(channel));
    korDebug::output(" Save State Channel Width" + std::to_string(state.channelCount.load()));

    // Taken from the manager at save time and kept in the state, so the saved name matches the
    // manager's current store.
    state.savedStoreName = comms.getCurrentStore();

    juce::XmlElement document(documentTag);
    document.setAttribute("black", state.black ? 1 : 0);
    document.setAttribute("channel", channel);
    document.setAttribute("channelWidth", state.channelCount.load());
    document.setAttribute("setupName", juce::String(state.savedStoreName));

    // Every session save also writes the shared preferences file.
    processor.saveGlobals();

    document.setAttribute("numNames", int(state.names.size()));
    for (size_t k = 0; k < state.names.size(); ++k)
        document.setAttribute(nameAttribute(int(k)), state.names[k]);

    if (isConsoleChannel(channel))
        for (int panel = 0; panel < ZCP::numPanelTypes; ++panel)
            document.setAttribute(panelAttribute(panel), comms.getPanelPresent(channel, ZCP::ZCPanels(panel)) ? 1 : 0);

    for (auto* parameter : state.parameters)
    {
        // A null parameter or an index outside the control table is skipped after a debug
        // assertion, so only table ids are written as attributes.
        const int index = parameter != nullptr ? parameter->getParameterIndex() : -1;
        if (index < 0 || index >= getMaxControls())
        {
            KOR_DEBUG_ASSERT_FALSE();
            continue;
        }
        document.setAttribute(juce::String(zemDefs::getZemDataCtrl(index).id), formatValue(parameter->getValue()));
    }
    return document;
}

void save(ZemlarkControlAudioProcessor& processor, juce::MemoryBlock& block)
{
    juce::AudioProcessor::copyXmlToBinary(createDocument(processor), block);
}

void restore(ZemlarkControlAudioProcessor& processor, const void* data, int sizeInBytes)
{
    korDebug::output("setStateInformation BYTES:" + std::to_string(sizeInBytes));
    if (data == nullptr || sizeInBytes <= 0)
        return;
    // Null comes back for data that is not a stored XML blob; a document with another tag is
    // ignored too, and in both cases the instance is left unchanged.
    const auto document = juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
    if (document == nullptr || !document->hasTagName(documentTag))
        return;
    applyDocument(processor, *document);
}

void applyDocument(ZemlarkControlAudioProcessor& processor, const juce::XmlElement& document)
{
    auto& state = processor.consoleState;
    // An instance that already holds a channel keeps it; only the parameter values below are taken
    // from the document.
    if (state.channel.load() == ZCP::noChannel)
        restoreAssignment(processor, document);

    // Sent whether or not the assignment changed.
    processor.comms->sendChannelUsageConsole();

    for (auto* parameter : state.parameters)
    {
        const int index = parameter != nullptr ? parameter->getParameterIndex() : -1;
        if (index < 0 || index >= getMaxControls())
        {
            KOR_DEBUG_ASSERT_FALSE();
            continue;
        }
        const auto row = zemDefs::getZemDataCtrl(index);
        const float defaultValue = parameter->getDefaultValue();
        // Each restored value is reported to the host through the parameter's listeners.
        parameter->setValueNotifyingHost(restoredValue(document, juce::String(row.id), defaultValue));
    }
}
} // namespace zcSession
