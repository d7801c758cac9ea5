// zc-session-host: a headless host for the built plug-in. Loads the VST3 (or VST2,
// LV2) through JUCE's hosting, makes channel instances and optionally the master
// instance, runs audio blocks with a simulated play head, plays host automation,
// reports what the host hears (values and gestures) and saves or loads the
// instances' state. --demo adds a simulated console on loopback and a live status.
#include "ConsoleScript.h"
#include "DebugOutput.h"
#include "HostedSession.h"
#include "LineInput.h"
#include "SessionReport.h"
#include "StatusView.h"
#include "ToolOutput.h"
#include "X11Atoms.h"
#include "ZemDefs.h"

#include <JuceHeader.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
using consoleRecords::JsonLine;

// Written by the signal handler and read by the loop timer on the message thread; being atomic,
// the handler's write is seen there.
std::atomic<bool> interrupted { false };

// Only raises the flag. The loop timer sees it within one tick and ends the session the normal
// way, so the shutdown steps in main still run, including --save.
void onSignal(int)
{
    interrupted = true;
}

const char* const usageText = R"(usage: zc-session-host [options]
  Hosts the plug-in headless: channel instances (and the master instance) that
  claim console channels and listen for the console, audio blocks in real time.

  --format vst2|vst3|lv2   which binary to load (default vst3)
  --plugin PATH            the binary (VST2 .so), bundle (.vst3) or bundle folder
                           (.lv2); default: the one built beside this program,
                           else the installed one (<prefix>/lib/vst3 ...)
  --channels N             channel instances (default 2)
  --master                 also the master section's instance
  --channel-list A,B,...   give the channel instances these channels (else each
                           claims the lowest free one)
  --load FILE              the instances of a saved session, with their state
  --save FILE              save every instance's state when stopping
  --port P                 the plug-in listens on P instead of 12450
  --play, --record         start the transport playing / recording
  --position SECS          start position (default 0)
  --frame-rate R           23.976, 24, 25 (default), 29.97, 29.97df, 30, 30df
  --ramp "I CTL FROM TO SECS [STEPS] [loop]"
                           host automation on instance I (repeatable)
  --script FILE            host commands at their times (script format below)
  --prompt                 host commands from standard input
  --seconds N              stop after N seconds (default: Ctrl-C, quit or the end
                           of the script)
  --json                   JSON lines instead of text
  --demo                   the live demo: a simulated console on loopback moves
                           faders and knobs while the host plays automation
  --no-sim                 with --demo: wait for a real console instead
  --gui                    open each instance's window (needs a display)
  --status | --no-status   the live status block (default: with --demo on a terminal)
  --log FILE               the plug-in's diagnostic lines (standard error) go there
  --sample-rate HZ, --block-size N   audio settings (48000, 256)

Host commands (prompt and script; I is an instance number from 0, CTL a control's
index or id such as ChFader):
  play | stop | record on|off | locate SECS | rate R
  set I CTL VALUE                       one automation value (normalised 0..1)
  ramp I CTL FROM TO SECS [STEPS] [loop]  STEPS equal steps (default 20), the first at once
  value I CTL                           report the host's value of a parameter
  info                                  report every instance's channel and names
  save FILE                             save every instance's state now
  mark TEXT | quit
Script: one step per line, "TIME COMMAND ..." with TIME in seconds since the start
or +SECS after the previous step; # starts a comment.

Lines: "host <- ..." is what the host heard from an instance (values, gestures),
"host -> ..." what it set; with --json one object per line with "t" (microseconds of
the monotonic clock), "event" (param, gesture, automation, instance, transport,
value, saved, loaded, ...) and its fields.
)";

