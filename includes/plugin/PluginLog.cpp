#include "PluginLog.h"

#include "DebugOutput.h"
#include "ZCPreferences.h"
#include "korLogger.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace zcLog
{
namespace
{
constexpr unsigned long maxLogBytes = 1024 * 1024;
constexpr unsigned long maxLogFiles = 3;

// The open log; swapped whole (atomic shared_ptr access), so a writer on another thread
// keeps the logger alive while the last instance closes it.
std::shared_ptr<spdlog::logger> openLog;

// The framework's Logger: lines written through it (writeToLog) go to the same file.
class FrameworkLogger : public juce::Logger
{
    void logMessage(const juce::String& message) override { write(message.toStdString()); }
};

// Tests and tools that install a sink of their own keep it. (SharedResourcePointer
// constructs one FileLog at a time, so this runs under its lock.)
void installSinks()
{
    static FrameworkLogger frameworkLogger;
    if (!korDebug::hasSink())
        korDebug::setSink(&write);
    if (juce::Logger::getCurrentLogger() == nullptr)
        juce::Logger::setCurrentLogger(&frameworkLogger);
}
} // namespace

juce::File logFolder()
{
    return zcPrefs::makeOptions().getDefaultFile().getParentDirectory().getChildFile("logs");
}

void write(const std::string& line)
{
    if (auto log = std::atomic_load(&openLog))
    {
        std::string text = line;
        korLogging::removeTrailingNull(text);
        log->log(spdlog::level::info, spdlog::string_view_t(text));
    }
}

FileLog::FileLog()
{
    installSinks();
    korLogging::korLogger file;
    if (file.createPrivateLogger(logFolder().getFullPathName().toStdString(), "ZemlarkControl", maxLogBytes, maxLogFiles))
        std::atomic_store(&openLog, file.getLogger());
}

FileLog::~FileLog()
{
    std::atomic_store(&openLog, std::shared_ptr<spdlog::logger>());
}
} // namespace zcLog
