/*
 * Tests the assertion reporter, the line-end helpers, the file logger and the file-system object.
 * The reporter is checked through standard output: capture swaps stdout for gtest's buffer around
 * a single call and returns what was written. The file tests run under KorLoggerFiles, which gives
 * each test its own working directory, because the logger writes into a relative "logs" folder.
 * File contents are read with readWhenContains, which polls, so a line that reaches the disk after
 * the call returns is still seen. The debug-hook counter is read before and after a call to count
 * how many times it was raised.
 */
#include "korLogger.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

using korLogging::korAssert;

namespace
{
// Captures everything written to stdout while write runs. gtest's capture cannot be nested, so
// write must not start a capture of its own.
template <typename F>
std::string capture(F&& write)
{
    testing::internal::CaptureStdout();
    write();
    return testing::internal::GetCapturedStdout();
}

struct LineCase
{
    const char* text;
    const char* written;
};

// A trailing line end is replaced by the reporter's own; one inside the text is kept with
// every character around it.
const LineCase lineCases[] = {
    { "", "" },
    { "abc", "abc\n" },
    { "abc\n", "abc\n" },
    { "abc\r\n", "abc\n" },
    { "abc\r", "abc\n" },
    { "a\nbc", "a\nbc\n" },
    { "a\nbc\n", "a\nbc\n" },
};
} // namespace

TEST(KorAssert, WritesEachTextAsOneLineAndKeepsEveryVisibleCharacter)
{
    // The empty text gives empty output, not a lone line end. "abc\r" shows that a bare carriage
    // return at the end is also replaced.
    for (const auto& c : lineCases)
        EXPECT_EQ(capture([&] { korAssert::getInstance().logAssert(false, std::string(c.text)); }), c.written)
            << "text: " << c.text;
}

TEST(KorAssert, LineAndFileFormNamesTheWholeFile)
{
    const std::string one = capture([] { korAssert::getInstance().logAssert(false, "bad state", 42, "src/File.cpp"); });
    EXPECT_EQ(one, "Debug Assertion:bad state at Line:42 of File:src/File.cpp\n");

    // A text that ends its own line puts the place on a second line, file name whole.
    const std::string two = capture([] { korAssert::getInstance().logAssert(false, "bad state\n", 42, "src/File.cpp"); });
    // The text's own trailing line end is kept, and the place follows on the next line after a
    // space, so the two forms differ only in that break.
    EXPECT_EQ(two, "Debug Assertion:bad state\n at Line:42 of File:src/File.cpp\n");
}

TEST(KorAssert, ThreePairFormLeavesOutEmptyTexts)
{
    auto& reporter = korAssert::getInstance();
    // The arguments are three text/number pairs. A pair whose text is empty is left out with its
    // number, so ("Link", 3, "", 9, "", 9) writes only "Link:3".
    EXPECT_EQ(capture([&] { reporter.logAssert(false, "Comms Manager", 12450, "connected", 0, "", 0); }), "Comms Manager:12450 connected:0\n");
    EXPECT_EQ(capture([&] { reporter.logAssert(false, "Link", 3, "", 9, "", 9); }), "Link:3\n");
    EXPECT_EQ(capture([&] { reporter.logAssert(false, "Link", 0, "Setup", 0, "127.0.0.1", 5); }), "Link:0 Setup:0 127.0.0.1:5\n");
}

TEST(KorAssert, OnlyTheBreakFlagRaisesTheDebugHook)
{
    // Only the first argument differs between the two calls, so any change in the counter comes
    // from that flag alone.
    const long before = korLogging::debugHookCount();
    capture([] { korAssert::getInstance().logAssert(false, "quiet"); });
    EXPECT_EQ(korLogging::debugHookCount(), before);
    capture([] { korAssert::getInstance().logAssert(true, "loud"); });
    EXPECT_EQ(korLogging::debugHookCount(), before + 1);
}

TEST(KorAssert, IsOneInstancePerProcess)
{
    EXPECT_EQ(&korAssert::getInstance(), &korAssert::getInstance());
}

TEST(TrailingLineEnds, OnlyALineEndAtTheVeryEndCounts)
{
    struct Case
    {
        const char* in;
        bool ends;
        const char* stripped;
    };
    // "\n\n" loses only its last line end, and "x\r\n" loses both characters. A line end in the
    // middle ("a\nb") never counts.
    const Case cases[] = {
        { "", false, "" }, { "x", false, "x" }, { "x\n", true, "x" }, { "x\r\n", true, "x" },
        { "a\nb", false, "a\nb" }, { "\n\n", true, "\n" },
    };
    for (const auto& c : cases)
    {
        std::string text = c.in;
        EXPECT_EQ(korLogging::endsWithNull(text), c.ends) << c.in;
        // removeTrailingNull returns the same verdict as endsWithNull and strips the text in
        // place, which the next check reads.
        EXPECT_EQ(korLogging::removeTrailingNull(text), c.ends) << c.in;
        EXPECT_EQ(text, c.stripped);
    }
}

