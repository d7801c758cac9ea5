// The console side of the DAW automation test: attaches to the plug-in instances inside
// a headless Ardour, waits until every claimed channel has sent its values, then plays
// one burst of fader moves per phase. Phases are paced by files shared with the Lua
// session script: Ardour writes <dir>/<phase>.go once the lanes and the transport are
// set, we send and answer with <dir>/<phase>.sent. <dir>/ready tells the script that
// every channel is claimed and listening.
//
//   zc-daw-console-driver PORT DIR CHANNELS NAME:STYLE:BAND...
//     STYLE is "touch" (touch on, moves, touch off) or "plain" (moves only); BAND picks the
//     values (see moveValue), so the script can tell this phase's points from earlier ones.
//
// Every wait is bounded; a timeout exits 1 with a line saying what was missing.
#include "ConsoleSim.h"
#include "ZemDefs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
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
constexpr int movesPerPhase = 15;
constexpr auto moveSpacing = std::chrono::milliseconds(20);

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

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Waits for a file; also gives up early if the console link dropped (Ardour gone).
bool waitForFile(const std::string& path, unsigned timeoutMs, const ConsoleSim& console)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!exists(path))
    {
        if (Clock::now() >= deadline || !console.attached())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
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

bool touchFile(const std::string& path)
{
    std::ofstream out(path);
    out << "sent\n";
    return bool(out);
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
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: zc-daw-console-driver PORT DIR CHANNELS NAME:touch|plain:BAND...\n";
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string dir = argv[2];
    const int channels = std::atoi(argv[3]);
    std::vector<Phase> phases;
    for (int i = 4; i < argc; ++i)
    {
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
    const auto connectDeadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs);
    while (!listening(port))
    {
        if (Clock::now() >= connectDeadline)
        {
            log("timeout: no plug-in listening on 127.0.0.1:" + std::to_string(port));
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ConsoleSim console;
    if (!console.connect(port, 5000))
    {
        log("timeout: cannot attach to 127.0.0.1:" + std::to_string(port));
        return 1;
    }
    log("connected to 127.0.0.1:" + std::to_string(port));

    // A channel listens for moves only once its instance has claimed it and sent its values.
    for (int c = 0; c < channels; ++c)
    {
        const bool sent = console.waitFor(
            [c](const CommsBlock& block) {
                return block.getTag() == ZCP::setParameterTag && block.readRecord<ZCP::setParameter>().channel == c;
            },
            1, valuesTimeoutMs);
        if (!sent)
        {
            log("timeout: channel " + std::to_string(c) + " sent no values");
            for (const auto& block : console.received())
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
        if (!waitForFile(dir + "/" + phase.name + ".go", goTimeoutMs, console))
        {
            log("timeout: " + phase.name + ".go never appeared"
                + (console.attached() ? std::string() : " (link dropped: Ardour gone?)"));
            return 1;
        }
        playPhase(console, phase, channels);
        if (!touchFile(dir + "/" + phase.name + ".sent"))
        {
            log("cannot write " + dir + "/" + phase.name + ".sent");
            return 1;
        }
        log("phase " + phase.name + " sent");
    }
    log("all phases sent");
    // Stay attached (answering heartbeats) until the runner stops us; never forever.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && console.attached())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log(console.attached() ? "done" : "link closed by the plug-in");
    return 0;
}
