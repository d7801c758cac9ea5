// The product end to end: the built plug-in binary in the headless session host,
// the console simulator attached over loopback, each as its own process, talking
// through the tools' JSON lines. Every test listens on its own ephemeral port.
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace
{
using zcTools::Line;
using zcTools::LinePredicate;
using zcTools::ToolProcess;

// Control numbers match the console's describe() texts, such as ChFader(36), and the master
// instance is expected on channel 64. cycleMs is the unit for the sleeps and latency bounds below.
constexpr int ChFader = 36;
constexpr int MnFader = 38;
constexpr int CompThres = 22;
constexpr int masterChannel = 64;
constexpr int cycleMs = 40;

// Each test writes one log per tool under the work directory, so a failed run can be read
// afterwards.
std::string logFile(const std::string& name)
{
    return std::string(ZC_E2E_WORK) + "/" + name + ".log";
}

// A file name for the running test ("LoadsClaims.../1" of a parameterised one too).
std::string testName()
{
    // Names of parameterised tests contain a slash, which would add a directory to the log path,
    // so the slash becomes a dash.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

LinePredicate isEvent(const std::string& event)
{
    // The event name is captured by value because the predicate outlives the argument.
    return [event](const Line& line) { return line.is(event); };
}

// A session host with two channel instances and the master instance, and a console.
class EndToEnd : public ::testing::Test
{
protected:
    // Every test gets its own loopback port, so the host of one test never meets the console of
    // another.
    void SetUp() override { port = zcTools::freeLoopbackPort(); }

    void startHost(std::vector<std::string> extra = {})
    {
        // Extra arguments such as --channels, --master, --format or --load are appended after the
        // port.
        std::vector<std::string> arguments = { ZC_SESSION_HOST, "--json", "--prompt", "--port", std::to_string(port) };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        host = std::make_unique<ToolProcess>(arguments, logFile(testName() + "-host"));
        ASSERT_TRUE(host->started());
        // The 30-second wait covers loading the plug-in binary. The helper returns only once the
        // host reports listening, so a console may connect right after it.
        ASSERT_GE(host->waitFor(isEvent("listening"), 30000), 0) << "the session host did not load the plug-in";
    }

    void startHostWithInstances() { startHost({ "--channels", "2", "--master" }); }

    void startConsole()
    {
        // The console is told the host's loopback address and --wait-seconds 20. The wait for
        // "connected" here is 25 seconds, longer than that limit.
        console = std::make_unique<ToolProcess>(
            std::vector<std::string> { ZC_CONSOLE_SIM, "127.0.0.1:" + std::to_string(port), "--json", "--prompt",
                                       "--wait-seconds", "20" },
            logFile(testName() + "-console"));
        ASSERT_TRUE(console->started());
        ASSERT_GE(console->waitFor(isEvent("connected"), 25000), 0) << "the console never attached";
        // Every test starts after the first full resend of values has settled, so later counts
        // begin on a quiet link.
        waitForValues();
    }

    // The console's "wait values": until the instances' resend has come and settled.
    void waitForValues()
    {
        // The search starts at the line count from before the send, so a "waited" left over from
        // an earlier wait cannot satisfy this one.
        const size_t from = console->count();
        console->send("wait values 20");
        const int at = console->waitFor(isEvent("waited"), 25000, from);
        ASSERT_GE(at, 0);
        // since(at) begins with the "waited" event itself, and its ok flag is false when no values
        // came in time.
        ASSERT_TRUE(console->since(size_t(at))[0].flag("ok")) << "no values from the instances";
    }

    // The channel an instance has claimed, as the host reads it from the instance's state.
    int channelOf(int instance)
    {
        // Claiming a channel takes time, so info is asked up to 50 times with 100 ms pauses. If
        // the last matching report in a round gives a channel, that channel is kept. If no report
        // ever does, -1 is returned.
        int channel = -1;
        for (int attempt = 0; attempt < 50 && channel < 0; ++attempt)
        {
            const size_t from = host->count();
            host->send("info");
            // A timeout here is harmless: whatever arrived is scanned and the loop tries again.
            host->waitFor([&](const Line& line) { return line.is("instance") && line.integer("instance") == instance; }, 2000,
                          from);
            for (const auto& line : host->since(from))
                if (line.is("instance") && line.integer("instance") == instance)
                    channel = line.integer("channel");
            if (channel < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return channel;
    }

    // Keeps only records the console received (dir "in") of the given type, counted from index
    // from.
    std::vector<Line> received(size_t from, const std::string& type) const
    {
        std::vector<Line> out;
        for (auto& line : console->since(from))
            if (line.get("dir") == "in" && line.get("type") == type)
                out.push_back(line);
        return out;
    }

    int port = 0;
    std::unique_ptr<ToolProcess> host;
    std::unique_ptr<ToolProcess> console;
};

TEST_F(EndToEnd, AConsoleFaderMoveReachesTheHostInsideItsTouch)
{
    startHostWithInstances();
    startConsole();
    const int channel = channelOf(0);
    ASSERT_GE(channel, 0);

    // Counting from here leaves out the host's lines from startup and the first resend.
    const size_t from = host->count();
    const std::string ch = std::to_string(channel);
    console->send("touch " + ch + " ChFader on");
    console->send("move " + ch + " ChFader 0.25");
    console->send("move " + ch + " ChFader 0.3");
    console->send("touch " + ch + " ChFader off");

    // Only instance 0's ChFader gestures and values are kept, so other controls and instances
    // cannot interleave.
    const auto isOurs = [](const Line& line) {
        return (line.is("gesture") || line.is("param")) && line.integer("instance") == 0 && line.integer("control") == ChFader;
    };
    // The wait is for the gesture end, where the begin flag is false, so the whole touch is in the
    // host's log when it is read.
    ASSERT_GE(host->waitFor([&](const Line& line) { return isOurs(line) && line.is("gesture") && !line.flag("begin"); },
                            5000, from),
              0);
    std::vector<std::string> heard;
    for (const auto& line : host->since(from))
        if (isOurs(line))
        {
            char value[16];
            // Values are rounded to two decimals so the moves 0.25 and 0.3 can be compared as
            // text.
            std::snprintf(value, sizeof(value), "value %.2f", line.number("value"));
            heard.push_back(line.is("gesture") ? (line.flag("begin") ? "begin" : "end") : value);
        }
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), "begin");
    EXPECT_EQ(heard.back(), "end");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "begin"), 1);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "value 0.25"), heard.end());
    // The order must be one begin, then the values, then the end, with 0.30 just before the end.
    // This shows both moves stayed inside a single touch.
    EXPECT_EQ(heard[heard.size() - 2], "value 0.30") << "the last value comes before the release";
}