namespace
{
// Runs each test in a fresh working directory, since the log folder is relative to it.
class KorLoggerFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        // The process id in the folder name keeps test processes that run at the same time out of
        // each other's folders.
        dir = std::filesystem::temp_directory_path() / ("zc-korlogger-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Changing the working directory here is what makes "./logs" resolve inside dir.
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        // The old working directory is restored before dir is removed, so the process is never
        // left in a deleted folder.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path previous;
    std::filesystem::path dir;
};

std::string readWhenContains(const std::filesystem::path& file, const std::string& wanted)
{
    std::string content;
    // Starts empty, so the file is read at least once. It stops once wanted appears or after 2000
    // tries of about 1 ms each, and returns the last content in either case.
    for (int i = 0; i < 2000 && content.find(wanted) == std::string::npos; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::ifstream in(file);
        content.assign(std::istreambuf_iterator<char>(in), {});
    }
    return content;
}
} // namespace

TEST_F(KorLoggerFiles, ALoggerThatCannotOpenItsFileReportsTheFailureAndKeepsNoLogger)
{
    // A plain file named "logs" takes the folder's place, so the log file cannot be opened.
    std::ofstream("logs") << "a file where the folder should be";
    korLogging::korLogger logger;
    const long hooks = korLogging::debugHookCount();
    const std::string out = capture([&] { EXPECT_FALSE(logger.createStandardLogger("zcBrokenLog", true)); });
    // rfind with position 0 only matches at the start, so this checks the output begins with the
    // failure text.
    EXPECT_EQ(out.rfind("Log initialization failed: ", 0), 0u) << out;
    EXPECT_EQ(logger.getLogger(), nullptr);
    EXPECT_EQ(korLogging::debugHookCount(), hooks + 1);
    // The logger now has no underlying logger (getLogger is null), and this call exercises that
    // path.
    logger.logOut("nowhere to go"); // must not crash
}

TEST_F(KorLoggerFiles, WritesComposedLinesToItsFile)
{
    std::filesystem::create_directories("logs");
    {
        korLogging::korLogger logger;
        ASSERT_TRUE(logger.createRotatingLogger("zcTestLog", 1024 * 1024, 2));
        EXPECT_EQ(logger.getLogFilePath(), "./logs/zcTestLog.log");
        logger.log("Link", 5, "connected", 0);
        // The braces come out unchanged in the file, so the text is written as given and is not
        // used as a format string.
        logger.log("plain", "text {braces}", "");
        // Flushed inside the inner scope, so the logger is also destroyed before the file is read.
        logger.getLogger()->flush();
    }
    // dir is absolute, so the file is found even though the logger was given a relative path.
    const std::string content = readWhenContains(dir / "logs" / "zcTestLog.log", "{braces}");
    EXPECT_NE(content.find("Link:5 connected:0"), std::string::npos) << content;
    EXPECT_NE(content.find("plain text {braces}"), std::string::npos) << content;
}

TEST_F(KorLoggerFiles, CreatingAgainReplacesTheLogger)
{
    std::filesystem::create_directories("logs");
    korLogging::korLogger logger;
    ASSERT_TRUE(logger.createStandardLogger("zcFirstLog", true));
    ASSERT_TRUE(logger.createStandardLogger("zcFirstLog", true)); // the same name again is fine
    ASSERT_TRUE(logger.createStandardLogger("zcSecondLog", false));
    logger.logOut("second\n");
    logger.getLogger()->flush();
    // Only the logger created last receives this line.
    const std::string content = readWhenContains(dir / "logs" / "zcSecondLog.log", "second");
    EXPECT_NE(content.find("second"), std::string::npos);
}

TEST(KorFileSystem, EveryOperationDoesNothingAndReportsFalse)
{
    korLogging::KORFileSystem fs;
    EXPECT_FALSE(fs.create_directory("x"));
    EXPECT_FALSE(fs.create_directories("x/y"));
    // Even "/", which surely exists, reports false.
    EXPECT_FALSE(fs.exists("/"));
    EXPECT_FALSE(fs.remove("x"));
    EXPECT_FALSE(fs.remove_all("x"));
}
