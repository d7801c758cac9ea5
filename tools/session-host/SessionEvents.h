// What a hosted session tells its reporters: what the host hears from the plug-in
// instances (parameter changes and gestures), what the host does to them (automation,
// transport), and what each instance holds (its channel and names). Called from any
// thread: the plug-in's own message thread, the session's audio thread, the host's
// message thread.
#pragma once

#include "ConsoleRecords.h"

#include <string>
#include <vector>

struct InstanceInfo
{
    int index = 0;
    bool master = false; // asked to be the master section's instance
    int channel = -1;
    int width = 1;
    std::vector<std::string> names;
    std::string setupName;
};

struct TransportState
{
    bool playing = false;
    bool recording = false;
    double seconds = 0.0;
    std::string frameRate = "25";
};

class SessionEvents
{
public:
    virtual ~SessionEvents() = default;

    // The plug-in told the host a new value (a console move, a section reset ...).
    virtual void parameterChanged(int instance, int control, float value) = 0;
    // The plug-in opened (begin) or closed a change gesture (the console's touch).
    virtual void gesture(int instance, int control, bool begin) = 0;
    // The host set a value as automation (its ramp or a set command).
    virtual void automation(int instance, int control, float value) = 0;
    virtual void instanceChanged(const InstanceInfo& info) = 0;
    virtual void transportChanged(const TransportState& state) = 0;
    // Anything else: loading, saving, the link, errors. `text` is the line for people.
    virtual void note(const std::string& event, const consoleRecords::JsonLine& details, const std::string& text) = 0;
};

// Hands every event to several reporters.
class SessionEventsFanout : public SessionEvents
{
public:
    void add(SessionEvents& target) { targets.push_back(&target); }

    void parameterChanged(int instance, int control, float value) override
    {
        for (auto* target : targets)
            target->parameterChanged(instance, control, value);
    }
    void gesture(int instance, int control, bool begin) override
    {
        for (auto* target : targets)
            target->gesture(instance, control, begin);
    }
    void automation(int instance, int control, float value) override
    {
        for (auto* target : targets)
            target->automation(instance, control, value);
    }
    void instanceChanged(const InstanceInfo& info) override
    {
        for (auto* target : targets)
            target->instanceChanged(info);
    }
    void transportChanged(const TransportState& state) override
    {
        for (auto* target : targets)
            target->transportChanged(state);
    }
    void note(const std::string& event, const consoleRecords::JsonLine& details, const std::string& text) override
    {
        for (auto* target : targets)
            target->note(event, details, text);
    }

private:
    std::vector<SessionEvents*> targets;
};
