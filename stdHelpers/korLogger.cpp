/*
 * Implements the library's diagnostics. Free helpers build report lines and strip one trailing
 * line end. Every korAssert overload funnels into the single-string overload, which writes to the
 * debug-output sink or standard output. korLogger holds at most one spdlog logger: each create
 * call releases the previous one before building the next, and logOut writes only while one
 * exists. debugHook just counts calls.
 */
#include "korLogger.h"

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include "DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace korLogging
{
const char* const baseLogFile = "./logs/";

namespace
{
// Atomic, so hooks from several threads are counted without a lock; debugHookCount reads it.
std::atomic<long> hookCalls { 0 };

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// One fwrite per line keeps a line whole when several threads report at once.
void writeLine(std::string text)
{
    // A line sent to the sink gets no newline appended; only the standard-output path adds one.
    if (korDebug::hasSink())
    {
        korDebug::output(text);
        return;
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
} // namespace

void debugHook()
{
    ++hookCalls;
}

long debugHookCount()
{
    return hookCalls.load();
}

bool endsWithNull(const std::string& text)
{
    return !text.empty() && isLineEnd(text.back());
}

bool removeTrailingNull(std::string& text)
{
    if (!endsWithNull(text))
        return false;
    // Example: "ok\r\n" (size 4) has crlf true and shrinks to "ok"; "ok\n\n" loses only its last
    // '\n'; a lone "\r" passes the size check only when something precedes it.
    const bool crlf = text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n';
    text.resize(text.size() - (crlf ? 2 : 1));
    return true;
}

std::string composePairs(const std::string& a, int m, const std::string& b, int n, const std::string& c, int o)
{
    // The first pair is always written, even when a is empty. Example: ("ch",3,"",0,"val",7) gives
    // "ch:3 val:7".
    std::string line = a + ":" + std::to_string(m);
    if (!b.empty())
        line += " " + b + ":" + std::to_string(n);
    if (!c.empty())
        line += " " + c + ":" + std::to_string(o);
    return line;
}

std::string composeTexts(const std::string& a, const std::string& b, const std::string& c)
{
    std::string line = a;
    if (!b.empty())
        line += " " + b;
    if (!c.empty())
        line += " " + c;
    return line;
}

std::string composeAssertion(const std::string& text, int line, const char* file)
{
    // A null file gives an empty file name rather than a crash. Example: ("x",12,"a.cpp") gives
    // "Debug Assertion:x at Line:12 of File:a.cpp".
    return "Debug Assertion:" + text + " at Line:" + std::to_string(line) + " of File:" + (file ? file : "");
}

korLogger::korLogger(std::string)
{
    // KORFileSystem::create_directories always returns false, so nothing is created here and
    // debugHook is never reached. The constructor's argument is ignored.
    KORFileSystem fileSystem;
    if (fileSystem.create_directories(folder))
        debugHook();
}

korLogger::~korLogger()
{
    releaseLogger();
}

void korLogger::releaseLogger()
{
    // Removes the name from spdlog's registry so a later logger may register it again.
    if (logger)
        spdlog::drop(logger->name());
    logger.reset();
}

bool korLogger::reportCreateFailure(const std::string& reason)
{
    writeLine("Log initialization failed: " + reason);
    debugHook();
    logger.reset();
    return false;
}

bool korLogger::createRotatingLogger(std::string name, unsigned long maxSize, unsigned long maxFilesIn)
{
    baseName = name;
    logFilePath = folder + name + ".log";
    releaseLogger();
    maxFileSize = maxSize;
    maxFiles = maxFilesIn;
    try
    {
        // Asynchronous factory loggers register their name, and spdlog throws on a duplicate.
        // Dropping first lets a name held elsewhere be reused.
        spdlog::drop(name);
        logger = spdlog::rotating_logger_mt<spdlog::async_factory>(name, logFilePath, maxSize, maxFilesIn, false);
        return true;
    }
    catch (const spdlog::spdlog_ex& e)
    {
        return reportCreateFailure(e.what());
    }
}

bool korLogger::createStandardLogger(std::string name, bool truncate)
{
    baseName = name;
    logFilePath = folder + name + ".log";
    releaseLogger();
    try
    {
        spdlog::drop(name);
        logger = spdlog::basic_logger_mt<spdlog::async_factory>(name, logFilePath, truncate);
        return true;
    }
    catch (const spdlog::spdlog_ex& e)
    {
        return reportCreateFailure(e.what());
    }
}

bool korLogger::createPrivateLogger(const std::string& folderIn, std::string name, unsigned long maxSize, unsigned long maxFilesIn)
{
    baseName = name;
    // A trailing slash is added unless already present. An empty folder stays empty, so the file
    // lands in the current directory. The new folder also applies to later create calls.
    folder = folderIn.empty() || folderIn.back() == '/' ? folderIn : folderIn + "/";
    logFilePath = folder + name + ".log";
    releaseLogger();
    maxFileSize = maxSize;
    maxFiles = maxFilesIn;
    try
    {
        // Throws std::filesystem_error on failure, which the std::exception handler below catches.
        std::filesystem::create_directories(folder);
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logFilePath, maxSize, maxFilesIn, false);
        logger = std::make_shared<spdlog::logger>(name, std::move(sink));
        // logOut writes at info, so every line reaches the file at once.
        logger->flush_on(spdlog::level::info);
        return true;
    }
    catch (const std::exception&)
    {
        logger.reset();
        return false;
    }
}

void korLogger::log(const std::string& a, int m, const std::string& b, int n, const std::string& c, int o)
{
    logOut(composePairs(a, m, b, n, c, o));
}

void korLogger::log(const std::string& a, const std::string& b, const std::string& c)
{
    logOut(composeTexts(a, b, c));
}

void korLogger::log(const std::stringstream& text)
{
    logOut(text.str());
}

void korLogger::logOut(const std::string& text)
{
    if (!logger)
        return;
    std::string line = text;
    // One trailing line end is stripped because spdlog ends each record itself.
    removeTrailingNull(line);
    // Passed as plain text: braces in a line must not be read as a format string.
    logger->log(spdlog::level::info, spdlog::string_view_t(line));
    // Echoed at trace level, so it appears only if the default logger's level is lowered to trace.
    if (echo)
        spdlog::default_logger_raw()->log(spdlog::level::trace, spdlog::string_view_t(line));
}

korAssert& korAssert::getInstance()
{
    // A function-local static, initialised once, even with concurrent first calls.
    static korAssert instance;
    return instance;
}

void korAssert::logAssert(bool breakFlag, const std::string& text)
{
    // Empty text prints nothing, but breakFlag still counts a hook.
    if (!text.empty())
    {
        std::string line = text;
        removeTrailingNull(line);
        writeLine(line);
    }
    if (breakFlag)
        debugHook();
}

void korAssert::logAssert(bool breakFlag, const std::stringstream& text)
{
    logAssert(breakFlag, text.str());
}

void korAssert::logAssert(bool breakFlag, const std::string& text, int line, const char* file)
{
    logAssert(breakFlag, composeAssertion(text, line, file));
}

void korAssert::logAssert(bool breakFlag, const std::stringstream& text, int line, const char* file)
{
    logAssert(breakFlag, text.str(), line, file);
}

void korAssert::logAssert(bool breakFlag, const std::string& a, int m, const std::string& b, int n, const std::string& c, int o)
{
    logAssert(breakFlag, composePairs(a, m, b, n, c, o));
}
} // namespace korLogging
