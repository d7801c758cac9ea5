/*
 * Turns comms blocks into a one-line text description and a set of JSON members, for logging
 * console traffic. describeInto branches on the block's tag, names the record through recordType
 * and decodes its payload. Command blocks are handed on to decodeCommand for their per-code data,
 * and each value is written to both a JsonLine and a text stream as it is read. describe and
 * fields each run that whole decode and keep only one of the two outputs. JsonLine builds its
 * members as a comma-separated string and escapes keys and strings itself.
 */
#include "ConsoleRecords.h"

#include "ZemDefs.h"
#include "ZemlarkPluginComms.h"
#include "ZemlarkPluginCommsHelper.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

namespace consoleRecords
{
namespace
{
// Indexed by command code. commandName checks the range and falls back to "command N" for codes
// outside the list.
const char* const commandNames[] = { "loadedSetupName", "loadSetup",         "command 2",   "requestInitStates",
                                     "pluginAction",    "focus",             "dynMeters",   "channelNames",
                                     "channelNameReset", "resetSection",     "updateAllControls", "consoleMessage",
                                     "pluginFocusEnable", "editorClick",     "transport",   "keyPress",
                                     "timecode" };

// Indexed by the focus value; decodeCommand only looks up values 0 to 5.
const char* const focusNames[] = { "none", "EQ first bands", "EQ second bands", "EQ filter", "compressor", "gate" };
// Indexed by transport kind; kinds 5 and above are printed as numbers instead.
const char* const transportNames[] = { "keypad1", "keypad2", "stop", "play", "record" };
// Indexed by panel type when listing the desk's bank bits.
const char* const panelNames[] = { "dyn", "kest", "tern", "panel3" };

// Uses a fixed four decimals so text lines stay uniform, e.g. 0.5 prints as 0.5000; the JSON side
// uses a wider format.
std::string formatValue(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", double(value));
    return text;
}

// Control bytes below 0x20 become '?' so a name cannot break the one-line text. Bytes from 0x80 up
// pass through, because the comparison is unsigned.
std::string printable(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return out;
}

// Reads names until readChannelName reports no more. An empty payload gives an empty list, which
// the caller reports as a reset.
std::vector<std::string> nameList(DataQ& data)
{
    std::vector<std::string> names;
    std::string name;
    while (ZCP::readChannelName(data, name))
        names.push_back(name);
    return names;
}

int32_t readInt(DataQ& data)
{
    int32_t value = 0;
    data.getNextData(value);
    return value;
}

// The command's data as JSON members and as text.
void decodeCommand(const CommsBlock& block, JsonLine& json, std::ostringstream& text)
{
    const int32_t code = ZCP::commandCode(block);
    DataQ data = ZCP::commandData(block);
    // Every code's payload is converted to text up front, though only the name and message codes
    // use it.
    const auto size = data.getSize();
    const std::string payloadText = ZCP::textFromData(data.getData(), size);

    switch (code)
    {
        case ZCP::loadedSetupName:
        case ZCP::loadSetup:
            json.add("name", payloadText);
            text << " \"" << printable(payloadText) << '"';
            break;
        case ZCP::consoleMessage:
        case ZCP::timecode:
            json.add("text", payloadText);
            text << " \"" << printable(payloadText) << '"';
            break;
        case ZCP::pluginAction:
            // Two payload shapes share this code. A payload exactly the size of a FocusAction
            // holds a byte action followed by a 32-bit value; any other size is read as a single
            // 32-bit action.
            if (size == sizeof(ZCP::FocusAction))
            {
                uint8_t action = 0;
                data.getNextData(action);
                const int32_t value = readInt(data);
                json.add("action", int(action)).add("value", value);
                text << " action " << int(action) << " value " << value;
            }
            else
            {
                const int32_t action = readInt(data);
                json.add("action", action);
                text << " action " << action << (action == ZCP::toggleFaderSwap ? " (toggle fader swap)" : "");
            }
            break;
        case ZCP::focus:
        {
            const int32_t focus = readInt(data);
            json.add("focus", focus);
            text << ' ' << focus;
            if (focus >= 0 && focus <= 5)
                text << " (" << focusNames[focus] << ')';
            break;
        }
        case ZCP::dynMeters:
        {
            uint8_t left = 0;
            uint8_t right = 0;
            data.getNextData(left);
            data.getNextData(right);
            json.add("left", int(left)).add("right", int(right));
            text << ' ' << int(left) << ' ' << int(right);
            break;
        }
        case ZCP::channelNames:
            // A payload of one 32-bit control plus one name slot is a single fader rename. Any
            // other size is taken as a run of names.
            if (size == 4 + ZCP::channelNameBytes)
            {
                // Out: the named fader, then its name.
                const int32_t control = readInt(data);
                std::string name;
                ZCP::readChannelName(data, name);
                json.add("control", control).add("id", controlId(control)).add("name", name);
                text << ' ' << controlId(control) << " \"" << printable(name) << '"';
            }
            else
            {
                const auto names = nameList(data);
                json.add("names", names);
                if (names.empty())
                    text << " (reset)";
                for (const auto& name : names)
                    text << " \"" << printable(name) << '"';
            }
            break;
        case ZCP::resetSection:
        {
            const int32_t section = readInt(data);
            // Values outside 0 to sectionAll get an empty label, so the text shows "()" instead of
            // indexing past the sections.
            const std::string label = section >= 0 && section <= sectionAll ? getSectionLabel(pluginSection(section)) : "";
            json.add("section", section).add("label", label);
            text << ' ' << section << " (" << label << ')';
            break;
        }
        case ZCP::pluginFocusEnable:
        {
            uint8_t on = 0;
            data.getNextData(on);
            json.add("on", on != 0);
            text << (on != 0 ? " on" : " off");
            break;
        }
        case ZCP::transport:
        {
            ZC_Transport transport;
            data.getNextData(transport);
            const std::string kind = transport.kind < 5 ? transportNames[transport.kind] : std::to_string(transport.kind);
            json.add("kind", kind).add("value", int(transport.value));
            text << ' ' << kind << ' ' << transport.value;
            break;
        }
        case ZCP::keyPress:
        {
            ZC_KeyPress key;
            data.getNextData(key);
            json.add("key", int(key.keyCode)).add("down", key.keyDown != 0);
            text << " key " << key.keyCode << (key.keyDown != 0 ? " down" : " up");
            break;
        }
        default:
            // Unhandled codes log only their byte count, and nothing at all when the payload is
            // empty.
            if (size > 0)
            {
                json.add("bytes", int(size));
                text << " (" << size << " bytes)";
            }
            break;
    }
}
} // namespace

// ---- JsonLine ----

std::string JsonLine::quote(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (byte < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
            out += escape;
        }
        else
            out += c;
    }
    return out + "\"";
}

