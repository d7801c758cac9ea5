// The console's message box and question as a host meets them: on a private Xvfb with
// a window manager, on one without (a render node, a kiosk), and without a display.
// The framework opens its display once per process, so every case runs in a process of
// its own (CTest runs each test alone).
#include "ConsoleTestSupport.h"

#include "../support/DebugLines.h"
#include "../support/PrivateXServer.h"
#include "../support/TestDisplay.h"
#include "HostX11.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
enum class Screen
{
    noDisplay,
    noWindowManager,
    windowManager,
};

std::string describe(const ::testing::TestParamInfo<Screen>& info)
{
    switch (info.param)
    {
        case Screen::noDisplay: return "NoDisplay";
        case Screen::noWindowManager: return "DisplayWithoutWindowManager";
        case Screen::windowManager: return "DisplayWithWindowManager";
    }
    return "?";
}

std::vector<juce::AlertWindow*> alertWindows()
{
    std::vector<juce::AlertWindow*> found;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            found.push_back(alert);
    return found;
}

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Messages keep coming until the message thread has had nothing to do for a while.
void pumpUntilQuiet()
{
    consoleTest::pumpMessagesUntil([] { return false; }, 500);
}

class ConsoleDialogsOn : public ::testing::TestWithParam<Screen>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Screen::noDisplay)
        {
            // Not unset: the framework then tries ":0", which may be another test's server.
            setenv("DISPLAY", testDisplay::none, 1);
            return;
        }
        // Kept to the end of the process: the framework holds its connection until then,
        // and a server gone before it ends the process in Xlib's error handler.
        static xTest::PrivateXServer server("1024x768x24");
        if (server.name.empty())
            GTEST_SKIP() << "Xvfb is not available";
        setenv("DISPLAY", server.name.c_str(), 1);
        if (GetParam() == Screen::windowManager)
        {
            windowManager = std::make_unique<hostTest::WindowManagerAtoms>();
            ASSERT_TRUE(windowManager->hasDisplay());
            windowManager->announceWindowManager();
        }
    }

    void TearDown() override
    {
        for (auto* alert : alertWindows())
            delete alert;
    }

    bool showsWindows() const { return GetParam() == Screen::windowManager; }

    DebugLines log;
    std::unique_ptr<hostTest::WindowManagerAtoms> windowManager;
};
} // namespace

TEST_P(ConsoleDialogsOn, AConsoleMessageOrQuestionIsShownOnlyOnAUsableDesktopAndLoggedElsewhere)
{
    auto& dialogs = ConsoleDialogs::standard();
    dialogs.showConsoleMessage("Desk says hello");
    bool answeredYes = false;
    dialogs.askYesNo("Load the console's store?", [&] { answeredYes = true; });
    pumpUntilQuiet();

    // Reaching here at all is the point on a display without a window manager: Xlib's
    // default error handler used to end the process.
    EXPECT_EQ(alertWindows().size(), showsWindows() ? 2u : 0u);
    EXPECT_EQ(log.anyContains("Desk says hello"), !showsWindows());
    EXPECT_EQ(log.anyContains("Load the console's store?"), !showsWindows());
    EXPECT_FALSE(answeredYes);
}

// Windows appear only on a usable desktop.
class ConsoleMessageWindowOn : public ConsoleDialogsOn
{
};

TEST_P(ConsoleMessageWindowOn, ABurstOfConsoleMessagesKeepsOneWindowWithTheLatestText)
{
    constexpr int burst = 2000;
    ConsoleDialogs::standard().showConsoleMessage("before the burst");
    pumpUntilQuiet();
    const long residentBefore = residentBytes();

    std::atomic<bool> sent { false };
    std::thread console([&] {
        for (int i = 1; i <= burst; ++i)
            ConsoleDialogs::standard().showConsoleMessage("message " + juce::String(i));
        sent = true;
    });
    const bool allSent = consoleTest::pumpMessagesUntil([&] { return sent.load(); }, 60000);
    console.join();
    ASSERT_TRUE(allSent);
    pumpUntilQuiet();

    auto windows = alertWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->getDescription().endsWith("message " + juce::String(burst)));
    EXPECT_TRUE(log.anyContains("replace"));
    const long grownBy = residentBytes() - residentBefore;
    EXPECT_LT(grownBy, 64L * 1024 * 1024) << "one window, not one per message";
    std::printf("resident memory grew by %ld KiB over %d messages\n", grownBy / 1024, burst);

    // Once the user closes it, the next message opens the window again.
    windows[0]->exitModalState(1);
    pumpUntilQuiet();
    ASSERT_TRUE(alertWindows().empty());
    ConsoleDialogs::standard().showConsoleMessage("after closing");
    pumpUntilQuiet();
    windows = alertWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->getDescription().endsWith("after closing"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, ConsoleDialogsOn,
                         ::testing::Values(Screen::noDisplay, Screen::noWindowManager, Screen::windowManager),
                         describe);
INSTANTIATE_TEST_SUITE_P(Desktops, ConsoleMessageWindowOn, ::testing::Values(Screen::windowManager), describe);
