// Standard output for the tools' own lines only. The comms library (and a hosted
// plug-in's copy of it) prints its status lines on standard output too, which would
// break a reader of JSON lines: claimStandardOutput() moves the process's descriptor
// 1 to standard error (or to nowhere) and keeps the real standard output for
// writeOut(), one whole line per call from any thread.
#pragma once

#include <string>

namespace toolOutput
{
// Call once, first thing in main.
void claimStandardOutput(bool keepLibraryLines);
// Writes text as is and flushes (lines end with '\n').
void writeOut(const std::string& text);
} // namespace toolOutput
