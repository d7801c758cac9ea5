// What the simulated console does: commands typed at its prompt or played from a
// script file of timed steps (fader moves and touches, encoders and buttons under
// a focus, the touch latch, names, section resets, ...), turned into the console's
// records and sent through a ConsoleSim. `consoleScript::helpText()` documents the
// commands and the script format; zc-console-sim --help prints it.
#pragma once

#include "ConsoleRecords.h"
#include "ConsoleSim.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <istream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace consoleScript
{
// Words of a line: blanks separate, "double quotes" keep blanks, # starts a comment.
std::vector<std::string> splitWords(const std::string& line);

// One step of a script: when (seconds from the script's start, not counting time
// spent in waits, or +seconds after the previous step has finished) and the command.
struct Step
{
    bool relative = false;
    double seconds = 0.0;
    std::vector<std::string> words;
    int line = 0;
};

// Reads a script; false with "line N: ..." in error for a line that does not parse.
bool loadScript(std::istream& in, std::vector<Step>& steps, std::string& error);

// A control by its index (0-107) or its id ("ChFader", any case).
bool parseControl(const std::string& text, int& control);

// The commands and the script format, with an example.
std::string helpText();

// The desk description sent on connect: "desk 32" and its options (see helpText).
bool parseDesk(const std::vector<std::string>& words, ZCP::DeskUsage& desk, std::string& error);

class ConsoleDriver
{
public:
    struct Hooks
    {
        // A record was sent (any thread that runs commands).
        std::function<void(const CommsBlock&)> sent;
        // Something happened: "connected", "dropped", "mark", "error", "waited" ... with details.
        std::function<void(const std::string& event, const consoleRecords::JsonLine& details)> event;
    };

    ConsoleDriver(ConsoleSim& console, Hooks hooks, std::string address, int port);

    // Empty when the command is well formed; otherwise what is wrong with it.
    std::string check(const std::vector<std::string>& words) const;

    enum class Outcome
    {
        done,
        failed, // reported through the "error" event
        quit
    };
    // Runs one command; fades, waits and sleeps take their time (cut short by stop()).
    Outcome run(const std::vector<std::string>& words);
    // Plays the steps at their times; false when stopped or a step asked to quit.
    bool runScript(const std::vector<Step>& steps);

    // Connects (retrying until timeoutMs) and sends the desk description. Any thread.
    bool connect(unsigned timeoutMs);
    void setDesk(const ZCP::DeskUsage& desk, bool send) { deskRecord = ZCP::deskUsageComms(desk); sendDesk = send; }

    // Commands that failed (bad words, a wait that timed out, no connection).
    int failures() const { return failed.load(); }

    // Called for every received record (the receive thread): feeds the waits.
    void noteReceived(const CommsBlock& block);
    // Cuts running and later waits short.
    void stop();
    bool stopped() const { return stopping.load(); }

    // Sleeps up to seconds; false when stopped meanwhile.
    bool sleepFor(double seconds);

    // Sends and reports a record; after a drop, reports once that nothing goes out instead.
    void send(const CommsBlockPtr& block);

private:
    struct Command;
    bool parse(const std::vector<std::string>& words, Command& command, std::string& error) const;
    bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds);
    void report(const std::string& event, const consoleRecords::JsonLine& details = {});

    ConsoleSim& console;
    Hooks hooks;
    std::string address;
    int port;
    ZCP::deskUsageComms deskRecord;
    bool sendDesk = true;

    std::atomic<bool> stopping { false };
    std::atomic<int> failed { 0 };
    std::atomic<bool> unsentReported { false };
    std::mutex waitLock;
    std::condition_variable changed;
    // Under waitLock: what arrived on the current connection.
    uint64_t connectionSeen = 0;
    int valuesReceived = 0;
    int64_t lastValueMicros = 0;
    int64_t connectedMicros = 0;
    std::map<std::string, int> typesReceived; // records by type
};
} // namespace consoleScript