TEST_F(EndToEnd, HostAutomationReachesTheConsoleOnceForEveryStepAfterTheStep)
{
    startHostWithInstances();
    startConsole();
    const int channel = channelOf(1);
    ASSERT_GE(channel, 0);

    const size_t hostFrom = host->count();
    const size_t consoleFrom = console->count();
    constexpr int steps = 8;
    // Instance 1's fader ramps from 0.1 to 0.9 over 2 s in 8 steps. The host reports steps + 1
    // automation values, the start included, 250 ms apart.
    host->send("ramp 1 ChFader 0.1 0.9 2.0 " + std::to_string(steps));

    const auto isStep = [](const Line& line) {
        return line.is("automation") && line.integer("instance") == 1 && line.integer("control") == ChFader;
    };
    // The 1e-4 tolerance finds the final 0.9 step; the four cycles after it give the last record
    // time to reach the console.
    ASSERT_GE(host->waitFor([&](const Line& line) { return isStep(line) && std::fabs(line.number("value") - 0.9) < 1e-4; },
                            8000, hostFrom),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * cycleMs));

    std::vector<Line> automation;
    for (const auto& line : host->since(hostFrom))
        if (isStep(line))
            automation.push_back(line);
    std::vector<Line> records;
    for (const auto& line : received(consoleFrom, "setParameter"))
        if (line.integer("channel") == channel && line.integer("control") == ChFader)
            records.push_back(line);

    // Equal counts and exactly one match per step show that no value was sent twice, dropped or
    // merged into another. Neighbouring steps differ by 0.1, so one record cannot match two steps.
    ASSERT_EQ(automation.size(), size_t(steps + 1));
    EXPECT_EQ(records.size(), automation.size()) << "one record per step of change";
    for (const auto& step : automation)
    {
        int matches = 0;
        for (const auto& record : records)
            if (std::fabs(record.number("value") - step.number("value")) < 1e-4)
            {
                ++matches;
                const double ms = double(record.micros() - step.micros()) / 1000.0;
                // How soon is measured side by side in bench/latency; here only that the record
                // follows its own step, well before the ramp is over (steps are 250 ms apart).
                EXPECT_GE(ms, 0.0);
                // 25 cycles is 1000 ms, which stays inside the 2-second ramp.
                EXPECT_LE(ms, 25.0 * cycleMs) << "value " << step.get("value");
            }
        EXPECT_EQ(matches, 1) << "value " << step.get("value");
    }
}

