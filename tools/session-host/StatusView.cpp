/*
 * Collects session events and the demo console's records into a terminal status screen. Each
 * callback takes one lock and updates counters, last-seen texts, the instance and transport
 * snapshots, or a rolling list of the most recent notable lines. lines() builds the screen from
 * that state plus a fresh look at the kernel's TCP tables for the link port. draw() repaints it in
 * place with ANSI escapes, finish() shows the cursor again afterwards, and summary() condenses the
 * same state into one line.
 */
#include "StatusView.h"

#include "ZemlarkPluginComms.h"

#include <cstdio>
#include <fstream>
#include "ToolOutput.h"
#include <sstream>

namespace
{
// Both the cap on the recent list and the number of rows lines() reserves for it, so the screen
// keeps a fixed height.
constexpr size_t recentLines = 8;

std::string valueText(float value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%.3f", double(value));
    return text;
}

// "0100007F:30A2" (IPv4) or 32 hex digits (IPv6) and a hex port, as /proc/net/tcp writes them.
std::string procAddress(const std::string& field)
{
    const auto colon = field.find(':');
    if (colon == std::string::npos)
        return field;
    const std::string hex = field.substr(0, colon);
    // The port is hex: "30A2" gives 12450.
    const unsigned port = unsigned(std::stoul(field.substr(colon + 1), nullptr, 16));
    std::string address;
    // With eight digits the four bytes are printed lowest first, so "0100007F" becomes 127.0.0.1.
    if (hex.size() == 8)
    {
        const unsigned long raw = std::stoul(hex, nullptr, 16);
        address = std::to_string(raw & 0xff) + "." + std::to_string((raw >> 8) & 0xff) + "."
                + std::to_string((raw >> 16) & 0xff) + "." + std::to_string((raw >> 24) & 0xff);
    }
    else if (hex.size() == 32 && hex.substr(0, 24) == "0000000000000000FFFF0000")
    {
        const unsigned long raw = std::stoul(hex.substr(24), nullptr, 16);
        address = std::to_string(raw & 0xff) + "." + std::to_string((raw >> 8) & 0xff) + "."
                + std::to_string((raw >> 16) & 0xff) + "." + std::to_string((raw >> 24) & 0xff);
    }
    else
        address = "[" + hex + "]";
    return address + ":" + std::to_string(port);
}

unsigned procPort(const std::string& field)
{
    const auto colon = field.find(':');
    // A field without a colon gives port 0.
    return colon == std::string::npos ? 0u : unsigned(std::stoul(field.substr(colon + 1), nullptr, 16));
}
} // namespace

LinkProbe LinkProbe::read(int port)
{
    LinkProbe probe;
    // Both tables are read so that IPv4 and IPv6 sockets on the port are seen; a table that cannot
    // be opened yields no lines and adds nothing.
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" })
    {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // heading
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            if (!(fields >> slot >> local >> remote >> state))
                continue;
            // Only the local port is matched; the remote end may be any address.
            if (procPort(local) != unsigned(port))
                continue;
            // State 0A marks a listening socket and 01 a connected one; with several connections
            // the last one read names the peer.
            if (state == "0A")
                probe.listening = true;
            else if (state == "01")
                probe.peer = procAddress(remote);
        }
    }
    return probe;
}

StatusView::StatusView(int portIn, bool simulatedIn, std::string logFileIn)
    : port(portIn), simulated(simulatedIn), logFile(std::move(logFileIn))
{
}

// Callers already hold the lock. Each line gets a wall-clock stamp, and the oldest lines are
// dropped once there are more than eight.
void StatusView::remember(const std::string& text)
{
    recent.push_back(consoleRecords::wallClockText() + "  " + text);
    while (recent.size() > recentLines)
        recent.pop_front();
}

void StatusView::parameterChanged(int instance, int control, float value)
{
    std::lock_guard<std::mutex> guard(lock);
    // Values only bump the counter and replace the last text; unlike gestures they never enter the
    // recent list.
    ++movesToHost;
    lastToHost = "instance " + std::to_string(instance) + " " + consoleRecords::controlId(control) + " = " + valueText(value);
}

void StatusView::gesture(int instance, int control, bool begin)
{
    std::lock_guard<std::mutex> guard(lock);
    ++gesturesToHost;
    remember("host hears instance " + std::to_string(instance) + " " + consoleRecords::controlId(control)
             + (begin ? " touched (gesture begin)" : " released (gesture end)"));
}

void StatusView::automation(int instance, int control, float value)
{
    std::lock_guard<std::mutex> guard(lock);
    ++automationSent;
    lastFromHost = "instance " + std::to_string(instance) + " " + consoleRecords::controlId(control) + " = " + valueText(value);
}

void StatusView::instanceChanged(const InstanceInfo& info)
{
    std::lock_guard<std::mutex> guard(lock);
    instances[info.index] = info;
}

void StatusView::transportChanged(const TransportState& state)
{
    std::lock_guard<std::mutex> guard(lock);
    transport = state;
}

void StatusView::note(const std::string&, const consoleRecords::JsonLine&, const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock);
    remember(text);
}

void StatusView::consoleRecord(const char* direction, const CommsBlock& block)
{
    const bool in = direction[0] == 'i';
    const std::string text = consoleRecords::describe(block);
    std::lock_guard<std::mutex> guard(lock);
    // Heartbeats are counted only when the console receives them, and they never reach the recent
    // list or the record counters.
    if (block.getTag() == ZCP::heartbeatTag)
    {
        if (in)
        {
            ++heartbeatsIn;
            lastHeartbeat = consoleRecords::wallClockText();
        }
        return;
    }
    if (in)
    {
        ++recordsToConsole;
        lastToConsole = text;
        const int tag = block.getTag();
        // Incoming parameter sets, touches and any text starting with "timecode" are still counted
        // but kept out of the recent list; on the way out only parameter sets are kept out.
        if (tag != ZCP::setParameterTag && tag != ZCP::setParameterTouchTag && text.rfind("timecode", 0) != 0)
            remember("console receives " + text);
    }
    else
    {
        ++recordsFromConsole;
        lastFromConsole = text;
        if (block.getTag() != ZCP::setParameterTag)
            remember("console sends " + text);
    }
}

