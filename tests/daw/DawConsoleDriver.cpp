// The console side of the DAW test: attaches to the plug-in instances inside a headless
// Ardour, waits until every claimed channel has sent its values, then plays one burst of
// fader moves per phase, and afterwards runs the checks of what the console receives
// (steps). Phases and steps are paced by files shared with the Lua session script
// (automation.lua): Ardour writes <dir>/<name>.go once it is ready for us, we answer with
// <dir>/<name>.sent when we are done. <dir>/ready tells the script that every channel is
// claimed and listening. Files with contents are written whole (written aside, then renamed).
//
//   zc-daw-console-driver PORT DIR CHANNELS [--steps LIST] NAME:STYLE:BAND...
//     STYLE is "touch" (touch on, moves, touch off) or "plain" (moves only); BAND picks the
//     values (see moveValue), so the script can tell this phase's points from earlier ones.
//     LIST names the steps, in order, from: identify, playback, remove, reopen (comma or space
//     separated; the others need identify).
//   zc-daw-console-driver --controls FILE
//     writes the control table (index, id, name, normalised default; tab separated) for the
//     session script to compare Ardour's parameter list with.
//
// Steps:
//   identify  the script sets each track's Channel Fader to a value of its own; the console
//             must receive it, which tells which channel each track's instance claimed.
//   playback  the script plays a rising Channel Fader ramp from automation lanes in Play mode;
//             every claimed channel must send that ramp to the console, in order.
//   remove    the script removes one instance; the console must receive a channel usage
//             record without its channel (and with the others).
//   reopen    the script sets a few controls, saves, closes and reopens the session; the
//             console must see the link drop, then the instances come back on the same
//             channels and send the values set before the save.
//
// Every check prints "driver: CHECK <step> ... ok ..." or "driver: FAIL <step> ...: expected
// ..., got ..."; the runner collects them. Every wait is bounded; a timeout of the phases
// exits 1 with a line saying what was missing.
#include "ConsoleSim.h"
#include "ZemDefs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr unsigned connectTimeoutMs = 60000; // Ardour's start and the session set-up come first
constexpr unsigned valuesTimeoutMs = 30000;
constexpr unsigned goTimeoutMs = 30000;
constexpr unsigned stepAnswerTimeoutMs = 20000; // the script's answer within a step
constexpr unsigned hostValueTimeoutMs = 10000;  // a value the host set reaches the console
constexpr unsigned usageTimeoutMs = 10000;      // a channel usage record after a removal
constexpr unsigned closeTimeoutMs = 30000;      // saving and closing the session drops the link
constexpr unsigned reloadTimeoutMs = 60000;     // the session is loaded again
constexpr unsigned restoredTimeoutMs = 20000;   // the reopened instances send their values
constexpr auto settleTime = std::chrono::milliseconds(1500); // an instance that did not restore its channel claims one within this
constexpr int movesPerPhase = 15;
constexpr auto moveSpacing = std::chrono::milliseconds(20);
constexpr float sameValue = 1e-4f; // what the host set arrives as the same float

struct Phase
{
    std::string name;
    bool touch = false;
    int band = 0; // which band of values the moves ramp through
};

void log(const std::string& text)
{
    std::cout << "driver: " << text << std::endl;
}

std::string fixed(double value, int decimals = 4)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

std::string controlName(int control)
{
    if (control < 0 || control >= getMaxControls())
        return "control " + std::to_string(control);
    return zemDefs::zemControlsData()[size_t(control)].id;
}

