// Debug output seam shared by every layer. Lines go to stderr by default; the
// plug-in routes them to the framework's debug output (juce::Logger::outputDebugString)
// and tests can capture them. Debug assertions are reported, never fatal.
#pragma once

#include <atomic>
#include <string>

namespace korDebug
{
using Sink = void (*)(const std::string& line);

// Installs the sink for debug lines; nullptr restores the default (stderr).
void setSink(Sink sink);

// True while a sink is installed.
bool hasSink();

// Writes one debug line.
void output(const std::string& line);

// Writes a line only when the state it describes differs from the one of the last line
// written through it: one line per change, however often the same state is reported.
class ChangeLine
{
public:
    explicit ChangeLine(int initialState) : last(initialState) {}
    void report(int state, const std::string& line)
    {
        if (last.exchange(state) != state)
            output(line);
    }
    // Takes a state as reported without writing a line.
    void settle(int state) { last.store(state); }

private:
    std::atomic<int> last;
};

// Reports a failed debug assertion as one line naming the source file and line.
void assertionFailed(const char* file, int line, const char* condition);

// Number of debug assertions reported since start (lets tests see that one was raised).
long assertionCount();
} // namespace korDebug

#define KOR_DEBUG_ASSERT(condition)                                                                \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
            korDebug::assertionFailed(__FILE__, __LINE__, #condition);                             \
    } while (false)

#define KOR_DEBUG_ASSERT_FALSE() korDebug::assertionFailed(__FILE__, __LINE__, "false")
