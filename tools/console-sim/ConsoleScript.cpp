/*
 * Turns console commands, typed at a prompt or read from a script, into link records and runs them
 * against a ConsoleSim. splitWords and loadScript turn text into Steps. runScript times each step
 * and hands its words to run, which calls parse to build a Command and then sends its records,
 * fades, changes the connection or waits. The waits read counters that noteReceived updates under
 * waitLock, and they are woken through the changed condition variable. stop() sets stopping, which
 * ends every wait and sleep early.
 */
#include "ConsoleScript.h"

#include "ZemDefs.h"
#include "ZemlarkPluginCommsHelper.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace consoleScript
{
namespace
{
using consoleRecords::JsonLine;

// The text is taken by value and lowered in place. Each char goes through unsigned char so that
// bytes above 127 reach std::tolower as valid non-negative values.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Only a string that strtod consumes to the end counts as a number, so "1.5x" fails. "inf" and
// "nan" parse but are refused by the isfinite check. On failure `value` may still have been
// overwritten.
bool parseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// Goes through parseNumber, so "3", "3.0" and "1e3" (1000) are whole numbers but "2.5" is not. The
// 1e9 bound keeps the conversion to int in range.
bool parseInt(const std::string& text, int& value)
{
    double number = 0.0;
    if (!parseNumber(text, number) || number != std::floor(number) || std::fabs(number) > 1e9)
        return false;
    value = int(number);
    return true;
}

// 0-63, "master" (64); for commands also "all" (-1) and "first" (-2).
bool parseChannel(const std::string& text, bool forCommand, int& channel)
{
    // Matching is case-insensitive for the words, and "m" is a short form of "master". The
    // commands' -1 and -2 come only from the words, never from digits, because the numeric branch
    // refuses anything below 0 or above ZCP::masterChannel.
    const auto word = lower(text);
    if (word == "master" || word == "m")
        channel = ZCP::masterChannel;
    else if (forCommand && word == "all")
        channel = -1;
    else if (forCommand && word == "first")
        channel = -2;
    else if (!parseInt(text, channel) || channel < 0 || channel > ZCP::masterChannel)
        return false;
    return true;
}


// "down"/"up" and "yes"/"no" let buttons, keys and switches read naturally. On an unknown word
// `on` is left untouched and the call fails.
bool parseSwitch(const std::string& text, bool& on)
{
    const auto word = lower(text);
    if (word == "on" || word == "1" || word == "down" || word == "true" || word == "yes")
        on = true;
    else if (word == "off" || word == "0" || word == "up" || word == "false" || word == "no")
        on = false;
    else
        return false;
    return true;
}

// A section matches its short name here, its label from getSectionLabel, or its number. The names
// array must keep one entry for each section value from 0 to sectionAll, because the loop indexes
// it by section value.
bool parseSection(const std::string& text, int& section)
{
    static const char* const names[] = { "eq", "dyn", "auto", "fader", "rev", "aux", "ins", "masterfader", "all" };
    for (int s = 0; s <= int(sectionAll); ++s)
        if (lower(text) == names[s] || lower(text) == lower(getSectionLabel(pluginSection(s))))
        {
            section = s;
            return true;
        }
    return parseInt(text, section) && section >= 0 && section <= int(sectionAll);
}

// The focus value is the word's position in the list, so "comp" gives 4. A bare number 0-5 is also
// accepted.
bool parseFocus(const std::string& text, int& focus)
{
    static const char* const names[] = { "none", "eq1", "eq2", "filter", "comp", "gate" };
    for (int f = 0; f < 6; ++f)
        if (lower(text) == names[f])
        {
            focus = f;
            return true;
        }
    return parseInt(text, focus) && focus >= 0 && focus <= 5;
}

// Banks of eight channels: "all", "none", or a list like 0-1,4.
bool parseBanks(const std::string& text, uint8_t& bits)
{
    if (lower(text) == "all")
    {
        bits = 0xff;
        return true;
    }
    bits = 0;
    if (lower(text) == "none")
        return true;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ','))
    {
        const auto dash = item.find('-');
        int first = 0;
        int last = 0;
        // With no dash, substr(0, npos) is the whole item, so a single bank is read as first ==
        // last.
        if (!parseInt(item.substr(0, dash), first))
            return false;
        last = first;
        if (dash != std::string::npos && !parseInt(item.substr(dash + 1), last))
            return false;
        if (first < 0 || last > 7 || first > last)
            return false;
        for (int b = first; b <= last; ++b)
            bits = uint8_t(bits | (1u << b));
    }
    return true;
}

