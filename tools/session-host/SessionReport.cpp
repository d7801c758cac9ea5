/*
 * Turns each session event into one output line, as a JSON object when built with json and as
 * stamped text otherwise. Every line goes through line(), which drops everything while muted and
 * holds the lock around each write. Control events look up the instance's channel in a map that
 * only instanceChanged fills, so a control reported before its instance shows channel -1, printed
 * as "-".
 */
#include "SessionReport.h"

#include <cstdio>
#include <ctime>
#include "ToolOutput.h"

using consoleRecords::JsonLine;


namespace
{
std::string valueText(float value)
{
    // Four decimals: 0.5 prints as "0.5000".
    char text[16];
    std::snprintf(text, sizeof(text), "%.4f", double(value));
    return text;
}

std::string instanceText(int instance, int channel)
{
    return "host: instance " + std::to_string(instance) + " (ch " + (channel < 0 ? std::string("-") : consoleRecords::channelText(channel)) + ")";
}
} // namespace

int SessionReport::channelOf(int instance)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = channels.find(instance);
    return found == channels.end() ? -1 : found->second;
}

void SessionReport::line(const std::string& event, const JsonLine& details, const std::string& text)
{
    // Checked before the lock is taken, so a muted report never waits on it.
    if (muted.load())
        return;
    std::lock_guard<std::mutex> guard(lock);
    if (json)
    {
        JsonLine out;
        // "t" and "event" are added first and the caller's details are merged after them.
        out.add("t", consoleRecords::monotonicMicros()).add("event", event).merge(details);
        toolOutput::writeOut(out.str() + "\n");
    }
    else
        toolOutput::writeOut(consoleRecords::wallClockText() + ' ' + text + "\n");
}

void SessionReport::controlEvent(const std::string& event, int instance, int control, const JsonLine& what,
                                 const std::string& text)
{
    // channelOf takes and releases the lock itself; it has to finish before line() locks, since
    // std::mutex is not recursive.
    const int channel = channelOf(instance);
    JsonLine details;
    details.add("instance", instance).add("channel", channel).add("control", control).add("id", consoleRecords::controlId(control));
    line(event, details.merge(what), instanceText(instance, channel) + " " + consoleRecords::controlId(control) + text);
}

void SessionReport::parameterChanged(int instance, int control, float value)
{
    controlEvent("param", instance, control, JsonLine().add("value", double(value)), " = " + valueText(value) + " (heard)");
}

void SessionReport::gesture(int instance, int control, bool begin)
{
    controlEvent("gesture", instance, control, JsonLine().add("begin", begin),
                 begin ? " gesture begin (touch)" : " gesture end (release)");
}

void SessionReport::automation(int instance, int control, float value)
{
    controlEvent("automation", instance, control, JsonLine().add("value", double(value)),
                 " = " + valueText(value) + " (automation)");
}

void SessionReport::instanceChanged(const InstanceInfo& info)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // Stored before the line is written, so control events that follow already show this
        // channel.
        channels[info.index] = info.channel;
    }
    std::string names;
    for (const auto& name : info.names)
        names += " \"" + name + "\"";
    line("instance",
         JsonLine()
             .add("instance", info.index)
             .add("channel", info.channel)
             .add("width", info.width)
             .add("master", info.channel == 64)
             .add("names", info.names)
             .add("setup", info.setupName),
         "instance " + std::to_string(info.index) + ": channel "
             + (info.channel < 0 ? std::string("none") : consoleRecords::channelText(info.channel))
             + (info.width > 1 ? " (+" + std::to_string(info.width - 1) + ")" : "") + (names.empty() ? "" : ", names" + names)
             + (info.setupName.empty() ? "" : ", store \"" + info.setupName + "\""));
}

void SessionReport::transportChanged(const TransportState& state)
{
    char seconds[32];
    std::snprintf(seconds, sizeof(seconds), "%.3f", state.seconds);
    line("transport",
         JsonLine()
             .add("playing", state.playing)
             .add("recording", state.recording)
             .add("seconds", state.seconds)
             .add("frameRate", state.frameRate),
         std::string("transport: ") + (state.playing ? "playing" : "stopped") + (state.recording ? ", recording" : "")
             + ", at " + seconds + " s, " + state.frameRate + " fps");
}

void SessionReport::note(const std::string& event, const JsonLine& details, const std::string& text)
{
    line(event, details, text);
}

void SessionReport::consoleRecord(const char* direction, const CommsBlock& block)
{
    // Only the first character is checked: any direction starting with 'i' counts as received,
    // every other string as sent.
    const bool in = direction[0] == 'i';
    line(in ? "console-in" : "console-out", consoleRecords::fields(block),
         std::string(in ? "console <- " : "console -> ") + consoleRecords::describe(block));
}