// The parsed options, with defaults that match the usage text. `seconds` below 0 means no time
// limit, and `sim` only matters together with `demo`.
struct Settings
{
    HostedSession::Format format = HostedSession::Format::vst3;
    juce::String plugin;
    int channels = 2;
    bool master = false;
    std::vector<int> channelList;
    juce::String loadFile;
    juce::String saveFile;
    int port = 0; // 0: as the environment says (12450 without it)
    bool play = false;
    bool record = false;
    double position = 0.0;
    std::string frameRate = "25";
    std::vector<std::string> ramps;
    std::string scriptFile;
    bool prompt = false;
    double seconds = -1.0;
    bool json = false;
    bool demo = false;
    bool sim = true;
    bool gui = false;
    int status = -1; // -1: automatic
    std::string logFile;
    double sampleRate = 48000.0;
    int blockSize = 256;
};

juce::String builtPlugin(HostedSession::Format format)
{
    switch (format)
    {
        case HostedSession::Format::vst2:
            return ZC_VST2_BINARY;
        case HostedSession::Format::lv2:
            return juce::File(ZC_LV2_BINARY).getParentDirectory().getFullPathName();
        case HostedSession::Format::vst3:
        default:
            // <bundle>.vst3/Contents/<arch>/<name>.so
            return juce::File(ZC_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    }
}

// The one built beside this program; for an installed copy (<prefix>/bin), the one the
// same install put into <prefix>/lib/vst, lib/vst3 or lib/lv2.
juce::String defaultPlugin(HostedSession::Format format)
{
    const juce::String built = builtPlugin(format);
    if (juce::File(built).exists())
        return built;
    // For an executable at /usr/local/bin this is /usr/local/lib.
    const auto lib = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getSiblingFile("lib");
    const juce::File installed = format == HostedSession::Format::vst2 ? lib.getChildFile("vst/ZemlarkControl.so")
                               : format == HostedSession::Format::lv2  ? lib.getChildFile("lv2/ZemlarkControl.lv2")
                                                                       : lib.getChildFile("vst3/ZemlarkControl.vst3");
    // When neither path exists, the built path is returned anyway.
    return installed.exists() ? installed.getFullPathName() : built;
}

// Walks argv once. Options that take a value read the following argument through `next`, which
// advances i and yields "" at the end of argv, so a trailing "--port" becomes atoi("") = 0. An
// unknown option or format returns false.
bool parseSettings(int argc, char** argv, Settings& s)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (option == "--help" || option == "-h")
        {
            std::cout << usageText;
            // Help goes to standard output with exit code 0, while option errors print the same
            // text to standard error in main.
            std::exit(0);
        }
        else if (option == "--format")
        {
            const auto name = next();
            if (name == "vst2")
                s.format = HostedSession::Format::vst2;
            else if (name == "vst3")
                s.format = HostedSession::Format::vst3;
            else if (name == "lv2")
                s.format = HostedSession::Format::lv2;
            else
                return false;
        }
        else if (option == "--plugin")
            s.plugin = next();
        else if (option == "--channels")
            s.channels = std::atoi(next().c_str());
        else if (option == "--master")
            s.master = true;
        else if (option == "--channel-list")
        {
            // For "--channel-list 3,5", channelList becomes {3,5} and channels becomes 2. A later
            // --channels still changes the count; instances past the end of the list then claim
            // channel -1.
            std::stringstream list(next());
            std::string item;
            while (std::getline(list, item, ','))
                s.channelList.push_back(std::atoi(item.c_str()));
            s.channels = int(s.channelList.size());
        }
        else if (option == "--load")
            s.loadFile = next();
        else if (option == "--save")
            s.saveFile = next();
        else if (option == "--port")
            s.port = std::atoi(next().c_str());
        else if (option == "--play")
            s.play = true;
        else if (option == "--record")
            s.record = true;
        else if (option == "--position")
            s.position = std::atof(next().c_str());
        else if (option == "--frame-rate")
            s.frameRate = next();
        else if (option == "--ramp")
            s.ramps.push_back(next());
        else if (option == "--script")
            s.scriptFile = next();
        else if (option == "--prompt")
            s.prompt = true;
        else if (option == "--seconds")
            s.seconds = std::atof(next().c_str());
        else if (option == "--json")
            s.json = true;
        else if (option == "--demo")
            s.demo = true;
        else if (option == "--no-sim")
            s.sim = false;
        else if (option == "--gui")
            s.gui = true;
        else if (option == "--status")
            s.status = 1;
        else if (option == "--no-status")
            s.status = 0;
        else if (option == "--log")
            s.logFile = next();
        else if (option == "--sample-rate")
            s.sampleRate = std::atof(next().c_str());
        else if (option == "--block-size")
            s.blockSize = std::atoi(next().c_str());
        else
            return false;
    }
    // The final range check rejects, for example, --channels 65, --sample-rate 4000 or
    // --block-size 8. Zero channels is accepted.
    return s.channels >= 0 && s.channels <= 64 && s.sampleRate >= 8000.0 && s.blockSize >= 16 && s.blockSize <= 8192;
}