// The set is cleared first, so the listed channels replace whatever was in it. Items may use the
// channel words, as in "60-master" for 60..64.
bool parseChannelList(const std::string& text, ZCP::ChannelSet& set)
{
    set = {};
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ','))
    {
        // The search starts after the first character, so a leading '-' stays part of the number
        // and makes it fail as a channel instead of being read as a range.
        const auto dash = item.find('-', 1);
        int first = 0;
        int last = 0;
        if (!parseChannel(item.substr(0, dash), false, first))
            return false;
        last = first;
        if (dash != std::string::npos && !parseChannel(item.substr(dash + 1), false, last))
            return false;
        for (int c = first; c <= last; ++c)
            set.set(c, true);
    }
    return true;
}

// Wraps a typed payload as a general command for one channel, or for -1/-2 (all/first), in a block
// ready to send.
template <typename T>
CommsBlockPtr commandBlock(ZCP::gCommands code, const T& value, int channel)
{
    return ZCP::makeBlock(ZCP::zemCommand(code, value, channel));
}

// The action numbers are the ones parse uses: 0-3 are encoders 1-4, 4-7 are buttons 1-4, 8 is the
// touch latch and 9 is the swap state.
CommsBlockPtr focusActionBlock(int channel, int action, int value)
{
    ZCP::FocusAction focusAction;
    focusAction.action = uint8_t(action);
    focusAction.value = value;
    return commandBlock(ZCP::pluginAction, focusAction, channel);
}

// When `terminated` is set, the length is one larger and takes in the NUL that c_str() supplies,
// so the text goes out with its terminator.
CommsBlockPtr textCommandBlock(ZCP::gCommands code, const std::string& text, bool terminated, int channel)
{
    return ZCP::makeBlock(ZCP::zemCommand(code, reinterpret_cast<const uint8_t*>(text.c_str()),
                                          unsigned(text.size() + (terminated ? 1 : 0)), channel));
}

// Rejoins the words from `first` on with single spaces, so runs of spaces collapse while spaces
// inside a quoted word are kept. The result is empty when `first` is past the end.
std::string joinFrom(const std::vector<std::string>& words, size_t first)
{
    std::string text;
    for (size_t i = first; i < words.size(); ++i)
        text += (i > first ? " " : "") + words[i];
    return text;
}
} // namespace

// ---- Words, steps and help ----

bool parseControl(const std::string& text, int& control)
{
    if (parseInt(text, control))
        return control >= 0 && control < getMaxControls();
    const auto& table = zemDefs::zemControlsData();
    for (size_t c = 0; c < table.size(); ++c)
        if (lower(table[c].id) == lower(text))
        {
            control = int(c);
            return true;
        }
    return false;
}