TEST_F(EndToEnd, AReconnectingConsoleGetsEveryControlOfEveryInstanceAgain)
{
    startHostWithInstances();
    startConsole();
    // Instances 0 and 1 are channels and 2 is the master. Three distinct channels, one of them 64,
    // mean each instance claimed its own.
    std::set<int> channels;
    for (int instance = 0; instance < 3; ++instance)
        channels.insert(channelOf(instance));
    ASSERT_EQ(channels.size(), 3u);
    ASSERT_EQ(channels.count(masterChannel), 1u);

    const size_t from = console->count();
    // from was taken before the reconnect, so the new "connected" and every record of the new link
    // count.
    console->send("reconnect");
    ASSERT_GE(console->waitFor(isEvent("connected"), 10000, from), 0);
    waitForValues();

    std::map<int, std::set<int>> controlsByChannel;
    for (const auto& line : received(from, "setParameter"))
        controlsByChannel[line.integer("channel")].insert(line.integer("control"));
    for (const int channel : channels)
    {
        const auto& controls = controlsByChannel[channel];
        const bool master = channel == masterChannel;
        // A channel instance is expected to send controls 0 to 49, fifty of them, and the master
        // 50 to 107, fifty-eight. Together with the first and last checks, the count shows the
        // range has no gaps.
        EXPECT_EQ(controls.size(), master ? 58u : 50u) << "channel " << channel;
        if (!controls.empty())
        {
            EXPECT_EQ(*controls.begin(), master ? 50 : 0);
            EXPECT_EQ(*controls.rbegin(), master ? 107 : 49);
        }
    }
    // The last channelUsage record lists the channels as text, and it must name exactly the three
    // that were claimed.
    const auto usage = received(from, "channelUsage");
    ASSERT_FALSE(usage.empty());
    std::set<int> announced;
    for (const auto& text : usage.back().list("channels"))
        announced.insert(std::stoi(text));
    EXPECT_EQ(announced, channels);
}

