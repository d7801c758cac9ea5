// End-to-end latency of the two-way mirror on the real binaries, over loopback:
//   console move -> host parameter: from the console simulator sending a setParameter
//     until the session host hears the value from the plug-in instance;
//   host change -> console record: from the host applying a value (before an audio
//     block, as automation is applied) until the console receives the setParameter.
// Both tools stamp their lines with the monotonic clock, which every process on the
// machine shares, so the stamps subtract directly. Moves are spaced 60-110 ms apart at
// random, so they fall at every phase of the instances' 40 ms cycle.
//
//   zc-latency-bench [MOVES]      (default 500 each way)
#include "ToolProcess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace
{
using zcTools::Line;
using zcTools::ToolProcess;

constexpr double cycleMs = 40.0;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const double rank = p / 100.0 * double(values.size() - 1);
    const auto low = size_t(std::floor(rank));
    const auto high = std::min(values.size() - 1, low + 1);
    return values[low] + (values[high] - values[low]) * (rank - double(low));
}

void printRow(const char* direction, const std::vector<double>& ms, int sent)
{
    const double p50 = percentile(ms, 50);
    const double p90 = percentile(ms, 90);
    const double p99 = percentile(ms, 99);
    const double worst = ms.empty() ? NAN : *std::max_element(ms.begin(), ms.end());
    std::printf("| %s | %zu of %d | %.1f ms (%.2f) | %.1f ms (%.2f) | %.1f ms (%.2f) | %.1f ms (%.2f) |\n", direction,
                ms.size(), sent, p50, p50 / cycleMs, p90, p90 / cycleMs, p99, p99 / cycleMs, worst, worst / cycleMs);
}

int channelOf(ToolProcess& host, int instance)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const size_t from = host.count();
        host.send("info");
        host.waitFor([&](const Line& line) { return line.is("instance") && line.integer("instance") == instance; }, 2000,
                     from);
        for (const auto& line : host.since(from))
            if (line.is("instance") && line.integer("instance") == instance && line.integer("channel") >= 0)
                return line.integer("channel");
        zcTools::sleepMs(100);
    }
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    const int moves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int port = zcTools::freeLoopbackPort();
    const std::string work = ZC_LATENCY_WORK;

    ToolProcess host({ ZC_SESSION_HOST, "--json", "--prompt", "--port", std::to_string(port), "--channels", "2" },
                     work + "/latency-host.log");
    if (host.waitFor([](const Line& line) { return line.is("listening"); }, 30000) < 0)
    {
        std::cerr << "the session host did not load the plug-in\n";
        return 1;
    }
    ToolProcess console({ ZC_CONSOLE_SIM, "127.0.0.1:" + std::to_string(port), "--json", "--prompt", "--wait-seconds", "20" },
                        work + "/latency-console.log");
    const size_t waitFrom = console.count();
    console.send("wait values 20");
    const int waited = console.waitFor([](const Line& line) { return line.is("waited"); }, 30000, waitFrom);
    if (waited < 0 || !console.since(size_t(waited))[0].flag("ok"))
    {
        std::cerr << "the console did not attach\n";
        return 1;
    }
    const int toHostChannel = channelOf(host, 0);
    const int toConsoleChannel = channelOf(host, 1);
    if (toHostChannel < 0 || toConsoleChannel < 0)
    {
        std::cerr << "the instances claimed no channels\n";
        return 1;
    }

    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> gap(60, 110);
    // Values distinct from one move to the next and at least one fader step apart.
    const auto valueOf = [](int i) { return 0.1 + 0.01 * double(i % 61); };
    char text[128];

    // Console -> host.
    const size_t consoleFrom = console.count();
    const size_t hostFrom = host.count();
    for (int i = 0; i < moves; ++i)
    {
        std::snprintf(text, sizeof(text), "move %d ChFader %.2f", toHostChannel, valueOf(i));
        console.send(text);
        zcTools::sleepMs(gap(random));
    }
    zcTools::sleepMs(500);
    std::vector<Line> sent;
    for (const auto& line : console.since(consoleFrom))
        if (line.get("dir") == "out" && line.get("type") == "setParameter")
            sent.push_back(line);
    std::vector<Line> heard;
    for (const auto& line : host.since(hostFrom))
        if (line.is("param") && line.integer("instance") == 0 && line.integer("control") == 36)
            heard.push_back(line);
    std::vector<double> toHost;
    size_t h = 0;
    for (const auto& move : sent)
    {
        // The host hears each move once, in order; a lost one is skipped over.
        while (h < heard.size() && heard[h].micros() < move.micros())
            ++h;
        if (h < heard.size() && std::fabs(heard[h].number("value") - move.number("value")) < 1e-4)
            toHost.push_back(double(heard[h++].micros() - move.micros()) / 1000.0);
    }

    // Host -> console.
    const size_t hostFrom2 = host.count();
    const size_t consoleFrom2 = console.count();
    for (int i = 0; i < moves; ++i)
    {
        std::snprintf(text, sizeof(text), "set 1 ChFader %.2f", valueOf(i + 7));
        host.send(text);
        zcTools::sleepMs(gap(random));
    }
    zcTools::sleepMs(500);
    std::vector<Line> applied;
    for (const auto& line : host.since(hostFrom2))
        if (line.is("automation") && line.integer("instance") == 1)
            applied.push_back(line);
    std::vector<Line> arrived;
    for (const auto& line : console.since(consoleFrom2))
        if (line.get("dir") == "in" && line.get("type") == "setParameter" && line.integer("channel") == toConsoleChannel
            && line.integer("control") == 36)
            arrived.push_back(line);
    std::vector<double> toConsole;
    size_t c = 0;
    for (const auto& change : applied)
    {
        while (c < arrived.size() && arrived[c].micros() < change.micros())
            ++c;
        if (c < arrived.size() && std::fabs(arrived[c].number("value") - change.number("value")) < 1e-4)
            toConsole.push_back(double(arrived[c++].micros() - change.micros()) / 1000.0);
    }

    std::printf("\nEnd-to-end latency over loopback, %d moves each way (ratio to the 40 ms cycle in brackets)\n\n", moves);
    std::printf("| direction | measured | p50 | p90 | p99 | worst |\n|---|---|---|---|---|---|\n");
    printRow("console move -> host parameter", toHost, int(sent.size()));
    printRow("host change -> console record", toConsole, int(applied.size()));
    return 0;
}