// The demo's console moves, one round; played again and again.
const char* const demoRound = R"(
0    names 0 "Lead Vox" "Vox Bus"
+0.5 fade 0 ChFader 0.30 0.85 2 30
+1   focus 0 comp
+0.3 encoder 0 2 3
+0.6 encoder 0 2 -3
+0.6 focus 0 none
+0.6 fade master MasterFaderLR 0.60 0.75 1.5 15
+1   meters 0 6 2
+0.5 fade 0 ChFader 0.85 0.30 2 30
+2   mark demo round done
)";

// Runs `tick` on the message thread every few milliseconds; ends the dispatch loop
// when it returns false.
class LoopTimer : public juce::Timer
{
public:
    explicit LoopTimer(std::function<bool()> tickIn) : tick(std::move(tickIn)) {}

    // When tick returns false, the timer is stopped first so no further callback runs. Only then
    // is the dispatch loop told to stop, which makes runDispatchLoop in main return.
    void timerCallback() override
    {
        if (!tick())
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

private:
    std::function<bool()> tick;
};

// Turns one split command (from the prompt, the script or a --ramp option) into calls on the
// session. Bad commands are reported as "error" notes and the session keeps running. Only quit and
// exit make run return false.
class HostCommands
{
public:
    HostCommands(HostedSession& sessionIn, SessionEvents& eventsIn) : session(sessionIn), events(eventsIn) {}

