// The plug-in's diagnostics go to one log file per user, never to the host's standard output
// or error: hosts show those to their users, and a host may load the plug-in so that the
// C++ streams it would write to are not the ones its runtime set up (Audacity's VST2 load).
#pragma once

#include <JuceHeader.h>

namespace zcLog
{
// <preferences folder>/logs/ZemlarkControl.log: ~/.ZemlarkControl/logs/ on Linux.
juce::File logFolder();

// Held by every instance (juce::SharedResourcePointer<FileLog>): the first opens the log,
// the last closes it. The plug-in's debug lines (DebugOutput.h), the comms library's reports
// and the framework's Logger all go to it; while it is closed they are dropped.
class FileLog
{
public:
    FileLog();
    ~FileLog();

    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;
};

// Writes one line to the open log, if any (any thread).
void write(const std::string& line);
} // namespace zcLog
