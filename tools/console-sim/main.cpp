// zc-console-sim: a stand-in console. Connects to the plug-in's port like the console
// does, sends its desk description, answers heartbeats (switchable), prints every
// record in both directions (text or JSON lines), and plays moves from a script of
// timed steps and from a prompt. --help shows the commands and the script format.
#include "ConsoleScript.h"
#include "DebugOutput.h"
#include "LineInput.h"
#include "ToolOutput.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using consoleRecords::JsonLine;

// Set only by the signal thread. The watcher reads it to end the session, and main reads it to
// exit 0 after an interrupted connect.
std::atomic<bool> interrupted { false };

// SIGINT and SIGTERM are taken by one thread (blocked everywhere else), which can then
// stop the driver at once, even in the middle of a reconnect or a wait.
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void watchEndingSignals(const std::atomic<bool>& finished, consoleScript::ConsoleDriver& driver)
{
    const sigset_t set = endingSignals();
    // sigtimedwait returns after 50 ms without a signal, so the loop notices `finished` and the
    // thread can be joined.
    const timespec poll { 0, 50 * 1000 * 1000 };
    while (!finished.load())
        if (sigtimedwait(&set, nullptr, &poll) > 0)
        {
            interrupted = true;
            // Stops the driver directly, so a connect retry or a wait in progress ends now rather
            // than at the watcher's next 20 ms poll.
            driver.stop();
            return;
        }
}

const char* const usageText = R"(usage: zc-console-sim [HOST:PORT | PORT] [options]
  Connects to a plug-in listening on HOST:PORT (default 127.0.0.1:12450).

  --script FILE        play the timed steps in FILE ("-": standard input)
  --prompt             then read commands from standard input (the default without
                       a script when standard input is a terminal)
  --json               print one JSON object per line instead of text
  --no-heartbeats      do not answer heartbeats (the plug-in drops us after ~40 s);
                       also --silent
  --quiet-heartbeats   do not print heartbeat records
  --desk "WORDS"       the desk description sent on connect, as the desk command
                       takes it (default "32": 32 channels, dynamics on every bank,
                       Tern EQ on channels 0-15, Kest EQ above, version 1.6 build 1)
  --no-desk            send no desk description
  --seconds N          stop after N seconds
  --reconnect          connect again whenever the plug-in drops us (commands
                       meanwhile send nothing: one "unsent" notice)
  --wait-seconds N     how long to wait for the plug-in to listen (default 10)
  --param CH CTL VALUE, --touch CH CTL 0|1, --command CODE CH
                       records sent once the instances have sent their values
  --debug              show the link's own diagnostic lines (standard error)
  --help               this text, the commands and the script format

Ctrl-C (SIGINT) or SIGTERM ends it at once, also while it waits to reconnect.

Text lines read "TIME <- record" (received) and "TIME -> record" (sent); JSON lines
carry "t" (microseconds of the monotonic clock, comparable between processes on one
machine), "dir" ("in" or "out") and the record's fields, or "event" for connects,
drops, waits, marks and errors.

)";

class Printer
{
public:
    Printer(bool jsonIn, bool quietHeartbeatsIn) : json(jsonIn), quietHeartbeats(quietHeartbeatsIn) {}

    // Received blocks get "in" and sent ones "out"; text lines choose the arrow from the first
    // letter of the direction.
    void record(const char* direction, const CommsBlock& block)
    {
        if (quietHeartbeats && block.getTag() == ZCP::heartbeatTag)
            return;
        const int64_t now = consoleRecords::monotonicMicros();
        if (json)
        {
            JsonLine line;
            line.add("t", now).add("dir", direction).merge(consoleRecords::fields(block));
            write(line.str());
        }
        else
            write(consoleRecords::wallClockText() + (direction[0] == 'i' ? " <- " : " -> ") + consoleRecords::describe(block));
    }

    // In text mode the "help" event prints the full help text instead of a timestamped line; in
    // JSON mode it is an ordinary event object.
    void event(const std::string& name, const JsonLine& details)
    {
        if (json)
        {
            JsonLine line;
            line.add("t", consoleRecords::monotonicMicros()).add("event", name).merge(details);
            write(line.str());
        }
        else if (name == "help")
            write(consoleScript::helpText());
        else
            write(consoleRecords::wallClockText() + " -- " + name + (details.empty() ? "" : " " + details.str()));
    }

    void prompt() { toolOutput::writeOut("console> "); }

private:
    static void write(const std::string& line) { toolOutput::writeOut(line + "\n"); }


    bool json;
    bool quietHeartbeats;
};