    // False when the command asks to quit.
    bool run(const std::vector<std::string>& words)
    {
        // A blank prompt line splits into no words and is ignored.
        if (words.empty())
            return true;
        const std::string& name = words[0];
        const size_t n = words.size();
        int instance = 0;
        int control = 0;
        // Accepts a number only if strtod consumes all of the text: "0.5" passes, while "0.5x" and
        // "" fail.
        const auto number = [](const std::string& text, double& out) {
            char* end = nullptr;
            out = std::strtod(text.c_str(), &end);
            return end != text.c_str() && *end == '\0';
        };
        const auto target = [&](size_t at) {
            double index = 0.0;
            if (n <= at + 1 || !number(words[at], index) || !consoleScript::parseControl(words[at + 1], control))
                return false;
            instance = int(index);
            return instance >= 0 && instance < session.numInstances();
        };
        // Scratch outputs for `number`. d starts at 20, so a ramp without STEPS uses 20 steps.
        double a = 0.0, b = 0.0, c = 0.0, d = 20.0;

        // Each branch checks the word count and parses its arguments inside its condition, so a
        // malformed command falls through to the final error branch. "rate" calls setFrameRate
        // inside the condition, so an unknown rate also ends up as an error. For ramp, word 6 may
        // be STEPS or "loop", and word 7 may only be "loop".
        if (name == "play" && n == 1)
            session.setPlaying(true);
        else if (name == "stop" && n == 1)
            session.setPlaying(false);
        else if (name == "record" && n == 2 && (words[1] == "on" || words[1] == "off"))
            session.setRecording(words[1] == "on");
        else if (name == "locate" && n == 2 && number(words[1], a))
            session.locate(a);
        else if (name == "rate" && n == 2 && session.setFrameRate(words[1]))
            ;
        else if (name == "set" && n == 4 && target(1) && number(words[3], a))
            session.setValue(instance, control, float(a));
        else if (name == "ramp" && n >= 6 && n <= 8 && target(1) && number(words[3], a) && number(words[4], b)
                 && number(words[5], c) && (n < 7 || words[6] == "loop" || number(words[6], d))
                 && (n < 8 || words[7] == "loop"))
        {
            // "ramp 1 ChFader 0.2 0.8 4 loop" has 7 words and ends in loop, so d stays 20 and the
            // ramp repeats.
            const bool loop = words[n - 1] == "loop";
            // A false result from the session is reported with the limits the message gives; the
            // session keeps running.
            if (!session.ramp(instance, control, float(a), float(b), c, int(d), loop))
                return error("ramp: SECS must be above 0 and STEPS at least 1");
        }
        else if (name == "value" && n == 3 && target(1))
        {
            // Reads the host's current normalised value and reports it through `events`, which in
            // main is the fanout to both the report and the status view.
            const float value = session.parameterValue(instance, control);
            events.note("value",
                        JsonLine()
                            .add("instance", instance)
                            .add("control", control)
                            .add("id", consoleRecords::controlId(control))
                            .add("value", double(value)),
                        "instance " + std::to_string(instance) + " " + consoleRecords::controlId(control) + " is "
                            + std::to_string(value));
        }
        else if (name == "info" && n == 1)
        {
            // Refreshes first so the channels and names reported are current, then sends one
            // instanceChanged per instance.
            session.refreshInfo();
            for (int i = 0; i < session.numInstances(); ++i)
                events.instanceChanged(session.info(i));
        }
        else if (name == "save" && n == 2)
            session.saveSession(juce::File::getCurrentWorkingDirectory().getChildFile(words[1]));
        else if (name == "mark")
        {
            // Joins the remaining words with single spaces. "mark" on its own gives an empty text,
            // since mark accepts any word count.
            std::string text;
            for (size_t i = 1; i < n; ++i)
                text += (i > 1 ? " " : "") + words[i];
            events.note("mark", JsonLine().add("text", text), "-- " + text);
        }
        else if (name == "quit" || name == "exit")
            return false;
        else
            return error("cannot do \"" + name + "\" with these arguments (--help lists the commands)");
        return true;
    }

private:
    // Returns true so that a bad command is reported and the session carries on.
    bool error(const std::string& text)
    {
        events.note("error", JsonLine().add("text", text), "error: " + text);
        return true;
    }

    HostedSession& session;
    SessionEvents& events;
};
} // namespace

