/*
 * Keeps the sink and the assertion count in atomics so that any thread may log without a lock;
 * output falls back to stderr when no sink is set.
 */
#include "DebugOutput.h"

#include <cstdio>

namespace korDebug
{
namespace
{
std::atomic<Sink> currentSink { nullptr };
std::atomic<long> assertions { 0 };

void writeToStderr(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}
} // namespace

void setSink(Sink sink)
{
    currentSink.store(sink);
}

bool hasSink()
{
    return currentSink.load() != nullptr;
}

void output(const std::string& line)
{
    // The sink is loaded once, so one cleared at the same moment is never called as null.
    if (auto sink = currentSink.load())
        sink(line);
    else
        writeToStderr(line);
}

void assertionFailed(const char* file, int line, const char* condition)
{
    ++assertions;
    output(std::string("Debug assertion failed in ") + file + ":" + std::to_string(line) + " (" + condition + ")");
}

long assertionCount()
{
    return assertions.load();
}
} // namespace korDebug
