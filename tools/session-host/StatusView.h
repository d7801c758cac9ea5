// The live status of a session: link and heartbeats, the instances and their
// channels, both directions of the mirror (the last records and counts), the
// transport. On a terminal it is one block redrawn in place; elsewhere (a log file)
// a plain summary line now and then.
#pragma once

#include "CommsBlock.h"
#include "SessionEvents.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The plug-in's side of the link as the system sees it: is anything listening on
// the port, and which peer is connected to it (from /proc/net/tcp and tcp6).
struct LinkProbe
{
    bool listening = false;
    std::string peer; // "address:port" of the connected console, empty when none
    static LinkProbe read(int port);
};

class StatusView : public SessionEvents
{
public:
    StatusView(int port, bool simulated, std::string logFile);

    void parameterChanged(int instance, int control, float value) override;
    void gesture(int instance, int control, bool begin) override;
    void automation(int instance, int control, float value) override;
    void instanceChanged(const InstanceInfo& info) override;
    void transportChanged(const TransportState& state) override;
    void note(const std::string& event, const consoleRecords::JsonLine& details, const std::string& text) override;

    // Records of the simulated console ("in": from the plug-in, "out": to it).
    void consoleRecord(const char* direction, const CommsBlock& block);
    void consoleAttached(bool attached, uint64_t connections, bool answering);

    // The status block, one string per line.
    std::vector<std::string> lines();
    // Redraws the block in place (terminal).
    void draw();
    // One plain line (log files).
    std::string summary();
    // Called once at the end on a terminal: leaves the last block on screen.
    void finish();

private:
    void remember(const std::string& text);

    const int port;
    const bool simulated;
    const std::string logFile;
    std::mutex lock; // everything below
    std::map<int, InstanceInfo> instances;
    TransportState transport;
    bool simAttached = false;
    bool simAnswering = true;
    uint64_t connections = 0;
    int heartbeatsIn = 0;
    std::string lastHeartbeat;
    int movesToHost = 0;      // values the host heard from the plug-in
    int gesturesToHost = 0;
    int automationSent = 0;   // values the host set
    int recordsToConsole = 0; // records the console received (heartbeats aside)
    int recordsFromConsole = 0;
    std::string lastToHost;
    std::string lastFromHost;
    std::string lastToConsole;
    std::string lastFromConsole;
    std::deque<std::string> recent;
    bool drawn = false;
};
