// Records of the console link as a person and a program read them: one line of
// text ("setParameter ch 0 ChFader(36) 0.2500") or one JSON object per record,
// for both directions. Used by zc-console-sim and by the session host's demo.
#pragma once

#include "CommsBlock.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace consoleRecords
{
// Builds one flat JSON object, keys in the order added.
class JsonLine
{
public:
    JsonLine& add(const std::string& key, const std::string& value);
    JsonLine& add(const std::string& key, const char* value) { return add(key, std::string(value)); }
    JsonLine& add(const std::string& key, int64_t value);
    JsonLine& add(const std::string& key, int value) { return add(key, int64_t(value)); }
    JsonLine& add(const std::string& key, unsigned value) { return add(key, int64_t(value)); }
    JsonLine& add(const std::string& key, double value);
    JsonLine& add(const std::string& key, bool value);
    JsonLine& add(const std::string& key, const std::vector<int>& values);
    JsonLine& add(const std::string& key, const std::vector<std::string>& values);
    // Appends the members of another object.
    JsonLine& merge(const JsonLine& other);

    std::string str() const { return "{" + body + "}"; }
    bool empty() const { return body.empty(); }

    static std::string quote(const std::string& text);

private:
    void key(const std::string& name);
    std::string body;
};

// Microseconds of the monotonic clock. On Linux every process reads the same clock,
// so stamps printed by two tools on one machine can be subtracted.
int64_t monotonicMicros();

// "HH:MM:SS.mmm" of the wall clock, for lines people read.
std::string wallClockText();

// Name of a general command code ("channelNames"), "command N" for an unknown one.
std::string commandName(int32_t code);
// Control id of the table ("ChFader"), "control N" outside it.
std::string controlId(int control);
// "0".."63", "master" for 64.
std::string channelText(int channel);

// Type of a record: "heartbeat", "setParameter", "touch", the command name,
// "channelUsage", "deskUsage" or "tag N".
std::string recordType(const CommsBlock& block);

// One line of text for a record (no direction, no time).
std::string describe(const CommsBlock& block);

// The record's fields as JSON members: "type" first, then what the record carries.
JsonLine fields(const CommsBlock& block);
} // namespace consoleRecords