TEST_F(EndToEnd, NamesTravelFromTheConsoleToTheHostAndBack)
{
    startHostWithInstances();
    startConsole();
    const int channel = channelOf(0);
    ASSERT_GE(channel, 0);

    console->send("names " + std::to_string(channel) + " \"Lead Vox\" \"Vox Bus\"");
    const std::vector<std::string> expected = { "Lead Vox", "Vox Bus" };
    // The names reach the host's instance after some delay, so info is polled up to 40 times, 100
    // ms apart.
    bool held = false;
    for (int attempt = 0; attempt < 40 && !held; ++attempt)
    {
        const size_t from = host->count();
        host->send("info");
        host->waitFor([](const Line& line) { return line.is("instance") && line.integer("instance") == 0; }, 2000, from);
        for (const auto& line : host->since(from))
            if (line.is("instance") && line.integer("instance") == 0)
                held = line.list("names") == expected;
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(held) << "the host's instance never held the console's names";

    // What the instance holds goes back to a console that attaches.
    const size_t from = console->count();
    console->send("reconnect");
    waitForValues();
    std::map<int, std::string> sent;
    // Name records are keyed by control number. The first name is expected on ChFader and the
    // second on MnFader.
    for (const auto& line : received(from, "channelNames"))
        if (line.integer("channel") == channel)
            sent[line.integer("control")] = line.get("name");
    EXPECT_EQ(sent[ChFader], "Lead Vox");
    EXPECT_EQ(sent[MnFader], "Vox Bus");
}

TEST_F(EndToEnd, TransportAndTimecodeComeFromTheGlobalChannelInstanceOnly)
{
    startHostWithInstances();
    startConsole();
    std::set<int> claimed;
    for (int instance = 0; instance < 3; ++instance)
        claimed.insert(channelOf(instance));

    const size_t from = console->count();
    // The rate and position are set before play, and the position is expected to show as 01:00:00
    // in the first timecode below.
    host->send("rate 25");
    host->send("locate 3600");
    host->send("play");
    // Each transport state is awaited before the next command, so the records come in a known
    // order.
    ASSERT_GE(console->waitFor([](const Line& line) { return line.get("type") == "transport" && line.get("kind") == "play"; },
                               3000, from),
              0);
    host->send("record on");
    ASSERT_GE(console->waitFor([](const Line& line) { return line.get("type") == "transport" && line.get("kind") == "record"; },
                               3000, from),
              0);
    // Half a second of recording lets several timecode records go out, and the pause after stop
    // lets the last ones arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    host->send("stop");
    ASSERT_GE(console->waitFor([](const Line& line) { return line.get("type") == "transport" && line.get("kind") == "stop"; },
                               3000, from),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * cycleMs));

    std::set<int> speakers;
    const auto transport = received(from, "transport");
    const auto timecode = received(from, "timecode");
    for (const auto& line : transport)
        speakers.insert(line.integer("channel"));
    for (const auto& line : timecode)
        speakers.insert(line.integer("channel"));
    // Every transport and timecode record must come from a single channel, and that channel must
    // be one an instance claimed.
    ASSERT_EQ(speakers.size(), 1u) << "only one instance speaks for the session";
    EXPECT_EQ(claimed.count(*speakers.begin()), 1u);

    std::vector<std::string> kinds;
    for (const auto& line : transport)
        kinds.push_back(line.get("kind") + " " + line.get("value"));
    // Each state change is sent once: play and stop carry value 0 and record carries 1.
    EXPECT_EQ(kinds, (std::vector<std::string> { "play 0", "record 1", "stop 0" }));
    ASSERT_FALSE(timecode.empty());
    EXPECT_EQ(timecode.front().get("text").substr(0, 8), "01:00:00");
    // Neighbouring timecode texts must differ, so an unchanged timecode being resent fails here.
    for (size_t i = 1; i < timecode.size(); ++i)
        EXPECT_NE(timecode[i].get("text"), timecode[i - 1].get("text")) << "a timecode is sent only when it changes";
}

