// Captures debug lines while a test runs, so expected debug assertions stay off
// stderr and can be counted. Single-threaded tests only.
#pragma once

#include "DebugOutput.h"

#include <string>
#include <vector>

class DebugLines
{
public:
    DebugLines() : startCount(korDebug::assertionCount())
    {
        captured().clear();
        korDebug::setSink([](const std::string& line) { captured().push_back(line); });
    }
    ~DebugLines() { korDebug::setSink(nullptr); }

    long assertions() const { return korDebug::assertionCount() - startCount; }
    const std::vector<std::string>& lines() const { return captured(); }
    const std::vector<std::string>& output() const { return captured(); }
    bool anyContains(const std::string& text) const
    {
        for (const auto& line : captured())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static std::vector<std::string>& captured()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    long startCount;
};