void JsonLine::key(const std::string& name)
{
    // A comma goes before every member except the first, so add calls can be chained without
    // leaving a leading or trailing comma.
    if (!body.empty())
        body += ',';
    body += quote(name) + ':';
}

JsonLine& JsonLine::add(const std::string& name, const std::string& value)
{
    key(name);
    body += quote(value);
    return *this;
}

JsonLine& JsonLine::add(const std::string& name, int64_t value)
{
    key(name);
    body += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::add(const std::string& name, double value)
{
    key(name);
    // JSON has no NaN or infinity, so those values are written as null.
    if (!std::isfinite(value))
    {
        body += "null";
        return *this;
    }
    char text[40];
    // %.9g keeps enough digits to round-trip a float; a float 0.1 widened to double prints as
    // 0.100000001.
    std::snprintf(text, sizeof(text), "%.9g", value);
    body += text;
    return *this;
}

JsonLine& JsonLine::add(const std::string& name, bool value)
{
    key(name);
    body += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::add(const std::string& name, const std::vector<int>& values)
{
    key(name);
    body += '[';
    for (size_t i = 0; i < values.size(); ++i)
        body += (i > 0 ? "," : "") + std::to_string(values[i]);
    body += ']';
    return *this;
}

JsonLine& JsonLine::add(const std::string& name, const std::vector<std::string>& values)
{
    key(name);
    body += '[';
    for (size_t i = 0; i < values.size(); ++i)
        body += (i > 0 ? "," : "") + quote(values[i]);
    body += ']';
    return *this;
}

JsonLine& JsonLine::merge(const JsonLine& other)
{
    // Joins two member lists, adding the comma only when both sides already have members, so
    // merging an empty line changes nothing.
    if (!other.body.empty())
        body += (body.empty() ? "" : ",") + other.body;
    return *this;
}

// ---- Names ----

int64_t monotonicMicros()
{
    using namespace std::chrono;
    // Reads the steady clock, so differences between readings are unaffected by changes to the
    // system time; the absolute value has no fixed meaning.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string wallClockText()
{
    // Gives the local time of day, with milliseconds taken from the nanosecond field (123456789 ns
    // gives .123). The date is not included.
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
    return text;
}

std::string commandName(int32_t code)
{
    // Negative codes also take the fallback, e.g. -1 gives "command -1".
    if (code >= 0 && code < int32_t(std::size(commandNames)))
        return commandNames[code];
    return "command " + std::to_string(code);
}

std::string controlId(int control)
{
    // Only indices inside the controls table are looked up; anything else prints as "control N".
    if (control >= 0 && control < getMaxControls())
        return zemDefs::zemControlsData()[size_t(control)].id;
    return "control " + std::to_string(control);
}

std::string channelText(int channel)
{
    // The master channel number is shown by name, and every other channel prints as its number.
    return channel == ZCP::masterChannel ? "master" : std::to_string(channel);
}

std::string recordType(const CommsBlock& block)
{
    // The tag picks the record kind. All commands share one tag, so their name comes from the
    // command code instead.
    switch (block.getTag())
    {
        case ZCP::heartbeatTag:
            return "heartbeat";
        case ZCP::setParameterTag:
            return "setParameter";
        case ZCP::setParameterTouchTag:
            return "touch";
        case ZCP::zemCommandTag:
            return commandName(ZCP::commandCode(block));
        case ZCP::channelUsageTag:
            return "channelUsage";
        case ZCP::deskUsageTag:
            return "deskUsage";
        default:
            return "tag " + std::to_string(block.getTag());
    }
}

// ---- Records ----

namespace
{
void describeInto(const CommsBlock& block, JsonLine& json, std::ostringstream& text)
{
    // The type is added first, so every JSON line and text line leads with it.
    const std::string type = recordType(block);
    json.add("type", type);
    text << type;
    switch (block.getTag())
    {
        case ZCP::heartbeatTag:
            break;
        case ZCP::setParameterTag:
        {
            const auto record = block.readRecord<ZCP::setParameter>();
            json.add("channel", record.channel).add("control", record.control).add("id", controlId(record.control));
            json.add("value", double(record.value));
            // The text reads like "setParameter ch 3 X(12) 0.5000", where X is the control's id
            // and 12 its index.
            text << " ch " << channelText(record.channel) << ' ' << controlId(record.control) << '(' << record.control
                 << ") " << formatValue(record.value);
            break;
        }
        case ZCP::setParameterTouchTag:
        {
            const auto record = block.readRecord<ZCP::setParameterTouch>();
            json.add("channel", record.channel).add("control", record.control).add("id", controlId(record.control));
            json.add("touch", record.touch != 0);
            text << " ch " << channelText(record.channel) << ' ' << controlId(record.control) << '(' << record.control
                 << ") " << (record.touch != 0 ? "on" : "off");
            break;
        }
        case ZCP::zemCommandTag:
        {
            // The command's channel is read at a fixed offset. Negative channels are printed raw
            // rather than passed to channelText.
            const int32_t channel = block.readInt32At(ZCP::channelFieldOffset);
            json.add("code", ZCP::commandCode(block)).add("channel", channel);
            text << " ch " << (channel < 0 ? std::to_string(channel) : channelText(channel));
            decodeCommand(block, json, text);
            break;
        }
        case ZCP::channelUsageTag:
        {
            const auto record = block.readRecord<ZCP::channelUsageComms>();
            std::vector<int> channels;
            std::vector<int> spans;
            text << " in use:";
            // A channel is listed only when it is in use and owns itself, so each group appears
            // once, at its first channel. A span above 1 adds the group's last channel: c 4 with
            // span 3 prints 4-6.
            for (int c = 0; c < ZCP::numChannels; ++c)
                if (record.usage.inUse.test(c) && record.usage.owner[c] == c)
                {
                    channels.push_back(c);
                    spans.push_back(record.usage.span[c]);
                    text << ' ' << channelText(c);
                    if (record.usage.span[c] > 1)
                        text << '-' << (c + record.usage.span[c] - 1);
                }
            if (channels.empty())
                text << " none";
            json.add("channels", channels).add("spans", spans);
            break;
        }
        case ZCP::deskUsageTag:
        {
            const auto record = block.readRecord<ZCP::deskUsageComms>();
            std::vector<int> available;
            for (int c = 0; c < ZCP::numChannels; ++c)
                if (record.desk.availableChannels.test(c))
                    available.push_back(c);
            json.add("channels", int(record.desk.numberOfChannels)).add("available", available);
            text << ' ' << record.desk.numberOfChannels << " channels, " << available.size() << " available";
            for (int panel = 0; panel < ZCP::numPanelTypes; ++panel)
            {
                // Bank bits go into JSON as a number and into the text as hex. std::dec afterwards
                // restores decimal for the rest of the stream.
                json.add(panelNames[panel], int(record.desk.panels[panel].getBits()));
                text << ", " << panelNames[panel] << " banks 0x" << std::hex << int(record.desk.panels[panel].getBits())
                     << std::dec;
            }
            json.add("version", record.desk.version).add("build", record.desk.buildNumber).add("status", int64_t(record.desk.status));
            text << ", version " << record.desk.version << " build " << record.desk.buildNumber;
            break;
        }
        default:
            // Unknown tags are logged by payload size only.
            json.add("bytes", int(block.getPayloadLen()));
            text << " (" << block.getPayloadLen() << " bytes)";
            break;
    }
}
} // namespace

std::string describe(const CommsBlock& block)
{
    // Runs the full decode and drops the JSON, so a caller that wants both outputs decodes the
    // block twice, once here and once in fields.
    JsonLine json;
    std::ostringstream text;
    describeInto(block, json, text);
    return text.str();
}

JsonLine fields(const CommsBlock& block)
{
    // Works like describe in reverse: the text is built and discarded, and only the JSON members
    // are returned.
    JsonLine json;
    std::ostringstream text;
    describeInto(block, json, text);
    return json;
}
} // namespace consoleRecords