// A double quote switches quoting on and off. Inside quotes, spaces and '#' are kept as text, and
// a quote joins onto the word around it, so ab"c d" gives one word "abc d". An empty pair "" still
// yields an empty word because inWord is set. An unclosed quote runs to the end of the line. An
// unquoted '#' ends the line.
std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : line)
    {
        if (quoted)
        {
            if (c == '"')
                quoted = false;
            else
                word += c;
            continue;
        }
        if (c == '#')
            break;
        if (c == '"')
        {
            quoted = true;
            inWord = true;
        }
        else if (std::isspace(static_cast<unsigned char>(c)))
        {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        }
        else
        {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// Every physical line is counted, blank ones included, so error messages name the line in the
// file. A time may carry '+' (relative), then '@', as in "+@2". Steps are appended to `steps`
// without clearing it. On error the steps read so far stay in it. The command words are not
// checked here; check() does that.
bool loadScript(std::istream& in, std::vector<Step>& steps, std::string& error)
{
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        auto words = splitWords(line);
        if (words.empty())
            continue;
        Step step;
        step.line = number;
        std::string time = words.front();
        step.relative = !time.empty() && time[0] == '+';
        if (step.relative)
            time.erase(0, 1);
        if (!time.empty() && time[0] == '@')
            time.erase(0, 1);
        if (!parseNumber(time, step.seconds) || step.seconds < 0.0)
        {
            error = "line " + std::to_string(number) + ": a step starts with its time (seconds, or +seconds)";
            return false;
        }
        words.erase(words.begin());
        if (words.empty())
        {
            error = "line " + std::to_string(number) + ": a time without a command";
            return false;
        }
        step.words = std::move(words);
        steps.push_back(std::move(step));
    }
    return true;
}

std::string helpText()
{
    return R"(Commands (at the prompt, and in a script after each step's time)
  CH is a console channel 0-63 or "master" (64); commands also take "all" (every
  instance) and "first" (the lowest one). CTL is a control's index 0-107 or its id
  (ChFader, MnFader, CompThres, MasterFaderLR, ... any case).

  move CH CTL VALUE            set a control (normalised 0..1)
  touch CH CTL on|off          touch or release a control (a fader's touch sensor)
  fade CH CTL FROM TO SECS [N] touch, N moves (default 20) from FROM to TO over SECS, release
  focus CH none|eq1|eq2|filter|comp|gate   what the encoders and buttons address
  encoder CH 1-4 STEPS         turn an encoder by STEPS detents (negative: down)
  button CH 1-4 down|up        press or release a focus button
  latch CH on|off              the touch latch
  swap CH on|off               report the fader swap state
  names CH [NAME ...]          fader names (2 for a channel, 9 for master; none: defaults)
  reset CH eq|dyn|auto|fader|rev|aux|ins|masterfader   reset a section
  update CH                    ask for every control again (updateAllControls)
  store CH NAME                the store (setup) now loaded on the console
  message CH TEXT ...          a console message box
  meters CH LEFT RIGHT         dynamics LED meters (number of lit LEDs)
  transport CH play|stop|record|keypad1|keypad2 [VALUE]   a transport key (VALUE 1)
  key CH CODE down|up          a host keystroke (macOS virtual key code)
  desk CHANNELS [available=LIST] [dyn=BANKS] [kest=BANKS] [tern=BANKS]
       [version=X] [build=N] [status=N]   send the desk description
                               (LIST: 0-15,64; BANKS of 8 channels: all, none, 0-1,3)
  heartbeats on|off            answer the plug-in's heartbeats (off: dropped after ~40 s)
  connect | disconnect | reconnect
  wait values [SECS]           until the instances have resent their values after the
                               console attached (default: up to 10 s)
  wait attached|dropped [SECS] until connected / dropped by the plug-in
  wait TYPE [COUNT] [SECS]     until COUNT more records of TYPE arrived (setParameter,
                               touch, channelNames, transport, timecode, heartbeat, ...)
  sleep SECS                   pause
  mark TEXT                    print a mark (to find one's place in the output)
  quit                         stop
  help                         this text

Script file: one step per line, "TIME COMMAND ...". TIME is seconds since the
script started (time spent in "wait" steps not counted), or +SECS after the
previous step has finished. Blank lines and everything after # are ignored.

Example:
  # two touches of channel 0's fader, a dynamics encoder, names, a section reset
  0     wait values
  0.5   fade 0 ChFader 0.20 0.80 1.5   # touch, 20 moves, release
  +0.5  touch 0 MnFader on
  +0.1  move 0 MnFader 0.4
  +0.1  touch 0 MnFader off
  3     focus 0 comp
  +0.2  encoder 0 2 +3          # compressor threshold up three detents
  +0.5  names 0 "Lead Vox" "Bus 3"
  +0.5  reset 0 dyn
  +0.5  transport 0 play
  6     quit
)";
}

// Defaults are set first: channels 0..N-1 plus master available, the panel bank masks shown below,
// version 1.6 and build 1. Each "key=value" option then overrides one of them, with the key's case
// ignored. "available=" replaces the whole availability set, master included, because
// parseChannelList clears it. For example, "desk 16 tern=0-1 kest=none" leaves Kest banks at 0 and
// Tern at 0x03.
bool parseDesk(const std::vector<std::string>& words, ZCP::DeskUsage& desk, std::string& error)
{
    int channels = 0;
    if (words.size() < 2 || !parseInt(words[1], channels) || channels < 0 || channels > ZCP::numConsoleChannels)
    {
        error = "desk CHANNELS (0-64) [option=value ...]";
        return false;
    }
    desk = {};
    desk.numberOfChannels = uint32_t(channels);
    for (int c = 0; c < channels; ++c)
        desk.availableChannels.set(c, true);
    desk.availableChannels.set(ZCP::masterChannel, true);
    uint8_t banks[ZCP::numPanelTypes] = { 0xff, 0xfc, 0x03, 0x00 }; // dynamics everywhere, Tern on 0-15, Kest above
    desk.version = 1.6;
    desk.buildNumber = 1;

    for (size_t i = 2; i < words.size(); ++i)
    {
        const auto equals = words[i].find('=');
        const std::string key = lower(words[i].substr(0, equals));
        // A word without '=' gets an empty value. parseBanks reads an empty value as no banks,
        // while the numeric keys refuse it.
        const std::string value = equals == std::string::npos ? "" : words[i].substr(equals + 1);
        double number = 0.0;
        int whole = 0;
        bool good = true;
        if (key == "available")
            good = parseChannelList(value, desk.availableChannels);
        else if (key == "dyn")
            good = parseBanks(value, banks[ZCP::panelDynamics]);
        else if (key == "kest")
            good = parseBanks(value, banks[ZCP::panelEQKest]);
        else if (key == "tern")
            good = parseBanks(value, banks[ZCP::panelEQTern]);
        else if (key == "version" && parseNumber(value, number))
            desk.version = number;
        else if (key == "build" && parseInt(value, whole))
            desk.buildNumber = whole;
        else if (key == "status" && parseInt(value, whole))
            desk.status = uint32_t(whole);
        else
            good = false;
        if (!good)
        {
            error = "desk: cannot read \"" + words[i] + "\"";
            return false;
        }
    }
    // The per-panel masks are copied bit by bit into the panels' bit sets only after every option
    // has been read, so later options override earlier ones.
    for (int panel = 0; panel < ZCP::numPanelTypes; ++panel)
        for (int bank = 0; bank < 8; ++bank)
            desk.panels[panel].setBitN(bank, ((banks[panel] >> bank) & 1) != 0);
    return true;
}

// ---- The driver ----

struct ConsoleDriver::Command
{
    // A parsed command. For `records` the blocks are built at parse time and only sent by run. The
    // other kinds carry their parameters in the fields: channel, control, from, to, seconds and
    // count for a fade; seconds as the timeout of the waits; count and text (the record type) for
    // waitType; on for heartbeats; text for mark.
    enum Kind
    {
        records, // send `blocks`
        fade,
        heartbeats,
        connect,
        disconnect,
        reconnect,
        waitValues,
        waitAttached,
        waitDropped,
        waitType,
        sleep,
        mark,
        quit,
        help
    };
    Kind kind = records;
    std::vector<CommsBlockPtr> blocks;
    int channel = 0;
    int control = 0;
    double from = 0.0;
    double to = 0.0;
    double seconds = 0.0;
    int count = 0;
    bool on = false;
    std::string text;
};

// The default desk record, 32 channels, is built once through the same parser, so connect() can
// send it later. The error is ignored because the arguments are fixed.
ConsoleDriver::ConsoleDriver(ConsoleSim& consoleIn, Hooks hooksIn, std::string addressIn, int portIn)
    : console(consoleIn), hooks(std::move(hooksIn)), address(std::move(addressIn)), port(portIn)
{
    ZCP::DeskUsage desk;
    std::string unused;
    parseDesk({ "desk", "32" }, desk, unused);
    deskRecord = ZCP::deskUsageComms(desk);
}

// Parses into a throwaway Command, so nothing is sent. It returns an empty string for a valid
// command and the usage or error text otherwise.
std::string ConsoleDriver::check(const std::vector<std::string>& words) const
{
    Command command;
    std::string error;
    return parse(words, command, error) ? std::string() : error;
}

// Each branch checks the word count and every argument before building anything. On failure
// `error` holds the usage line and `command` may be partly filled, so callers must drop it.
bool ConsoleDriver::parse(const std::vector<std::string>& words, Command& command, std::string& error) const
{
    if (words.empty())
    {
        error = "empty command";
        return false;
    }
    const std::string name = lower(words[0]);
    const size_t n = words.size();
    const auto usage = [&](const char* text) {
        error = std::string("usage: ") + text;
        return false;
    };
    int channel = 0;
    int control = 0;
    double value = 0.0;
    bool on = false;

    if (name == "move")
    {
        if (n != 4 || !parseChannel(words[1], false, channel) || !parseControl(words[2], control)
            || !parseNumber(words[3], value))
            return usage("move CH CTL VALUE");
        command.blocks.push_back(ZCP::makeBlock(ZCP::setParameter(channel, control, float(value))));
    }
    else if (name == "touch")
    {
        if (n != 4 || !parseChannel(words[1], false, channel) || !parseControl(words[2], control)
            || !parseSwitch(words[3], on))
            return usage("touch CH CTL on|off");
        command.blocks.push_back(ZCP::makeBlock(ZCP::setParameterTouch(channel, control, on)));
    }
    else if (name == "fade")
    {
        // Count is set to 20 before parsing because the move count is optional. The 1..10000 bound
        // keeps the per-move pause in run's fade a division by a positive count.
        command.kind = Command::fade;
        command.count = 20;
        if ((n != 6 && n != 7) || !parseChannel(words[1], false, command.channel)
            || !parseControl(words[2], command.control) || !parseNumber(words[3], command.from)
            || !parseNumber(words[4], command.to) || !parseNumber(words[5], command.seconds) || command.seconds < 0
            || (n == 7 && (!parseInt(words[6], command.count) || command.count < 1 || command.count > 10000)))
            return usage("fade CH CTL FROM TO SECS [MOVES]");
    }
    else if (name == "focus")
    {
        int focus = 0;
        if (n != 3 || !parseChannel(words[1], true, channel) || !parseFocus(words[2], focus))
            return usage("focus CH none|eq1|eq2|filter|comp|gate");
        command.blocks.push_back(commandBlock(ZCP::focus, ZCP::ZCFocus(focus), channel));
    }
    else if (name == "encoder" || name == "button")
    {
        int which = 0;
        int amount = 0;
        const bool encoder = name == "encoder";
        // The amount is read before the count check. When n != 4 it is empty and fails, so the
        // combined test still rejects the command. A leading '+' is removed so "+3" reads like
        // "3".
        std::string amountText = n == 4 ? words[3] : "";
        if (!amountText.empty() && amountText[0] == '+')
            amountText.erase(0, 1);
        const bool amountGood = encoder ? parseInt(amountText, amount) : parseSwitch(amountText, on);
        if (n != 4 || !parseChannel(words[1], true, channel) || !parseInt(words[2], which) || which < 1 || which > 4
            || !amountGood)
            return usage(encoder ? "encoder CH 1-4 STEPS" : "button CH 1-4 down|up");
        // Encoders map to actions 0-3 with the step count as value. Buttons map to 4-7 with 1 for
        // down and 0 for up.
        command.blocks.push_back(
            focusActionBlock(channel, encoder ? which - 1 : which + 3, encoder ? amount : (on ? 1 : 0)));
    }
    else if (name == "latch" || name == "swap")
    {
        if (n != 3 || !parseChannel(words[1], true, channel) || !parseSwitch(words[2], on))
            return usage(name == "latch" ? "latch CH on|off" : "swap CH on|off");
        command.blocks.push_back(focusActionBlock(channel, name == "latch" ? 8 : 9, on ? 1 : 0));
    }
    else if (name == "names")
    {
        // n < 2 is tested first, so the unsigned n - 2 cannot wrap. Each name fills one fixed slot
        // of channelNameBytes. With no names the payload is empty, which the help text describes
        // as restoring the defaults.
        if (n < 2 || !parseChannel(words[1], true, channel) || n - 2 > 9)
            return usage("names CH [NAME ...] (at most 9)");
        DataQ data;
        for (size_t i = 2; i < n; ++i)
        {
            uint8_t bytes[ZCP::channelNameBytes];
            ZCP::fillChannelName(words[i], bytes);
            data.add(bytes, ZCP::channelNameBytes);
        }
        command.blocks.push_back(
            ZCP::makeBlock(ZCP::zemCommand(ZCP::channelNames, data.getData(), data.getSize(), channel)));
    }
    else if (name == "reset")
    {
        int section = 0;
        if (n != 3 || !parseChannel(words[1], true, channel) || !parseSection(words[2], section))
            return usage("reset CH eq|dyn|auto|fader|rev|aux|ins|masterfader");
        command.blocks.push_back(commandBlock(ZCP::resetSection, pluginSection(section), channel));
    }
    else if (name == "update")
    {
        if (n != 2 || !parseChannel(words[1], true, channel))
            return usage("update CH");
        command.blocks.push_back(ZCP::makeBlock(ZCP::zemCommand(ZCP::updateAllControls, channel)));
    }
    else if (name == "store" || name == "message")
    {
        // The store name goes out without a terminator, and the message with one (the !store
        // argument). All words from the third on become the text.
        if (n < 3 || !parseChannel(words[1], true, channel))
            return usage(name == "store" ? "store CH NAME" : "message CH TEXT ...");
        const bool store = name == "store";
        command.blocks.push_back(textCommandBlock(store ? ZCP::loadedSetupName : ZCP::consoleMessage,
                                                  joinFrom(words, 2), !store, channel));
    }
    else if (name == "meters")
    {
        int left = 0;
        int right = 0;
        // LEFT and RIGHT are limited to 0-255 because each is sent as one byte.
        if (n != 4 || !parseChannel(words[1], true, channel) || !parseInt(words[2], left) || !parseInt(words[3], right)
            || left < 0 || left > 255 || right < 0 || right > 255)
            return usage("meters CH LEFT RIGHT (0-255)");
        const uint8_t bytes[2] = { uint8_t(left), uint8_t(right) };
        command.blocks.push_back(ZCP::makeBlock(ZCP::zemCommand(ZCP::dynMeters, bytes, 2, channel)));
    }
    else if (name == "transport")
    {
        // The transport kind is the word's position in this list: keypad1 0, keypad2 1, stop 2,
        // play 3, record 4. VALUE defaults to 1.
        static const char* const kinds[] = { "keypad1", "keypad2", "stop", "play", "record" };
        ZC_Transport transport;
        int kind = -1;
        for (int k = 0; k < 5; ++k)
            if (n >= 3 && lower(words[2]) == kinds[k])
                kind = k;
        int transportValue = 1;
        if ((n != 3 && n != 4) || !parseChannel(words[1], true, channel) || kind < 0
            || (n == 4 && !parseInt(words[3], transportValue)))
            return usage("transport CH play|stop|record|keypad1|keypad2 [VALUE]");
        transport.kind = uint16_t(kind);
        transport.value = uint16_t(transportValue);
        command.blocks.push_back(commandBlock(ZCP::transport, transport, channel));
    }
    else if (name == "key")
    {
        int code = 0;
        if (n != 4 || !parseChannel(words[1], true, channel) || !parseInt(words[2], code) || !parseSwitch(words[3], on))
            return usage("key CH CODE down|up");
        ZC_KeyPress key;
        key.keyCode = int16_t(code);
        key.keyDown = on ? 1 : 0;
        command.blocks.push_back(commandBlock(ZCP::keyPress, key, channel));
    }
    else if (name == "desk")
    {
        ZCP::DeskUsage desk;
        if (!parseDesk(words, desk, error))
            return false;
        command.blocks.push_back(ZCP::makeBlock(ZCP::deskUsageComms(desk)));
    }
    else if (name == "heartbeats")
    {
        command.kind = Command::heartbeats;
        if (n != 2 || !parseSwitch(words[1], command.on))
            return usage("heartbeats on|off");
    }
    else if (name == "connect" || name == "disconnect" || name == "reconnect")
    {
        command.kind = name == "connect" ? Command::connect
                     : name == "disconnect" ? Command::disconnect
                                            : Command::reconnect;
        if (n != 1)
            return usage("connect | disconnect | reconnect");
    }
    else if (name == "wait")
    {
        // The 10 s timeout and a count of 1 are set before the branches, so each form of wait
        // inherits them unless it gives its own.
        command.seconds = 10.0;
        command.count = 1;
        if (n < 2)
            return usage("wait values|attached|dropped|TYPE [COUNT] [SECS]");
        const std::string what = words[1];
        double pause = 0.0;
        // A number as the second word makes "wait 2" a plain sleep. usage runs only when extra
        // words follow, so the expression is true exactly when n == 2.
        if (parseNumber(what, pause))
        {
            command.kind = Command::sleep;
            command.seconds = pause;
            return n == 2 || usage("wait SECS");
        }
        if (what == "values" || what == "attached" || what == "dropped")
        {
            command.kind = what == "values" ? Command::waitValues
                         : what == "attached" ? Command::waitAttached
                                              : Command::waitDropped;
            if (n > 3 || (n == 3 && !parseNumber(words[2], command.seconds)))
                return usage("wait values|attached|dropped [SECS]");
            return true;
        }
        // Any other word is taken as a record type and compared, case and all, with the names
        // counted in typesReceived. An unknown type is not refused; it just never arrives.
        command.kind = Command::waitType;
        command.text = what;
        if (n > 4 || (n >= 3 && (!parseInt(words[2], command.count) || command.count < 1))
            || (n == 4 && !parseNumber(words[3], command.seconds)))
            return usage("wait TYPE [COUNT] [SECS]");
    }
    else if (name == "sleep")
    {
        command.kind = Command::sleep;
        if (n != 2 || !parseNumber(words[1], command.seconds) || command.seconds < 0)
            return usage("sleep SECS");
    }
    else if (name == "mark")
    {
        command.kind = Command::mark;
        command.text = joinFrom(words, 1);
    }
    else if (name == "quit" || name == "exit")
        command.kind = Command::quit;
    else if (name == "help")
        command.kind = Command::help;
    else
    {
        error = "unknown command \"" + words[0] + "\" (help lists them)";
        return false;
    }
    return true;
}

// Every "error" event adds to `failed`, whether it comes from parsing, a failed connect or
// anything else, so the count can be read after a run. The event hook is optional.
void ConsoleDriver::report(const std::string& event, const JsonLine& details)
{
    if (event == "error")
        ++failed;
    if (hooks.event)
        hooks.event(event, details);
}

// The exchange lets only the first refused record after a drop report "unsent". A record that is
// sent clears the flag, so the next drop reports again.
void ConsoleDriver::send(const CommsBlockPtr& block)
{
    // After a drop nothing is sent, and nothing printed as sent, until the plug-in is back.
    // A console that never connected (checking what commands make) reports every record.
    if (console.connectionGeneration() > 0 && !console.attached())
    {
        if (!unsentReported.exchange(true))
            report("unsent", JsonLine().add("text", "not connected: records are not sent until the plug-in is back"));
        return;
    }
    unsentReported = false;
    console.send(block);
    if (hooks.sent)
        hooks.sent(*block);
}

// The condition is never true, so waitUntil returns only at the deadline or on stop. The result is
// true only when the full time passed without stop(), and callers such as fade and runScript use
// this to break off.
bool ConsoleDriver::sleepFor(double seconds)
{
    return !waitUntil([] { return false; }, seconds) && !stopping.load();
}

bool ConsoleDriver::waitUntil(const std::function<bool()>& condition, double timeoutSeconds)
{
    // A zero or negative timeout puts the deadline in the past, so the condition is tested once
    // and the call returns at once. The condition always runs with waitLock held, so it can read
    // the counters that noteReceived writes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(int64_t(timeoutSeconds * 1e6));
    std::unique_lock<std::mutex> guard(waitLock);
    while (!condition())
    {
        if (stopping.load())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Woken by arrivals; the short bound also notices attachment changes and stop().
        changed.wait_for(guard, std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(20)));
    }
    return true;
}

// Setting the flag before notifying ensures a woken waiter sees it. Loops that poll stopping, such
// as connect's retry, end within one interval.
void ConsoleDriver::stop()
{
    stopping = true;
    changed.notify_all();
}

// Tracks arrivals for the waits. A changed connection generation resets the value count and the
// attach time, so waitValues only counts values sent after the latest attach. The notify comes
// after the lock is released, so woken waiters can take it at once.
void ConsoleDriver::noteReceived(const CommsBlock& block)
{
    {
        std::lock_guard<std::mutex> guard(waitLock);
        const uint64_t generation = console.connectionGeneration();
        if (generation != connectionSeen)
        {
            connectionSeen = generation;
            valuesReceived = 0;
            connectedMicros = consoleRecords::monotonicMicros();
        }
        if (block.getTag() == ZCP::setParameterTag)
        {
            ++valuesReceived;
            lastValueMicros = consoleRecords::monotonicMicros();
        }
        ++typesReceived[consoleRecords::recordType(block)];
    }
    changed.notify_all();
}

// Each attempt waits up to 200 ms and is followed by a 0.2 s sleep, so the plug-in is tried about
// every 400 ms until the deadline. The disconnect after a failed attempt resets the console before
// the next one. "waiting" is reported only once.
bool ConsoleDriver::connect(unsigned timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool reportedWaiting = false;
    while (!console.connect(port, 200, address))
    {
        console.disconnect();
        if (stopping.load())
            return false; // asked to end: not a failure
        if (std::chrono::steady_clock::now() >= deadline)
        {
            report("error", JsonLine().add("text", "no plug-in listening on " + address + ":" + std::to_string(port)));
            return false;
        }
        if (!reportedWaiting)
            report("waiting", JsonLine().add("address", address).add("port", port));
        reportedWaiting = true;
        sleepFor(0.2);
    }
    {
        std::lock_guard<std::mutex> guard(waitLock);
        connectionSeen = console.connectionGeneration();
        valuesReceived = 0;
        connectedMicros = consoleRecords::monotonicMicros();
    }
    if (sendDesk)
        send(ZCP::makeBlock(deskRecord));
    return true;
}

// A parse failure is reported as an error and counted. The `waited` helper reports each wait's
// outcome and elapsed milliseconds, and counts a timeout as a failure.
ConsoleDriver::Outcome ConsoleDriver::run(const std::vector<std::string>& words)
{
    Command command;
    std::string error;
    if (!parse(words, command, error))
    {
        report("error", JsonLine().add("text", error));
        return Outcome::failed;
    }
    const auto waited = [&](bool ok, const std::string& what, int64_t since) {
        JsonLine details;
        details.add("what", what).add("ok", ok).add("ms", double(consoleRecords::monotonicMicros() - since) / 1000.0);
        report("waited", details);
        if (!ok)
            ++failed;
        return ok ? Outcome::done : Outcome::failed;
    };
    const int64_t start = consoleRecords::monotonicMicros();

    switch (command.kind)
    {
        case Command::records:
            for (const auto& block : command.blocks)
                send(block);
            return Outcome::done;

        case Command::fade:
        {
            // For example, FROM 0.2, TO 0.8, 1.5 s and 20 moves send a touch, then a value every
            // 75 ms (0.23, 0.26, ..., 0.80), then the release. The first move comes one interval
            // after the touch. The release is still sent when stop() cuts the fade short.
            const int moves = command.count;
            send(ZCP::makeBlock(ZCP::setParameterTouch(command.channel, command.control, true)));
            for (int i = 1; i <= moves; ++i)
            {
                if (!sleepFor(command.seconds / moves))
                    break;
                const double value = command.from + (command.to - command.from) * i / moves;
                send(ZCP::makeBlock(ZCP::setParameter(command.channel, command.control, float(value))));
            }
            send(ZCP::makeBlock(ZCP::setParameterTouch(command.channel, command.control, false)));
            return Outcome::done;
        }

        case Command::heartbeats:
            console.setAnswerHeartbeats(command.on);
            report("heartbeats", JsonLine().add("answer", command.on));
            return Outcome::done;

        case Command::connect:
            return connect(10000) ? Outcome::done : Outcome::failed;

        case Command::disconnect:
            console.disconnect();
            return Outcome::done;

        case Command::reconnect:
            console.disconnect();
            return connect(10000) ? Outcome::done : Outcome::failed;

        // With a 20 ms wake-up the condition is re-tested even when nothing arrives. It holds once
        // at least one value has come since the attach, 250 ms have passed without another, and
        // 700 ms have passed since the attach.
        case Command::waitValues:
            // The instances see an attach on their 500 ms house-keeping tick and then
            // resend everything in one burst: wait past that tick, for the burst to settle.
            return waited(waitUntil(
                              [&] {
                                  const int64_t now = consoleRecords::monotonicMicros();
                                  return valuesReceived > 0 && now - lastValueMicros > 250000
                                      && now - connectedMicros > 700000;
                              },
                              command.seconds),
                          "values", start);

        case Command::waitAttached:
            return waited(waitUntil([&] { return console.attached(); }, command.seconds), "attached", start);

        case Command::waitDropped:
            return waited(waitUntil([&] { return !console.attached(); }, command.seconds), "dropped", start);

        // The target is the count so far plus COUNT, so records that arrived before this step do
        // not satisfy it. operator[] creates a zero entry for a type not seen yet.
        case Command::waitType:
        {
            int target = 0;
            {
                std::lock_guard<std::mutex> guard(waitLock);
                target = typesReceived[command.text] + command.count;
            }
            return waited(waitUntil([&] { return typesReceived[command.text] >= target; }, command.seconds),
                          command.text, start);
        }

        // An interrupted sleep still returns done. runScript notices the stop through its own
        // check of stopping.
        case Command::sleep:
            sleepFor(command.seconds);
            return Outcome::done;

        case Command::mark:
            report("mark", JsonLine().add("text", command.text));
            return Outcome::done;

        case Command::help:
            report("help", JsonLine().add("text", helpText()));
            return Outcome::done;

        case Command::quit:
            return Outcome::quit;
    }
    return Outcome::done;
}

// An absolute step time counts from the script's start plus all time spent in wait steps. A "+"
// time counts from the end of the previous step. For example, "0 wait values" taking 3 s followed
// by "0.5 fade ..." runs the fade 3.5 s after the start. A step whose time has passed runs at
// once. Failed steps do not stop the script, but quit, stop() or an interrupted pause return
// false.
bool ConsoleDriver::runScript(const std::vector<Step>& steps)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto previous = start;
    clock::duration waited {};
    for (const auto& step : steps)
    {
        const auto offset = std::chrono::microseconds(int64_t(step.seconds * 1e6));
        const auto due = step.relative ? previous + offset : start + waited + offset;
        const double delay = std::chrono::duration<double>(due - clock::now()).count();
        if (delay > 0.0 && !sleepFor(delay))
            return false;
        const auto began = clock::now();
        const auto outcome = run(step.words);
        previous = clock::now(); // "+SECS" counts from the end of a step that takes time (fade, wait)
        // Only steps named "wait" add to the time left out of absolute times; "sleep" and fades do
        // not.
        if (!step.words.empty() && (lower(step.words[0]) == "wait"))
            waited += previous - began;
        if (outcome == Outcome::quit || stopping.load())
            return false;
    }
    return true;
}
} // namespace consoleScript