// Setup order matters here: options and port, the script, redirection of standard error, signals,
// the X atoms before JUCE starts, then the session, its instances and transport, the console
// thread and the timer loop. Shutdown undoes these steps in reverse.
int main(int argc, char** argv)
{
    Settings settings;
    // Exit code 2 covers bad options, an unreadable or invalid script, and an unwritable log. Code
    // 1 is used for plug-in or instance failures and for a failed save.
    if (!parseSettings(argc, argv, settings))
    {
        std::cerr << usageText;
        return 2;
    }
    if (settings.plugin.isEmpty())
        settings.plugin = defaultPlugin(settings.format);
    // A positive --port is written into the environment variable. Either way the port is read back
    // from that variable, so the number shown here matches what Settings.port says the plug-in
    // goes by. With the variable unset, "0" or non-numeric, the port is 12450.
    if (settings.port > 0)
        setenv("ZEMLARK_CONSOLE_PORT", std::to_string(settings.port).c_str(), 1);
    const char* portText = std::getenv("ZEMLARK_CONSOLE_PORT");
    const int port = portText != nullptr && std::atoi(portText) > 0 ? std::atoi(portText) : 12450;

    // The script is loaded and checked before anything is hosted, so a bad script fails before the
    // plug-in is loaded.
    std::vector<consoleScript::Step> steps;
    if (!settings.scriptFile.empty())
    {
        std::ifstream file(settings.scriptFile);
        std::string error;
        if (!file || !consoleScript::loadScript(file, steps, error))
        {
            // If the file opened, the parser's error is printed; if not, "cannot read".
            std::cerr << "zc-session-host: " << settings.scriptFile << ": " << (file ? error : "cannot read") << "\n";
            return 2;
        }
    }

    const bool terminal = isatty(STDOUT_FILENO) != 0;
    // --status forces the live block and --no-status turns it off. Automatically it is on only for
    // --demo on a terminal without --json, so --demo --json on a terminal is not live.
    const bool live = settings.status == 1 || (settings.status < 0 && settings.demo && terminal && !settings.json);
    const bool simulated = settings.demo && settings.sim;
    std::string logFile = settings.logFile;
    // The redrawn block needs the terminal to itself, so the plug-in's diagnostics on standard
    // error go to a per-process log file named after the pid.
    if (live && logFile.empty())
        logFile = "/tmp/zc-session-host-" + std::to_string(getpid()) + ".log";
    if (!logFile.empty() && std::freopen(logFile.c_str(), "a", stderr) == nullptr)
    {
        std::cerr << "zc-session-host: cannot write " << logFile << "\n";
        return 2;
    }

    // The plug-in's comms library prints status lines on standard output: they join
    // its other diagnostics on standard error, and standard output keeps our lines.
    toolOutput::claimStandardOutput(true);
    // SIGINT and SIGTERM only raise the flag. SIGPIPE is ignored so that writing to a closed pipe
    // or socket returns an error instead of ending the process.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    // Before JUCE (ours and the plug-in's) looks the window manager's atoms up.
    const bool windowServer = settings.gui && sessionX11::internWindowManagerAtoms();
    // Declared before the report, status and session, so JUCE is initialised while they exist and
    // shut down only after they are destroyed.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    SessionReport report(settings.json);
    StatusView status(port, simulated, logFile);
    // Every event reaches both the report and the status view. While the live block is being
    // redrawn, the report is muted so its lines do not break into the block.
    SessionEventsFanout events;
    events.add(report);
    events.add(status);
    report.setMuted(live);

    // The inner block destroys the session, console and thread objects before main returns
    // exitCode.
    int exitCode = 0;
    {
        HostedSession::Options options;
        options.format = settings.format;
        options.pluginPath = settings.plugin;
        options.lv2Uri = ZC_LV2_URI;
        options.sampleRate = settings.sampleRate;
        options.blockSize = settings.blockSize;
        HostedSession session(options, events);
        if (!session.prepare())
            return 1;

        bool made = true;
        // A loaded session takes the place of --channels, --channel-list and --master.
        if (settings.loadFile.isNotEmpty())
            made = session.loadSession(juce::File::getCurrentWorkingDirectory().getChildFile(settings.loadFile));
        else
        {
            // Instance i takes channelList[i] when the list has one, else -1, which the usage
            // describes as claiming the lowest free channel. The master instance is added with 64.
            // Adding stops at the first failure, and any failure exits with 1.
            for (int i = 0; made && i < settings.channels; ++i)
                made = session.addInstance(i < int(settings.channelList.size()) ? settings.channelList[size_t(i)] : -1);
            if (made && settings.master)
                made = session.addInstance(64);
        }
        if (!made)
            return 1;
        events.note("listening", JsonLine().add("port", port).add("instances", session.numInstances()),
                    std::to_string(session.numInstances()) + " instances; the plug-in listens on port " + std::to_string(port));

        // The transport is configured before start(). --demo always starts it playing.
        session.setFrameRate(settings.frameRate);
        session.locate(settings.position);
        session.setRecording(settings.record);
        session.setPlaying(settings.play || settings.demo);
        HostCommands commands(session, events);
        // Each --ramp string becomes a "ramp ..." command, so it gets the same parsing and error
        // notes as the prompt. For example, --ramp "0 ChFader 0 1 2" runs "ramp 0 ChFader 0 1 2".
        // A bad ramp is reported but does not stop the program.
        for (const auto& ramp : settings.ramps)
        {
            auto words = consoleScript::splitWords(ramp);
            words.insert(words.begin(), "ramp");
            commands.run(words);
        }
        session.start();
        // Without a display, --gui is only reported as an error and the session runs without
        // windows.
        if (settings.gui)
        {
            if (!windowServer)
                events.note("error", JsonLine().add("text", "no display: --gui ignored"), "no display: --gui ignored");
            else
                session.openEditors();
        }

        // The demo's console, on its own thread: attaches over loopback like the real
        // one, waits for the instances' values, then plays its round again and again.
        ConsoleSim console;
        console.keepReceived(false);
        // The driver gets two callbacks. Records it sends to the plug-in go to the report and the
        // status view as "out". Its other events become "console-..." notes, except "waited",
        // which is dropped.
        consoleScript::ConsoleDriver driver(
            console,
            { [&](const CommsBlock& block) {
                 report.consoleRecord("out", block);
                 status.consoleRecord("out", block);
             },
              [&](const std::string& event, const JsonLine& details) {
                  if (event != "waited")
                      events.note("console-" + event, details, "console: " + event + " " + details.str());
              } },
            "127.0.0.1", port);
        // The thread exists only with the simulated console. With --demo --no-sim, the same
        // looping fader automation starts at once instead. Its instance is min(1, count - 1):
        // instance 1 with two or more instances, instance 0 with one.
        std::thread demo;
        if (simulated)
        {
            // For each record received from the plug-in, heartbeats and timecode go only to the
            // status view, which counts them. Every other record also goes to the report. Every
            // record is passed to the driver so that its waits can see it.
            console.setObserver([&](const CommsBlock& block) {
                if (block.getTag() != ZCP::heartbeatTag && consoleRecords::recordType(block) != "timecode")
                    report.consoleRecord("in", block);
                status.consoleRecord("in", block);
                driver.noteReceived(block);
            });
            // The demo round is parsed once here; its parse error text is discarded.
            std::istringstream roundText(demoRound);
            std::vector<consoleScript::Step> round;
            std::string unused;
            consoleScript::loadScript(roundText, round, unused);
            // The thread copies `round` but captures everything else by reference. Those locals
            // must outlive it, which is why it is stopped and joined before they leave scope.
            demo = std::thread([&, round] {
                bool automationStarted = false;
                while (!driver.stopped())
                {
                    // While detached, the thread tries to connect with a timeout of 3600 * 1000
                    // and retries whenever that fails. After attaching, it runs the "wait values
                    // 30" command before playing any round.
                    if (!console.attached())
                    {
                        if (!driver.connect(3600 * 1000))
                            continue;
                        driver.run({ "wait", "values", "30" });
                    }
                    // The host's automation is started only once, after the first attach. It loops
                    // by itself, so a reconnect does not start it again.
                    if (!automationStarted)
                    {
                        // The host's side of the mirror: automation on the second channel's fader.
                        session.ramp(std::min(1, session.numInstances() - 1), ChFader, 0.2f, 0.8f, 4.0, 16, true);
                        automationStarted = true;
                    }
                    // Plays one round per pass, so the attach check runs again between rounds.
                    driver.runScript(round);
                }
            });
        }
        else if (settings.demo)
            session.ramp(std::min(1, session.numInstances() - 1), ChFader, 0.2f, 0.8f, 4.0, 16, true);

        // Reads commands from standard input only when --prompt started it.
        LineInput input;
        if (settings.prompt)
            input.start();

        // The host's message loop runs JUCE's dispatch loop; a timer on it takes the
        // commands and the script, reads the instances' state and draws the status.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // Deadlines are in milliseconds since `started`. Info and drawing are due on the first
        // tick; the first plain summary is due after 5 s.
        double nextInfo = 0.0;
        double nextDraw = 0.0;
        double nextSummary = 5000.0;
        // nextStep indexes the script. previousStep is when the last step actually ran, and it is
        // the base for "+SECS" steps.
        size_t nextStep = 0;
        double previousStep = 0.0;
        bool running = true;
        LoopTimer loop([&] {
            const double now = juce::Time::getMillisecondCounterHiRes() - started;

            std::string line;
            // Runs every pending prompt line on each tick, stopping at quit.
            while (running && input.next(line))
                running = commands.run(consoleScript::splitWords(line));
            while (running && nextStep < steps.size())
            {
                const auto& step = steps[nextStep];
                // After a step that ran at 2003 ms, "+1 play" is due at 3003 ms, while an absolute
                // "5 stop" is due at 5000 ms. Because previousStep takes the actual run time, a
                // late tick also delays the relative steps that follow.
                const double due = (step.relative ? previousStep : 0.0) + step.seconds * 1000.0;
                // Steps run strictly in order, so a step that is not yet due holds back all later
                // ones.
                if (now < due)
                    break;
                previousStep = now;
                running = commands.run(step.words);
                ++nextStep;
            }
            // A script ends the session once its last step has run, unless --prompt, --seconds or
            // --demo keep it going.
            if (!steps.empty() && nextStep == steps.size() && !settings.prompt && settings.seconds < 0.0 && !settings.demo)
                running = false;
            // --seconds 0 ends the session on the first tick.
            if (settings.seconds >= 0.0 && now >= settings.seconds * 1000.0)
                running = false;
            if (interrupted.load())
                running = false;

            if (now >= nextInfo)
            {
                // Channels and names come from each instance's saved state, and saving
                // also writes the shared preferences file: not more often than this.
                session.refreshInfo();
                // Next refresh at least 2 s later.
                nextInfo = now + 2000.0;
            }
            if (now >= nextDraw)
            {
                status.transportChanged(session.transport()); // the position moves on without events
                if (simulated)
                    status.consoleAttached(console.attached(), console.connectionGeneration(), console.answersHeartbeats());
                if (live)
                    status.draw();
                // The block is redrawn every 250 ms; the plain summary follows below at most every
                // 5 s.
                nextDraw = now + 250.0;
            }
            // The plain summary line is used only for --demo without the live block and without
            // --json, and goes out as a "status" note.
            if (!live && settings.demo && !settings.json && now >= nextSummary)
            {
                events.note("status", {}, status.summary());
                nextSummary = now + 5000.0;
            }
            // Returning false stops the timer and the dispatch loop once this tick has finished.
            return running;
        });
        // Ticks every 10 ms. Deadlines are compared with the measured time, so a late tick does
        // not shift them.
        loop.startTimer(10);
        // Blocks here until the loop timer's tick returns false.
        juce::MessageManager::getInstance()->runDispatchLoop();
        loop.stopTimer();

        if (live)
        {
            status.draw(); // the last state, before the console goes
            // finish runs after the last draw so that block stays on the terminal.
            status.finish();
        }
        // The driver is stopped and the thread joined before the console is disconnected and the
        // session stopped, because the thread uses both.
        if (demo.joinable())
        {
            driver.stop();
            demo.join();
        }
        console.disconnect();
        session.stop();
        // State is saved after the session stops. A failed save sets exit code 1, but the end note
        // is still sent.
        if (settings.saveFile.isNotEmpty()
            && !session.saveSession(juce::File::getCurrentWorkingDirectory().getChildFile(settings.saveFile)))
            exitCode = 1;
        // The end note records whether a signal ended the session.
        events.note("end", JsonLine().add("interrupted", interrupted.load()), "session ended");
    }
    return exitCode;
}