// Accepts "PORT" or "HOST:PORT", split at the last colon: "::1:9000" gives address "::1" and port
// 9000, while "9000" leaves address as it was. The port must be a whole decimal number in 1-65535.
// Address is assigned before that check, but a false return makes main exit.
bool splitAddress(const std::string& text, std::string& address, int& port)
{
    const auto colon = text.rfind(':');
    const std::string portText = colon == std::string::npos ? text : text.substr(colon + 1);
    if (colon != std::string::npos)
        address = text.substr(0, colon);
    char* end = nullptr;
    const long number = std::strtol(portText.c_str(), &end, 10);
    if (end == portText.c_str() || *end != '\0' || number <= 0 || number > 65535)
        return false;
    port = int(number);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that every thread inherits the mask.
    const sigset_t ending = endingSignals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    std::string address = "127.0.0.1";
    int port = 12450;
    std::string scriptFile;
    bool prompt = false;
    bool json = false;
    bool silent = false;
    bool quietHeartbeats = false;
    bool sendDesk = true;
    bool reconnect = false;
    bool debugLines = false;
    std::string deskWords = "32";
    double seconds = -1.0;
    double waitSeconds = 10.0;
    std::vector<std::vector<std::string>> afterValues; // --param, --touch, --command

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        // True when at least n more arguments follow the option: with argc 3 and i 1, needs(1)
        // holds and needs(2) does not.
        const auto needs = [&](int n) { return i + n < argc; };
        if (option == "--help" || option == "-h")
        {
            std::cout << usageText << consoleScript::helpText();
            return 0;
        }
        // An option without enough values fails its test and falls to the final branch, which
        // prints the usage and exits 2.
        if (option == "--script" && needs(1))
            scriptFile = argv[++i];
        else if (option == "--prompt")
            prompt = true;
        else if (option == "--json")
            json = true;
        else if (option == "--no-heartbeats" || option == "--silent")
            silent = true;
        else if (option == "--quiet-heartbeats")
            quietHeartbeats = true;
        else if (option == "--desk" && needs(1))
            deskWords = argv[++i];
        else if (option == "--no-desk")
            sendDesk = false;
        else if (option == "--seconds" && needs(1))
            seconds = std::atof(argv[++i]);
        else if (option == "--debug")
            debugLines = true;
        else if (option == "--reconnect")
            reconnect = true;
        else if (option == "--wait-seconds" && needs(1))
            waitSeconds = std::atof(argv[++i]);
        else if (option == "--param" && needs(3))
        {
            afterValues.push_back({ "move", argv[i + 1], argv[i + 2], argv[i + 3] });
            i += 3;
        }
        else if (option == "--touch" && needs(3))
        {
            afterValues.push_back({ "touch", argv[i + 1], argv[i + 2], argv[i + 3] });
            i += 3;
        }
        else if (option == "--command" && needs(2))
        {
            // A bare command code without data, as the console could send any.
            afterValues.push_back({ "raw-command", argv[i + 1], argv[i + 2] });
            i += 2;
        }
        else if (option[0] != '-' && splitAddress(option, address, port))
            continue;
        else
        {
            std::cerr << usageText;
            return 2;
        }
    }

    std::vector<consoleScript::Step> steps;
    if (!scriptFile.empty())
    {
        std::string error;
        std::ifstream file;
        // With "-" the file stays unopened and the script loads from std::cin instead.
        if (scriptFile != "-")
        {
            file.open(scriptFile);
            if (!file)
            {
                std::cerr << "zc-console-sim: cannot read " << scriptFile << "\n";
                return 2;
            }
        }
        if (!consoleScript::loadScript(scriptFile == "-" ? std::cin : file, steps, error))
        {
            std::cerr << "zc-console-sim: " << scriptFile << ": " << error << "\n";
            return 2;
        }
    }
    else if (!prompt && afterValues.empty() && isatty(STDIN_FILENO))
        prompt = true;
    // When records were queued from the command line and there is nothing else to do, the tool
    // runs for 5 seconds, so what arrives gets printed and the tool then ends by itself.
    if (seconds < 0.0 && !afterValues.empty() && steps.empty() && !prompt)
        seconds = 5.0;

    Printer printer(json, quietHeartbeats);
    ConsoleSim console(!silent);
    console.keepReceived(false); // printed as they come; a long session must not pile them up
    // Whatever the driver sends is printed as "out", and its events go to the printer too.
    consoleScript::ConsoleDriver driver(
        console,
        { [&](const CommsBlock& block) { printer.record("out", block); },
          [&](const std::string& event, const JsonLine& details) { printer.event(event, details); } },
        address, port);

    // Every step is checked before anything is sent.
    for (const auto& step : steps)
        if (const auto error = driver.check(step.words); !error.empty())
        {
            // Exit 2 names the script line of the first step that fails its check.
            std::cerr << "zc-console-sim: " << scriptFile << ": line " << step.line << ": " << error << "\n";
            return 2;
        }
    ZCP::DeskUsage desk;
    // The --desk value is parsed as the words of a desk command, so "32" becomes "desk 32".
    if (std::string error; !consoleScript::parseDesk(consoleScript::splitWords("desk " + deskWords), desk, error))
    {
        std::cerr << "zc-console-sim: --desk: " << error << "\n";
        return 2;
    }
    driver.setDesk(desk, sendDesk);

    // Runs on the link's receive thread for every block.
    console.setObserver([&](const CommsBlock& block) {
        printer.record("in", block);
        // The heartbeat reply is written inside ConsoleSim, not through the driver, so the sent
        // hook never sees it; the received heartbeat is printed again as "out" to show that reply.
        if (block.getTag() == ZCP::heartbeatTag && console.answersHeartbeats())
            printer.record("out", block);
        // Lets the driver's waits see the values, types and timing of what arrived.
        driver.noteReceived(block);
    });

    // The link's own diagnostics: on standard error with --debug, else nowhere.
    toolOutput::claimStandardOutput(debugLines);
    if (!debugLines)
        korDebug::setSink([](const std::string&) {});
    // With SIGPIPE ignored, a closed reader of the output makes write fail, which writeOut takes
    // as the end, instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> finished { false };
    // Joined only through endSignals, which first sets finished so that the 50 ms poll lets the
    // thread return.
    std::thread signals([&] { watchEndingSignals(finished, driver); });
    const auto endSignals = [&] {
        finished = true;
        signals.join();
    };

    // The driver retries until waitSeconds run out. Exit 1, unless Ctrl-C cut the wait short,
    // which exits 0.
    if (!driver.connect(unsigned(waitSeconds * 1000)))
    {
        endSignals();
        return interrupted.load() ? 0 : 1;
    }

    // Watches the link: reports connects and drops, reconnects when asked to, and
    // ends everything on Ctrl-C or when the time is up.
    const auto started = std::chrono::steady_clock::now();
    std::thread watcher([&] {
        uint64_t generation = 0;
        bool attached = false;
        while (!finished.load())
        {
            const bool now = console.attached();
            const uint64_t nowGeneration = console.connectionGeneration();
            // A changed generation while attached means a reconnect happened between two 20 ms
            // polls, so "connected" is reported even without a "dropped" first.
            if (now && (!attached || nowGeneration != generation))
                printer.event("connected", JsonLine().add("address", address).add("port", port));
            else if (!now && attached)
                printer.event("dropped", {});
            attached = now;
            generation = nowGeneration;
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // Ctrl-C or the --seconds limit stops the driver and sets finished, which also ends
            // the prompt and listen loops in main.
            if (interrupted.load() || (seconds >= 0.0 && elapsed >= seconds))
            {
                driver.stop();
                finished = true;
                break;
            }
            if (!now && reconnect && !driver.stopped())
                driver.connect(seconds >= 0.0 ? unsigned((seconds - elapsed) * 1000) + 1 : 3600 * 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    bool quit = false;
    if (!afterValues.empty())
    {
        // Like the console: move things only once the instances are listening, i.e.
        // after they have sent their values (a new connection clears what came earlier).
        driver.run({ "wait", "values", "5" });
        // Applied in command-line order; --param and --touch run as the move and touch commands.
        for (const auto& words : afterValues)
        {
            if (words[0] == "raw-command")
            {
                // The number is converted straight to a command code and sent with its data
                // through driver.send. So it is printed like any sent record without passing
                // through check().
                const auto code = ZCP::gCommands(std::atoi(words[1].c_str()));
                driver.send(ZCP::makeBlock(ZCP::zemCommand(code, std::atoi(words[2].c_str()))));
            }
            else
                driver.run(words);
        }
    }
    // runScript returns false when stopped or when a step asked to quit; either case skips the
    // prompt.
    if (!steps.empty())
        quit = !driver.runScript(steps);
    if (prompt && !quit)
    {
        // The prompt text is shown only with a terminal on both ends and text output, so it never
        // mixes into piped or JSON lines.
        const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && !json;
        LineInput input;
        input.start();
        std::string line;
        // Makes the prompt appear once per command, not on every 5 ms idle pass.
        bool prompted = false;
        while (!finished.load())
        {
            if (terminal && !prompted)
                printer.prompt();
            prompted = true;
            if (!input.next(line))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            prompted = false;
            const auto words = consoleScript::splitWords(line);
            // Blank and comment-only lines split to no words and are skipped. A quit command, or a
            // stop from the signal or the time limit, ends the loop.
            if (!words.empty() && (driver.run(words) == consoleScript::ConsoleDriver::Outcome::quit || driver.stopped()))
                break;
        }
    }
    else if (!quit && (seconds >= 0.0 || steps.empty()))
    {
        // Nothing more to do but listen: until the time is up or Ctrl-C.
        while (!finished.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Shutdown order: the watcher first, then the signal thread, then the final report of whether
    // the link is still attached.
    finished = true;
    watcher.join();
    endSignals();
    printer.event("end", JsonLine().add("attached", console.attached()));
    // Exit status 3 when any command failed; connection and option failures already returned 1 or
    // 2.
    return driver.failures() > 0 ? 3 : 0;
}
