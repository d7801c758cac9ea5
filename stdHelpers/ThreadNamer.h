// Names the calling thread so the comms workers can be told apart in a debugger or `top -H`.
#pragma once

#include <string>

class CThreadNamer
{
public:
    CThreadNamer(const std::string& prefix, const std::string& suffix) { setThreadName((prefix + suffix).c_str()); }
    explicit CThreadNamer(const char* threadName) { setThreadName(threadName); }

    // Keeps the whole name; the OS may only take part of it (15 characters on Linux).
    void setThreadName(const char* threadName);
    const std::string& getName() const { return name; }

    // Name the calling thread currently has in the OS ("" where it cannot be read).
    static std::string currentOsName();

private:
    std::string name;
};
