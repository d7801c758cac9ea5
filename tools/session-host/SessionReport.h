// The session as lines: one per event, as text for people or as JSON objects for
// programs (the end-to-end tests read these). Also prints the records of the demo's
// console. Thread-safe: one lock around each line.
#pragma once

#include "CommsBlock.h"
#include "SessionEvents.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

class SessionReport : public SessionEvents
{
public:
    explicit SessionReport(bool json) : json(json) {}

    // Muted while the live status owns the terminal.
    void setMuted(bool muted) { this->muted = muted; }

    void parameterChanged(int instance, int control, float value) override;
    void gesture(int instance, int control, bool begin) override;
    void automation(int instance, int control, float value) override;
    void instanceChanged(const InstanceInfo& info) override;
    void transportChanged(const TransportState& state) override;
    void note(const std::string& event, const consoleRecords::JsonLine& details, const std::string& text) override;

    // A record the demo's console sent ("out") or received ("in").
    void consoleRecord(const char* direction, const CommsBlock& block);

private:
    void controlEvent(const std::string& event, int instance, int control, const consoleRecords::JsonLine& what,
                      const std::string& text);
    void line(const std::string& event, const consoleRecords::JsonLine& details, const std::string& text);
    int channelOf(int instance);

    bool json;
    std::atomic<bool> muted { false };
    std::mutex lock;
    std::map<int, int> channels; // instance -> channel, under lock
};