std::string channelList(const std::set<int>& channels)
{
    if (channels.empty())
        return "{}";
    std::string text = "{";
    for (int c : channels)
        text += (text.size() > 1 ? " " : "") + std::to_string(c);
    return text + "}";
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written aside and renamed, so the script never reads half a file.
bool writeFile(const std::string& path, const std::string& text)
{
    const std::string aside = path + ".new";
    {
        std::ofstream out(aside);
        out << text;
        if (!out)
            return false;
    }
    return std::rename(aside.c_str(), path.c_str()) == 0;
}

bool touchFile(const std::string& path)
{
    return writeFile(path, "sent\n");
}

// Polls `done` until it holds; false once timeoutMs passed (or `giveUp` holds) without it.
bool waitUntil(unsigned timeoutMs, const std::function<bool()>& done, const std::function<bool()>& giveUp = {},
               std::chrono::milliseconds poll = std::chrono::milliseconds(20))
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (Clock::now() >= deadline || (giveUp && giveUp()))
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// Waits for a file; also gives up early if the console link dropped (Ardour gone).
bool waitForFile(const std::string& path, unsigned timeoutMs, const ConsoleSim& console)
{
    return waitUntil(timeoutMs, [&path] { return exists(path); }, [&console] { return !console.attached(); });
}

// True once something on this machine listens on the port. Reading the kernel's
// socket table instead of probing keeps the plug-in from seeing stray connections.
bool listening(int port)
{
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" })
    {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // header
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
                return true;
        }
    }
    return false;
}

bool waitListening(int port, unsigned timeoutMs)
{
    return waitUntil(timeoutMs, [port] { return listening(port); }, {}, std::chrono::milliseconds(50));
}

// Each phase ramps through its own band of values so a lane point can be told apart
// from whatever the previous phase left behind.
float moveValue(int band, int move, int channel)
{
    const float base = 0.10f + 0.09f * float(band % 7); // all below the default 0.765
    return base + 0.005f * float(move) + 0.001f * float(channel);
}

void playPhase(ConsoleSim& console, const Phase& phase, int channels)
{
    if (phase.touch)
        for (int c = 0; c < channels; ++c)
            console.sendRecord(ZCP::setParameterTouch(c, ChFader, true));
    auto next = Clock::now();
    for (int m = 0; m < movesPerPhase; ++m)
    {
        std::this_thread::sleep_until(next);
        for (int c = 0; c < channels; ++c)
            console.sendRecord(ZCP::setParameter(c, ChFader, moveValue(phase.band, m, c)));
        next += moveSpacing;
    }
    if (phase.touch)
    {
        std::this_thread::sleep_until(next);
        for (int c = 0; c < channels; ++c)
            console.sendRecord(ZCP::setParameterTouch(c, ChFader, false));
    }
}

