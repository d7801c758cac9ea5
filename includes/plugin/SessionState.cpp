#include "SessionState.h"

#include "DebugOutput.h"
#include "PluginProcessor.h"
#include "ZemDefs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <string_view>

namespace zcSession
{
namespace
{
const char* const documentTag = "ZemlarkControl";
constexpr int absentChannel = 65535;

juce::String nameAttribute(int index) { return "ChannelName:" + juce::String(index); }
juce::String panelAttribute(int panel) { return "PanelPresent" + juce::String(panel); }

bool isConsoleChannel(int channel) { return channel >= 0 && channel < ZCP::masterChannel; }

// Locale-independent, up to 15 significant digits.
juce::String formatValue(double value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(15);
    text << value;
    return juce::String(text.str());
}

float restoredValue(const juce::XmlElement& document, const juce::String& attribute, float defaultValue)
{
    const double value = document.getDoubleAttribute(attribute, defaultValue);
    if (!std::isfinite(value))
    {
        korDebug::output("setStateInformation: ignored non-finite value of " + attribute.toStdString());
        return defaultValue;
    }
    return float(juce::jlimit(0.0, 1.0, value));
}

void restoreAssignment(ZemlarkControlAudioProcessor& processor, const juce::XmlElement& document,
                       const ZCLocalProcessorData::AssignmentLock& held)
{
    auto& state = processor.consoleState;
    auto& comms = *processor.comms;

    state.black = document.getIntAttribute("black", 1) != 0;

    int channel = document.getIntAttribute("channel", absentChannel);
    if (channel == absentChannel)
        channel = 0;

    const std::string storeName = document.getStringAttribute("setupName").toStdString();
    state.setSavedStoreName(storeName);
    comms.setStoredSetupName(storeName);
    comms.storeCheck().sessionRestored(storeName);

    int count = document.getIntAttribute("channelWidth", 1);
    if (count == 0)
        count = 1;

    if (isConsoleChannel(channel))
        for (int panel = 0; panel < ZCP::numPanelTypes; ++panel)
            comms.setPanelPresent(channel, ZCP::ZCPanels(panel), document.getIntAttribute(panelAttribute(panel), 1) > 0);

    std::vector<juce::String> names;
    const int numNames = juce::jlimit(0, maxRestoredNames, document.getIntAttribute("numNames", 0));
    for (int k = 0; k < numNames; ++k)
    {
        const auto attribute = nameAttribute(k);
        names.push_back(document.getStringAttribute(attribute));
        korDebug::output(attribute.toStdString());
    }
    state.setNames(std::move(names));

    using Claim = ZCLocalProcessorData;
    if (state.claimChannel({ Claim::Claimant::session, channel, count }, held) == Claim::ClaimResult::claimed)
    {
        processor.lockFailureLine.settle(ZCP::noChannel);
    }
    else
    {
        // Hosts and validators restore the same block many times: one line per channel refused.
        processor.lockFailureLine.report(channel, "failed to lock channel " + std::to_string(channel));
    }
}

// The session block: JUCE's XML-to-binary header (magic, length) and the text.
constexpr uint32_t xmlBinaryMagic = 0x21324356;
constexpr int xmlBinaryHeaderBytes = 8;

// A document of ours is one element with attributes and no children; anything else
// (in particular deep nesting, which JUCE's recursive parser cannot survive) is
// refused before parsing.
bool isSingleElementDocument(const char* text, size_t length)
{
    std::string_view xml(text, length);
    while (!xml.empty() && (xml.back() == '\0' || std::isspace(static_cast<unsigned char>(xml.back()))))
        xml.remove_suffix(1);
    const auto skipSpace = [&xml] {
        while (!xml.empty() && std::isspace(static_cast<unsigned char>(xml.front())))
            xml.remove_prefix(1);
    };
    skipSpace();
    if (xml.substr(0, 5) == "<?xml")
    {
        const auto end = xml.find("?>");
        if (end == std::string_view::npos)
            return false;
        xml.remove_prefix(end + 2);
        skipSpace();
    }
    const std::string open = std::string("<") + documentTag;
    if (xml.substr(0, open.size()) != open || xml.size() == open.size())
        return false;
    const char next = xml[open.size()];
    if (next != '>' && next != '/' && !std::isspace(static_cast<unsigned char>(next)))
        return false;
    xml.remove_prefix(1);

    // Attribute values cannot hold a raw '<', so the only other one allowed is the closing tag.
    const auto nextTag = xml.find('<');
    if (nextTag == std::string_view::npos)
        return xml.size() >= 2 && xml.substr(xml.size() - 2) == "/>";
    const std::string closing = std::string("</") + documentTag + ">";
    return xml.substr(nextTag) == closing;
}

// Null with a log line for a block that is not a well-formed document of ours.
std::unique_ptr<juce::XmlElement> parseSessionBlock(const void* data, int sizeInBytes)
{
    if (sizeInBytes > maxSessionBlockBytes)
    {
        korDebug::output("setStateInformation: block of " + std::to_string(sizeInBytes) + " bytes refused");
        return nullptr;
    }
    if (sizeInBytes <= xmlBinaryHeaderBytes)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t magic = 0;
    uint32_t textLength = 0;
    std::memcpy(&magic, bytes, 4);
    std::memcpy(&textLength, bytes + 4, 4);
    magic = juce::ByteOrder::swapIfBigEndian(magic);
    textLength = juce::ByteOrder::swapIfBigEndian(textLength);
    if (magic != xmlBinaryMagic)
        return nullptr;
    const size_t available = size_t(sizeInBytes - xmlBinaryHeaderBytes);
    const size_t length = std::min<size_t>(textLength, available);
    const char* text = reinterpret_cast<const char*>(bytes + xmlBinaryHeaderBytes);
    if (!isSingleElementDocument(text, length))
    {
        korDebug::output("setStateInformation: not a single ZemlarkControl element; ignored");
        return nullptr;
    }
    return juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
}
} // namespace

// Any thread: hosts save on their own threads while the message thread and the
// console cycle go on. Shared fields are read through their hand-overs (atomics, the
// state lock's copies), never directly.
juce::XmlElement createDocument(ZemlarkControlAudioProcessor& processor)
{
    auto& state = processor.consoleState;
    auto& comms = *processor.comms;
    const int channel = state.channel.load();

    korDebug::output(" Save State Channel" + std::to_string(channel));
    korDebug::output(" Save State Channel Width" + std::to_string(state.channelCount.load()));

    const std::string storeName = comms.getCurrentStore();
    state.setSavedStoreName(storeName);

    juce::XmlElement document(documentTag);
    document.setAttribute("black", state.black ? 1 : 0);
    document.setAttribute("channel", channel);
    document.setAttribute("channelWidth", state.channelCount.load());
    document.setAttribute("setupName", juce::String(storeName));

    processor.saveGlobals();

    const auto names = state.getNames();
    document.setAttribute("numNames", int(names.size()));
    for (size_t k = 0; k < names.size(); ++k)
        document.setAttribute(nameAttribute(int(k)), names[k]);

    if (isConsoleChannel(channel))
        for (int panel = 0; panel < ZCP::numPanelTypes; ++panel)
            document.setAttribute(panelAttribute(panel), comms.getPanelPresent(channel, ZCP::ZCPanels(panel)) ? 1 : 0);

    for (auto* parameter : state.parameters)
    {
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

// The framework's XML-to-binary form, but the text without an XML declaration: the
// stored form has none (blocks with one are still read).
void save(ZemlarkControlAudioProcessor& processor, juce::MemoryBlock& block)
{
    {
        juce::MemoryOutputStream out(block, false);
        out.writeInt(int(xmlBinaryMagic));
        out.writeInt(0);
        createDocument(processor).writeTo(out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
        out.writeByte(0);
    }
    const auto textBytes = juce::ByteOrder::swapIfBigEndian(uint32_t(block.getSize() - xmlBinaryHeaderBytes - 1));
    block.copyFrom(&textBytes, 4, sizeof textBytes);
}

void restore(ZemlarkControlAudioProcessor& processor, const void* data, int sizeInBytes)
{
    korDebug::output("setStateInformation BYTES:" + std::to_string(sizeInBytes));
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto document = parseSessionBlock(data, sizeInBytes);
    if (document == nullptr || !document->hasTagName(documentTag))
        return;
    applyDocument(processor, *document);
}

// Any thread (see createDocument).
void applyDocument(ZemlarkControlAudioProcessor& processor, const juce::XmlElement& document)
{
    auto& state = processor.consoleState;
    {
        // The claim timer takes the same lock: one of the two claims, never both. A channel
        // the claim timer chose gives way to the session's; one the user chose stays.
        const auto assignment = state.lockAssignment();
        if (state.sessionMayClaim(assignment))
            restoreAssignment(processor, document, assignment);
    }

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
        parameter->setValueNotifyingHost(restoredValue(document, juce::String(row.id), defaultValue));
    }
}
} // namespace zcSession
