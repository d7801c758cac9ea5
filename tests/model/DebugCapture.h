// Captures debug lines while a test runs, so expected debug assertions stay off
// stderr and can be counted.
#pragma once

#include "DebugOutput.h"

#include <string>
#include <vector>

class DebugCapture
{
public:
    DebugCapture() : startCount(korDebug::assertionCount())
    {
        lines().clear();
        korDebug::setSink([](const std::string& line) { lines().push_back(line); });
    }
    ~DebugCapture() { korDebug::setSink(nullptr); }

    long assertions() const { return korDebug::assertionCount() - startCount; }
    const std::vector<std::string>& output() const { return lines(); }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> captured;
        return captured;
    }

    long startCount;
};
