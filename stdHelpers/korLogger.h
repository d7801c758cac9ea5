// Diagnostics of the comms library: korAssert writes status and error lines to
// standard output; korLogger wraps an spdlog file logger that nothing in the
// plug-in creates but that tools may use.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace spdlog
{
class logger;
}

namespace korLogging
{
// Folder of the file loggers, relative to the process's current directory.
extern const char* const baseLogFile;

// Called where a debugger break would go. It never stops the process; the count lets tests see it.
void debugHook();
long debugHookCount();

// True when the text ends with a line end (LF or CR).
bool endsWithNull(const std::string& text);
// Strips one trailing line end (CRLF, LF or CR); a line end elsewhere is kept. True when one was removed.
bool removeTrailingNull(std::string& text);

// Composes a + ":" + m, then " " + b + ":" + n and " " + c + ":" + o for the non-empty texts.
std::string composePairs(const std::string& a, int m, const std::string& b, int n, const std::string& c, int o);
// Composes a, then " " + b and " " + c for the non-empty texts.
std::string composeTexts(const std::string& a, const std::string& b, const std::string& c);
// "Debug Assertion:" + text + " at Line:" + line + " of File:" + file.
std::string composeAssertion(const std::string& text, int line, const char* file);

class korLogger
{
public:
    explicit korLogger(std::string unused = {});
    virtual ~korLogger();

    korLogger(const korLogger&) = delete;
    korLogger& operator=(const korLogger&) = delete;

    // Asynchronous spdlog loggers writing folder + name + ".log"; false (and a line on
    // standard output) when spdlog refuses, for example because the folder is missing.
    bool createRotatingLogger(std::string name, unsigned long maxSize, unsigned long maxFiles);
    bool createStandardLogger(std::string name, bool truncate);
    // A synchronous rotating file logger writing folderIn/name.log (the folder is created),
    // kept out of spdlog's registry and thread pool so that a plug-in holding it can be
    // unloaded with no thread of its own left running. False, silently, when it cannot open.
    bool createPrivateLogger(const std::string& folderIn, std::string name, unsigned long maxSize, unsigned long maxFiles);

    std::shared_ptr<spdlog::logger> getLogger() const { return logger; }
    const std::string& getLogFilePath() const { return logFilePath; }
    void setEcho(bool echoIn) { echo = echoIn; }

    void log(const std::string& a, int m, const std::string& b = {}, int n = 0, const std::string& c = {}, int o = 0);
    void log(const std::string& a, const std::string& b, const std::string& c = {});
    void log(const std::stringstream& text);
    // Writes one line at info level; does nothing while no logger exists.
    void logOut(const std::string& text);

private:
    bool reportCreateFailure(const std::string& reason);
    void releaseLogger();

    uint64_t maxFileSize = 1048576;
    uint64_t maxFiles = 5;
    std::shared_ptr<spdlog::logger> logger;
    std::string logFilePath = "KorLog";
    std::string baseName = "ZemlarkPlugin";
    std::string folder = baseLogFile;
    bool echo = false;
};

// The process-wide reporter: lines go to standard output, or to the debug-output sink
// where one is installed (the plug-in's log; DebugOutput.h).
class korAssert : public korLogger
{
public:
    static korAssert& getInstance();

    void logAssert(bool breakFlag, const std::string& text);
    void logAssert(bool breakFlag, const std::stringstream& text);
    void logAssert(bool breakFlag, const std::string& text, int line, const char* file);
    void logAssert(bool breakFlag, const std::stringstream& text, int line, const char* file);
    void logAssert(bool breakFlag, const std::string& a, int m, const std::string& b, int n, const std::string& c, int o);

private:
    korAssert() = default;
};

// File-system helper whose operations are deliberately no-ops.
class KORFileSystem
{
public:
    virtual ~KORFileSystem() = default;
    bool create_directory(const std::string&) { return false; }
    bool create_directories(const std::string&) { return false; }
    bool exists(const std::string&) { return false; }
    bool remove(const std::string&) { return false; }
    bool remove_all(const std::string&) { return false; }
};
} // namespace korLogging

// Error report with the reporting site's own line and file.
#define KOR_REPORT_ERROR(text) korLogging::korAssert::getInstance().logAssert(false, (text), __LINE__, __FILE__)