int writeControlTable(const std::string& path)
{
    std::ostringstream text;
    text << std::setprecision(9);
    const auto& rows = zemDefs::zemControlsData();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const float normalised = row.hasChoices ? row.getChoiceFloat(int(row.defaultValue)) : row.defaultValue;
        text << i << '\t' << row.id << '\t' << row.name << '\t' << normalised << '\n';
    }
    if (!writeFile(path, text.str()))
    {
        std::cerr << "cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

// ---- what the console received ----

bool isParameter(const CommsBlock& block, int channel, int control)
{
    if (block.getTag() != ZCP::setParameterTag)
        return false;
    const auto record = block.readRecord<ZCP::setParameter>();
    return (channel < 0 || record.channel == channel) && record.control == control;
}

std::set<int> usageSet(const CommsBlock& block)
{
    const auto record = block.readRecord<ZCP::channelUsageComms>();
    std::set<int> channels;
    for (int c = 0; c < ZCP::numChannels; ++c)
        if (record.usage.inUse.test(c))
            channels.insert(c);
    return channels;
}

// The channels of the latest channel usage record; false when none arrived.
bool latestUsage(const ConsoleSim& console, std::set<int>& channels)
{
    const auto blocks = console.received();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        if ((*it)->getTag() == ZCP::channelUsageTag)
        {
            channels = usageSet(**it);
            return true;
        }
    return false;
}

// Latest value of a control per channel, from the blocks received since `from`.
std::map<int, float> latestValues(const std::vector<CommsBlockPtr>& blocks, int control, size_t from = 0)
{
    std::map<int, float> values;
    for (size_t i = from; i < blocks.size(); ++i)
        if (isParameter(*blocks[i], -1, control))
        {
            const auto record = blocks[i]->readRecord<ZCP::setParameter>();
            values[record.channel] = record.value;
        }
    return values;
}

std::string describeValues(const std::map<int, float>& values)
{
    if (values.empty())
        return "none";
    std::string text;
    for (const auto& [channel, value] : values)
        text += (text.empty() ? "" : " ") + std::string("ch") + std::to_string(channel) + "=" + fixed(value);
    return text;
}

// Lines of a file of whitespace-separated numbers.
std::vector<std::vector<double>> readRows(const std::string& path)
{
    std::vector<std::vector<double>> rows;
    std::istringstream lines(readFile(path));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::vector<double> row;
        double value = 0.0;
        while (fields >> value)
            row.push_back(value);
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

// Which channel each track's instance claimed (track numbers from 1).
using TrackChannels = std::map<int, int>;

std::set<int> channelsOf(const TrackChannels& tracks)
{
    std::set<int> channels;
    for (const auto& entry : tracks)
        channels.insert(entry.second);
    return channels;
}

// ---- steps ----

// identify.go: "track value" lines. Answer: identify.sent with "track channel" lines.
bool stepIdentify(ConsoleSim& console, const std::string& dir, TrackChannels& tracks)
{
    bool ok = true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(hostValueTimeoutMs);
    std::string answer;
    for (const auto& row : readRows(dir + "/identify.go"))
    {
        if (row.size() < 2)
            continue;
        const int track = int(row[0]);
        const float value = float(row[1]);
        const auto matches = [value](const CommsBlock& block) {
            return isParameter(block, -1, ChFader)
                && std::fabs(block.readRecord<ZCP::setParameter>().value - value) < sameValue;
        };
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!console.waitFor(matches, 1, unsigned(std::max<long long>(left, 1))))
        {
            log("FAIL identify track=" + std::to_string(track) + ": Ardour set its Channel Fader to " + fixed(value)
                + "; expected a setParameter with that value on some channel within "
                + std::to_string(hostValueTimeoutMs / 1000) + " s, got none (latest ChFader per channel: "
                + describeValues(latestValues(console.received(), ChFader)) + ")");
            ok = false;
            continue;
        }
        int channel = -1;
        for (const auto& block : console.received())
            if (matches(*block))
                channel = block->readRecord<ZCP::setParameter>().channel;
        tracks[track] = channel;
        answer += std::to_string(track) + " " + std::to_string(channel) + "\n";
        log("identify track=" + std::to_string(track) + " channel=" + std::to_string(channel));
    }
    if (ok && channelsOf(tracks).size() != tracks.size())
    {
        std::string text;
        for (const auto& [track, channel] : tracks)
            text += " track " + std::to_string(track) + " -> " + std::to_string(channel);
        log("FAIL identify: expected one channel per instance, got" + text);
        ok = false;
    }
    if (ok && tracks.empty())
    {
        log("FAIL identify: the script named no track");
        ok = false;
    }
    if (ok)
        log("CHECK identify ok: every fader Ardour set reached the console, on " + channelList(channelsOf(tracks)));
    if (!writeFile(dir + "/identify.sent", answer))
        log("cannot write " + dir + "/identify.sent");
    return ok;
}

// playback.go: "from to", the ramp of every lane. playback.armed: we listen; the script rolls
// and writes playback.done once stopped.
bool stepPlayback(ConsoleSim& console, const std::string& dir, const TrackChannels& tracks)
{
    const auto rows = readRows(dir + "/playback.go");
    if (rows.empty() || rows[0].size() < 2)
    {
        log("FAIL playback: playback.go does not hold the ramp (\"from to\")");
        touchFile(dir + "/playback.sent");
        return false;
    }
    if (tracks.empty())
    {
        log("FAIL playback: no instance's channel is known (identify finds them)");
        touchFile(dir + "/playback.sent");
        return false;
    }
    const float from = float(rows[0][0]), to = float(rows[0][1]);
    const size_t mark = console.received().size();
    touchFile(dir + "/playback.armed");
    if (!waitForFile(dir + "/playback.done", stepAnswerTimeoutMs, console))
    {
        log("FAIL playback: the script never finished rolling (no playback.done)");
        touchFile(dir + "/playback.sent");
        return false;
    }
    const auto blocks = console.received();
    bool ok = true;
    constexpr float slack = 0.005f; // a little more than one step of the fader (1/255)
    for (const auto& [track, channel] : tracks)
    {
        std::vector<float> values;
        for (size_t i = mark; i < blocks.size(); ++i)
            if (isParameter(*blocks[i], channel, ChFader))
                values.push_back(blocks[i]->readRecord<ZCP::setParameter>().value);
        std::string problem;
        if (values.size() < 5)
            problem = "expected at least 5 ChFader values, got " + std::to_string(values.size());
        else
        {
            for (size_t i = 0; i < values.size() && problem.empty(); ++i)
            {
                if (values[i] < from - slack || values[i] > to + slack)
                    problem = "value " + std::to_string(i + 1) + " is " + fixed(values[i]) + ", outside the ramp";
                else if (i > 0 && values[i] < values[i - 1] - sameValue)
                    problem = "value " + std::to_string(i + 1) + " (" + fixed(values[i]) + ") is below the one before ("
                        + fixed(values[i - 1]) + ")";
            }
            if (problem.empty() && values.front() > from + 0.5f * (to - from))
                problem = "the first value " + fixed(values.front()) + " is past the ramp's middle";
            if (problem.empty() && values.back() < to - slack)
                problem = "the last value " + fixed(values.back()) + " falls short of the ramp's end";
        }
        const std::string what = "playback track=" + std::to_string(track) + " channel=" + std::to_string(channel);
        if (problem.empty())
            log("CHECK " + what + " ok: " + std::to_string(values.size()) + " rising ChFader values " + fixed(values.front())
                + " .. " + fixed(values.back()));
        else
        {
            std::string seen;
            for (size_t i = 0; i < values.size() && i < 40; ++i)
                seen += " " + fixed(values[i], 3);
            log("FAIL " + what + ": expected the lane's ramp " + fixed(from) + " -> " + fixed(to) + " rising; " + problem
                + " (received:" + (seen.empty() ? " nothing" : seen) + ")");
            ok = false;
        }
    }
    touchFile(dir + "/playback.sent");
    return ok;
}

// remove.go: the track whose instance the script removed.
bool stepRemove(ConsoleSim& console, const std::string& dir, TrackChannels& tracks)
{
    const auto rows = readRows(dir + "/remove.go");
    const int track = rows.empty() ? 0 : int(rows[0][0]);
    const auto found = tracks.find(track);
    if (found == tracks.end())
    {
        log("FAIL remove: the script removed the instance of track " + std::to_string(track)
            + ", whose channel identify did not find");
        touchFile(dir + "/remove.sent");
        return false;
    }
    const int channel = found->second;
    tracks.erase(found);
    const std::set<int> expected = channelsOf(tracks);
    const bool arrived = console.waitFor(
        [&expected](const CommsBlock& block) { return block.getTag() == ZCP::channelUsageTag && usageSet(block) == expected; },
        1, usageTimeoutMs);
    std::set<int> latest;
    const bool any = latestUsage(console, latest);
    bool ok = arrived && latest == expected;
    const std::string what = "remove track=" + std::to_string(track) + " channel=" + std::to_string(channel);
    if (ok)
        log("CHECK " + what + " ok: the channel usage now reads " + channelList(latest));
    else
        log("FAIL " + what + ": expected a channel usage record with channels " + channelList(expected)
            + " in use within " + std::to_string(usageTimeoutMs / 1000) + " s, got "
            + (any ? "latest " + channelList(latest) : "no channel usage record"));
    touchFile(dir + "/remove.sent");
    return ok;
}

struct Expected
{
    int track;
    int channel;
    int control;
    float value;
};

std::string checkValues(const ConsoleSim& console, const std::vector<Expected>& expected, size_t from, bool& ok)
{
    const auto blocks = console.received();
    std::string problems;
    for (const auto& e : expected)
    {
        const auto values = latestValues(blocks, e.control, from);
        const auto got = values.find(e.channel);
        if (got != values.end() && std::fabs(got->second - e.value) < sameValue)
            continue;
        ok = false;
        problems += "; track " + std::to_string(e.track) + " channel " + std::to_string(e.channel) + " "
            + controlName(e.control) + ": expected " + fixed(e.value) + ", got "
            + (got == values.end() ? std::string("nothing") : fixed(got->second));
    }
    return problems;
}

bool haveAll(const ConsoleSim& console, const std::vector<Expected>& expected, size_t from)
{
    bool ok = true;
    checkValues(console, expected, from, ok);
    return ok;
}

bool waitValues(const ConsoleSim& console, const std::vector<Expected>& expected, size_t from, unsigned timeoutMs)
{
    return waitUntil(timeoutMs, [&] { return haveAll(console, expected, from); }, {}, std::chrono::milliseconds(50));
}

// reopen.go: "track control value" lines, set before the save. reopen.armed: the values
// reached the console, the script saves and closes. reopen.loaded: the session is open again.
bool stepReopen(std::unique_ptr<ConsoleSim>& console, int port, const std::string& dir, const TrackChannels& tracks)
{
    std::vector<Expected> expected;
    for (const auto& row : readRows(dir + "/reopen.go"))
    {
        if (row.size() < 3)
            continue;
        const int track = int(row[0]);
        const auto found = tracks.find(track);
        if (found == tracks.end())
        {
            log("FAIL reopen: the script set controls of track " + std::to_string(track) + ", whose channel is unknown");
            touchFile(dir + "/reopen.armed");
            touchFile(dir + "/reopen.sent");
            return false;
        }
        expected.push_back({ track, found->second, int(row[1]), float(row[2]) });
    }
    if (expected.empty())
    {
        log("FAIL reopen: reopen.go names no control");
        touchFile(dir + "/reopen.armed");
        touchFile(dir + "/reopen.sent");
        return false;
    }

    // Before the save: what Ardour set has reached the console (else the rest proves nothing).
    bool ok = waitValues(*console, expected, 0, hostValueTimeoutMs);
    if (!ok)
    {
        bool unused = true;
        log("FAIL reopen: before the save, the controls Ardour set did not all reach the console"
            + checkValues(*console, expected, 0, unused));
    }
    touchFile(dir + "/reopen.armed");

    if (!console->waitForDrop(closeTimeoutMs))
    {
        log("FAIL reopen: closing the session did not close the console link within " + std::to_string(closeTimeoutMs / 1000)
            + " s");
        touchFile(dir + "/reopen.sent");
        return false;
    }
    log("reopen: the link closed with the session");
    if (!waitUntil(reloadTimeoutMs, [&dir] { return exists(dir + "/reopen.loaded"); }))
    {
        log("FAIL reopen: the session was not loaded again within " + std::to_string(reloadTimeoutMs / 1000) + " s");
        return false;
    }
    if (!waitListening(port, restoredTimeoutMs))
    {
        log("FAIL reopen: after reopening, no plug-in listens on 127.0.0.1:" + std::to_string(port) + " within "
            + std::to_string(restoredTimeoutMs / 1000) + " s");
        touchFile(dir + "/reopen.sent");
        return false;
    }
    console = std::make_unique<ConsoleSim>();
    if (!console->connect(port, 5000))
    {
        log("FAIL reopen: cannot attach to 127.0.0.1:" + std::to_string(port) + " after reopening");
        touchFile(dir + "/reopen.sent");
        return false;
    }
    log("reopen: attached again");
    // The reopened instances send every control on attach; a claim made without the saved
    // channel would follow within the claim timer's period.
    waitValues(*console, expected, 0, restoredTimeoutMs);
    std::this_thread::sleep_for(settleTime);

    const std::set<int> wanted = channelsOf(tracks);
    std::set<int> latest;
    const bool any = latestUsage(*console, latest);
    if (latest != wanted)
    {
        log("FAIL reopen: expected the reopened instances on channels " + channelList(wanted) + ", got "
            + (any ? "channel usage " + channelList(latest) : "no channel usage record"));
        ok = false;
    }
    bool valuesOk = true;
    const std::string problems = checkValues(*console, expected, 0, valuesOk);
    if (!valuesOk)
    {
        log("FAIL reopen: values sent after reopening differ from those saved" + problems);
        ok = false;
    }
    if (ok)
        log("CHECK reopen ok: the reopened instances claim " + channelList(latest) + " and send the "
            + std::to_string(expected.size()) + " values set before the save");
    touchFile(dir + "/reopen.sent");
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--controls")
        return writeControlTable(argv[2]);
    if (argc < 4)
    {
        std::cerr << "usage: zc-daw-console-driver PORT DIR CHANNELS [--steps LIST] NAME:touch|plain:BAND...\n"
                     "       zc-daw-console-driver --controls FILE\n";
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string dir = argv[2];
    const int channels = std::atoi(argv[3]);
    std::vector<Phase> phases;
    std::vector<std::string> steps;
    for (int i = 4; i < argc; ++i)
    {
        if (std::string(argv[i]) == "--steps" && i + 1 < argc)
        {
            std::string list = argv[++i];
            std::replace(list.begin(), list.end(), ',', ' ');
            std::istringstream names(list);
            std::string name;
            while (names >> name)
            {
                if (name != "identify" && name != "playback" && name != "remove" && name != "reopen")
                {
                    std::cerr << "unknown step '" << name << "'\n";
                    return 2;
                }
                steps.push_back(name);
            }
            continue;
        }
        // name:style:band
        std::istringstream fields(argv[i]);
        Phase phase;
        std::string style, band;
        std::getline(fields, phase.name, ':');
        std::getline(fields, style, ':');
        std::getline(fields, band);
        if (phase.name.empty() || (style != "touch" && style != "plain") || band.empty())
        {
            std::cerr << "bad phase '" << argv[i] << "'\n";
            return 2;
        }
        phase.touch = style == "touch";
        phase.band = std::atoi(band.c_str());
        phases.push_back(phase);
    }

    // Ardour starts and builds the session first; the first instance opens the port.
    if (!waitListening(port, connectTimeoutMs))
    {
        log("timeout: no plug-in listening on 127.0.0.1:" + std::to_string(port));
        return 1;
    }
    auto console = std::make_unique<ConsoleSim>();
    if (!console->connect(port, 5000))
    {
        log("timeout: cannot attach to 127.0.0.1:" + std::to_string(port));
        return 1;
    }
    log("connected to 127.0.0.1:" + std::to_string(port));

    // A channel listens for moves only once its instance has claimed it and sent its values.
    for (int c = 0; c < channels; ++c)
    {
        const bool sent = console->waitFor(
            [c](const CommsBlock& block) {
                return block.getTag() == ZCP::setParameterTag && block.readRecord<ZCP::setParameter>().channel == c;
            },
            1, valuesTimeoutMs);
        if (!sent)
        {
            log("timeout: channel " + std::to_string(c) + " sent no values");
            for (const auto& block : console->received())
                std::cout << "  <- " << ConsoleSim::describe(*block) << "\n";
            return 1;
        }
    }
    log("channels 0.." + std::to_string(channels - 1) + " have sent their values");
    if (!touchFile(dir + "/ready"))
    {
        log("cannot write " + dir + "/ready");
        return 1;
    }

    for (const auto& phase : phases)
    {
        if (!waitForFile(dir + "/" + phase.name + ".go", goTimeoutMs, *console))
        {
            log("timeout: " + phase.name + ".go never appeared"
                + (console->attached() ? std::string() : " (link dropped: Ardour gone?)"));
            return 1;
        }
        playPhase(*console, phase, channels);
        if (!touchFile(dir + "/" + phase.name + ".sent"))
        {
            log("cannot write " + dir + "/" + phase.name + ".sent");
            return 1;
        }
        log("phase " + phase.name + " sent");
    }
    log("all phases sent");

    TrackChannels tracks;
    for (const auto& step : steps)
    {
        if (!waitForFile(dir + "/" + step + ".go", goTimeoutMs, *console))
        {
            log("FAIL " + step + ": the script never started this step (no " + step + ".go"
                + (console->attached() ? std::string(")") : "; link dropped: Ardour gone?)"));
            return 1;
        }
        log("step " + step);
        if (step == "identify")
            stepIdentify(*console, dir, tracks);
        else if (step == "playback")
            stepPlayback(*console, dir, tracks);
        else if (step == "remove")
            stepRemove(*console, dir, tracks);
        else if (step == "reopen")
            stepReopen(console, port, dir, tracks);
    }
    log("all steps done");

    // Stay attached (answering heartbeats) until the runner stops us; never forever.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && console->attached())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log(console->attached() ? "done" : "link closed by the plug-in");
    return 0;
}