TEST_F(EndToEnd, ASessionSavedAndLoadedInANewProcessKeepsChannelsNamesAndValues)
{
    startHostWithInstances();
    startConsole();
    int channels[3];
    for (int instance = 0; instance < 3; ++instance)
        channels[instance] = channelOf(instance);
    const std::string first = std::to_string(channels[0]);
    const std::string second = std::to_string(channels[1]);
    console->send("touch " + first + " ChFader on");
    console->send("move " + first + " ChFader 0.33");
    console->send("touch " + first + " ChFader off");
    // This value move has no touch around it. Only its arrival at the host is awaited, and the
    // names get the fixed pause below.
    console->send("move " + second + " CompThres 0.6");
    console->send("names " + first + " \"Kick In\" Drums");
    ASSERT_GE(host->waitFor([](const Line& line) {
                  return line.is("param") && line.integer("instance") == 1 && line.integer("control") == CompThres;
              },
                            5000),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the names reach the instance's message thread

    // The port in the file name keeps tests apart, and removing the file first stops a stale
    // session from passing.
    const std::string file = std::string(ZC_E2E_WORK) + "/round-trip-" + std::to_string(port) + ".session";
    std::remove(file.c_str());
    host->send("save " + file);
    ASSERT_GE(host->waitFor(isEvent("saved"), 5000), 0);
    // quit must end the host with status 0 within 15 s. The console must see the link drop before
    // a new host starts on the same port.
    host->send("quit");
    ASSERT_EQ(host->waitExit(15000), 0);
    host.reset();
    ASSERT_GE(console->waitFor(isEvent("dropped"), 5000), 0);

    // The member port is unchanged, so the new process listens where the console last connected.
    startHost({ "--load", file });
    // Each instance must claim the same channel again from the loaded session.
    for (int instance = 0; instance < 3; ++instance)
        EXPECT_EQ(channelOf(instance), channels[instance]) << "instance " << instance;

    const size_t hostFrom = host->count();
    host->send("info");
    host->send("value 0 ChFader");
    host->send("value 1 CompThres");
    // Only instance 1's value is awaited, since it was asked for last; the earlier answers are
    // expected to be there too.
    ASSERT_GE(host->waitFor([](const Line& line) { return line.is("value") && line.integer("instance") == 1; }, 5000, hostFrom), 0);
    for (const auto& line : host->since(hostFrom))
    {
        if (line.is("instance") && line.integer("instance") == 0)
        {
            EXPECT_EQ(line.list("names"), (std::vector<std::string> { "Kick In", "Drums" }));
        }
        if (line.is("value") && line.integer("instance") == 0)
        {
            EXPECT_NEAR(line.number("value"), 0.33, 1e-6);
        }
        if (line.is("value") && line.integer("instance") == 1)
        {
            EXPECT_NEAR(line.number("value"), 0.6, 1e-6);
        }
    }

    // And the console that attaches to the new process sees the same.
    const size_t from = console->count();
    // connect is used instead of reconnect because the old link is already gone.
    console->send("connect");
    ASSERT_GE(console->waitFor(isEvent("connected"), 25000, from), 0);
    waitForValues();
    bool fader = false;
    // The fader check passes if any received record carries 0.33 for the first channel's ChFader.
    for (const auto& line : received(from, "setParameter"))
        fader = fader
             || (line.integer("channel") == channels[0] && line.integer("control") == ChFader
                 && std::fabs(line.number("value") - 0.33) < 1e-6);
    EXPECT_TRUE(fader);
    std::set<std::string> names;
    for (const auto& line : received(from, "channelNames"))
        if (line.integer("channel") == channels[0])
            names.insert(line.get("name"));
    EXPECT_EQ(names, (std::set<std::string> { "Kick In", "Drums" }));
    std::remove(file.c_str());
}

// The other two formats through JUCE's hosting: a channel and the master instance
// claim their channels and a console move reaches the host (JUCE's LV2 hosting
// reports no gestures, so only the value is asserted there).
class EachFormat : public EndToEnd, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(EachFormat, LoadsClaimsAndHearsAConsoleMove)
{
    const std::string format = GetParam();
    startHost({ "--format", format, "--channels", "1", "--master" });
    startConsole();
    const int channel = channelOf(0);
    ASSERT_GE(channel, 0);
    // Instance 1 is the master and must claim channel 64 in this format too.
    EXPECT_EQ(channelOf(1), masterChannel);

    const size_t from = host->count();
    const std::string ch = std::to_string(channel);
    console->send("touch " + ch + " ChFader on");
    console->send("move " + ch + " ChFader 0.42");
    console->send("touch " + ch + " ChFader off");
    ASSERT_GE(host->waitFor(
                  [](const Line& line) {
                      return line.is("param") && line.integer("instance") == 0 && line.integer("control") == ChFader
                          && std::fabs(line.number("value") - 0.42) < 1e-4;
                  },
                  5000, from),
              0);
    // Only vst2 is checked for a gesture end; for lv2 the value alone is asserted.
    if (format == "vst2")
    {
        EXPECT_GE(host->waitFor([](const Line& line) { return line.is("gesture") && !line.flag("begin"); }, 3000, from), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EachFormat, ::testing::Values("vst2", "lv2"));

TEST_F(EndToEnd, ASilentConsoleIsDroppedAndANewConnectionIsAccepted)
{
    startHost({ "--channels", "1" });
    startConsole();

    const size_t from = console->count();
    // With heartbeats off the console stops answering. It then waits up to 70 s for the plug-in to
    // drop it, inside an 80-second outer wait.
    console->send("heartbeats off");
    console->send("wait dropped 70");
    const int at = console->waitFor(isEvent("waited"), 80000, from);
    ASSERT_GE(at, 0);
    const auto waited = console->since(size_t(at))[0];
    ASSERT_TRUE(waited.flag("ok")) << "the plug-in kept a console that never answers";
    // Heartbeats every 10 s; the link goes once more than three went unanswered.
    EXPECT_GE(waited.number("ms"), 25000.0);

    // Heartbeats are turned back on before connecting, so the new link is not dropped the same
    // way.
    console->send("heartbeats on");
    const size_t again = console->count();
    console->send("connect");
    ASSERT_GE(console->waitFor(isEvent("connected"), 15000, again), 0);
    waitForValues();
    // The plug-in must accept the new link and send values over it again.
    EXPECT_FALSE(received(again, "setParameter").empty());
}
} // namespace