void StatusView::consoleAttached(bool attached, uint64_t connectionCount, bool answering)
{
    std::lock_guard<std::mutex> guard(lock);
    simAttached = attached;
    connections = connectionCount;
    simAnswering = answering;
}

std::vector<std::string> StatusView::lines()
{
    // The probe reads files, so it runs before the lock is taken and the callbacks are not held up
    // by it.
    const auto probe = LinkProbe::read(port);
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    out.push_back("ZemlarkControl live session                                   " + consoleRecords::wallClockText());
    out.push_back("");
    std::string link = "Link       port " + std::to_string(port) + ": ";
    // No listener and no peer means the port is not open yet; a peer found without a listener
    // still reports the console as attached.
    if (!probe.listening && probe.peer.empty())
        link += "not listening yet";
    else if (probe.peer.empty())
        link += simulated ? "listening, console not attached" : "listening, waiting for the console";
    else
        link += "console attached from " + probe.peer;
    out.push_back(link);
    if (simulated)
        out.push_back("Heartbeats " + std::to_string(heartbeatsIn) + " from the plug-in, "
                      + (simAnswering ? "answered" : "NOT answered (the plug-in drops a silent console)")
                      + (lastHeartbeat.empty() ? "" : ", last at " + lastHeartbeat) + "; connections "
                      + std::to_string(connections));
    else
        out.push_back("Heartbeats answered by the console itself");
    out.push_back("");
    out.push_back("Instances");
    for (const auto& [index, info] : instances)
    {
        std::string names;
        for (const auto& name : info.names)
            names += (names.empty() ? "" : ", ") + name;
        std::string line = "  " + std::to_string(index) + "  " + (info.master ? "master " : "channel") + "  claims ";
        // Channel 64 is shown as the master section; a negative channel means nothing claimed yet.
        line += info.channel < 0 ? "nothing yet" : (info.channel == 64 ? "the master section" : "channel " + std::to_string(info.channel));
        if (!names.empty())
            line += "   names: " + names;
        out.push_back(line);
    }
    out.push_back("");
    char time[64];
    std::snprintf(time, sizeof(time), "%.2f s", transport.seconds);
    out.push_back(std::string("Transport  ") + (transport.playing ? "playing" : "stopped") + (transport.recording ? ", recording" : "")
                  + " at " + time + ", " + transport.frameRate + " fps");
    out.push_back("");
    const auto orDash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    // Without the simulated console only the host's side of each direction is known.
    out.push_back("Console -> host   " + (simulated ? std::to_string(recordsFromConsole) + " records sent, " : std::string())
                  + "host heard " + std::to_string(movesToHost) + " values and " + std::to_string(gesturesToHost)
                  + " gestures");
    if (simulated)
        out.push_back("  last sent:   " + orDash(lastFromConsole));
    out.push_back("  host heard:  " + orDash(lastToHost));
    out.push_back("Host -> console   " + std::to_string(automationSent) + " automation values"
                  + (simulated ? ", console received " + std::to_string(recordsToConsole) + " records" : std::string()));
    out.push_back("  automation:  " + orDash(lastFromHost));
    if (simulated)
        out.push_back("  received:    " + orDash(lastToConsole));
    out.push_back("");
    out.push_back("Recent");
    for (const auto& line : recent)
        out.push_back("  " + line);
    // Blank rows fill the list up to eight, so the rows after it stay at the same place from frame
    // to frame.
    for (size_t i = recent.size(); i < recentLines; ++i)
        out.push_back("");
    out.push_back("");
    out.push_back("Ctrl-C stops." + (logFile.empty() ? std::string() : "  Plug-in diagnostics: " + logFile));
    return out;
}

void StatusView::draw()
{
    const auto block = lines();
    // The first frame hides the cursor and clears the screen; later frames only move the cursor
    // home and overwrite.
    std::string frame = drawn ? "\x1b[H" : "\x1b[?25l\x1b[2J\x1b[H";
    for (const auto& line : block)
        frame += line + "\x1b[K\n";
    frame += "\x1b[J";
    toolOutput::writeOut(frame);
    drawn = true;
}

void StatusView::finish()
{
    // The cursor is shown again only if draw() ever hid it.
    if (drawn)
        toolOutput::writeOut("\x1b[?25h");
}

std::string StatusView::summary()
{
    const auto probe = LinkProbe::read(port);
    std::lock_guard<std::mutex> guard(lock);
    // Same link rules as lines(), condensed: a peer takes precedence over listening.
    std::string text = "status: link " + (probe.peer.empty() ? std::string(probe.listening ? "listening" : "not listening")
                                                                : "attached from " + probe.peer);
    if (simulated)
        text += ", heartbeats " + std::to_string(heartbeatsIn) + (simAnswering ? "" : " (not answered)");
    text += ", channels";
    for (const auto& [index, info] : instances)
        text += " " + (info.channel < 0 ? std::string("-") : consoleRecords::channelText(info.channel));
    text += ", console->host " + std::to_string(recordsFromConsole) + " records / " + std::to_string(movesToHost)
          + " values heard, host->console " + std::to_string(automationSent) + " automation / "
          + std::to_string(recordsToConsole) + " records received";
    return text;
}
