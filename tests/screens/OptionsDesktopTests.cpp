// The window on a real X display (Xvfb, see CMakeLists.txt): the "Settings/Options"
// dialog as it opens, closes and survives the window, and the channel list opened
// over the strip; screenshots of both for a person to look at. Without a display
// these tests are skipped.
#include "EditorTestSupport.h"

#include "ScreenChannelOptions.h"
#include "ScreenOptions.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

using namespace editorTest;
using consoleTest::pumpMessagesFor;
using consoleTest::pumpMessagesUntil;

namespace
{
constexpr int testChannel = 9;

// A bare Xvfb has no window manager, so the atoms a desktop's manager makes do not
// exist, and JUCE (which only looks them up) would set properties named by atom 0: an X
// error that ends the program. Making them before JUCE connects gives the server a
// desktop's atoms. The connection stays open for the whole run so the server keeps
// them, and is closed at exit.
const bool desktopAtomsMade = [] {
    if (!testDisplay::onOwnServer())
        return false;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    static void* display = openDisplay != nullptr ? openDisplay(nullptr) : nullptr;
    static auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
    if (display == nullptr || internAtom == nullptr || closeDisplay == nullptr)
        return false;
    std::atexit([] { closeDisplay(display); });
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_ACTION_MOVE",
                              "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE",
                              "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                              "_NET_WM_ACTION_FULLSCREEN" })
        internAtom(display, name, 0);
    return true;
}();

class OptionsDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testDisplay::onOwnServer())
            GTEST_SKIP() << "needs an X display (the desktop run has an Xvfb of its own)";
        window = std::make_unique<OpenWindow>(testChannel);
        window->editor->setTopLeftPosition(400, 300); // room for the dialog on every side
        window->editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window->editor->setVisible(true);
        pumpMessagesFor(50);
    }
    void TearDown() override
    {
        window.reset();
        pumpMessagesFor(20);
    }

    ScreenChannelOptions& strip() { return window->main().getChannelOptions(); }

    juce::DialogWindow* openOptions()
    {
        strip().getConfigButton().triggerClick();
        pumpMessagesUntil([&] { return strip().getOptionsDialog() != nullptr; }, 2000);
        pumpMessagesFor(50);
        return strip().getOptionsDialog();
    }

    bool waitClosed()
    {
        return pumpMessagesUntil([&] { return strip().getOptionsDialog() == nullptr; }, 2000);
    }

    std::unique_ptr<OpenWindow> window;
};

// The component on the desktop that is neither the window nor the dialog: the list's menu.
juce::Component* findMenuWindow(juce::Component& window)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* c = desktop.getComponent(i);
        if (c != &window && c->isVisible() && dynamic_cast<juce::DialogWindow*>(c) == nullptr)
            return c;
    }
    return nullptr;
}
} // namespace

TEST_F(OptionsDesktop, ConfigOpensAModalUnresizableSettingsDialogAroundTheStrip)
{
    auto* dialog = openOptions();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "Settings/Options");
    EXPECT_TRUE(dialog->isOnDesktop());
    EXPECT_TRUE(dialog->isCurrentlyModal());
    EXPECT_FALSE(dialog->isResizable());
    EXPECT_FALSE(dialog->isUsingNativeTitleBar());
    EXPECT_EQ(dialog->getBackgroundColour(), juce::Colours::black);
    EXPECT_EQ(dialog->getContentComponent(), &strip().getOptions());
    EXPECT_EQ(dialog->getContentComponent()->getBounds().getWidth(), 585);
    EXPECT_EQ(dialog->getContentComponent()->getBounds().getHeight(), 430);
    // Centred on the strip, as far as the screen allows.
    const auto stripCentre = strip().getScreenBounds().getCentre();
    EXPECT_NEAR(dialog->getScreenBounds().getCentreX(), stripCentre.getX(), 2);

    writeScreenshot(dialog->createComponentSnapshot(dialog->getLocalBounds()), "options_dialog");

    // Modal: the window behind it takes no clicks.
    EXPECT_TRUE(window->editor->isCurrentlyBlockedByAnotherModalComponent());
}

TEST_F(OptionsDesktop, EscapeClosesTheDialogAndThePageSurvivesForTheNextOpening)
{
    auto* dialog = openOptions();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(static_cast<juce::Component*>(dialog)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    ASSERT_TRUE(waitClosed());
    EXPECT_EQ(strip().getOptions().getParentComponent(), nullptr);
    EXPECT_EQ(strip().getOptions().getWidth(), 585);

    ASSERT_NE(openOptions(), nullptr) << "opens again with the same page";
    EXPECT_EQ(strip().getOptionsDialog()->getContentComponent(), &strip().getOptions());
}

TEST_F(OptionsDesktop, BackClosesTheDialog)
{
    ASSERT_NE(openOptions(), nullptr);
    strip().getOptions().getButton("new button").triggerClick();
    EXPECT_TRUE(waitClosed());
}

TEST_F(OptionsDesktop, TheManualButtonOpensTheManualThenClosesTheDialog)
{
    ASSERT_NE(openOptions(), nullptr);
    std::vector<juce::String> warnings;
    strip().getOptions().showWarning = [&](const juce::String& title, const juce::String& text) {
        warnings.push_back(title + ": " + text);
    };
    const auto savedHome = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", "/nonexistent-zc-data", 1);
    setenv("XDG_DATA_DIRS", "/nonexistent-zc-data", 1);
    strip().getOptions().getButton("UserManual").triggerClick();
    EXPECT_TRUE(waitClosed());
    if (savedHome != nullptr)
        setenv("XDG_DATA_HOME", savedHome, 1);
    else
        unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Warning: User Manual Document does not exist!");
}

TEST_F(OptionsDesktop, AMissingManualShowsAWarningBoxWithItsWholeSign)
{
    ASSERT_NE(openOptions(), nullptr);
    setenv("XDG_DATA_HOME", "/nonexistent-zc-data", 1);
    setenv("XDG_DATA_DIRS", "/nonexistent-zc-data", 1);
    strip().getOptions().getButton("UserManual").triggerClick();
    EXPECT_TRUE(waitClosed());
    unsetenv("XDG_DATA_DIRS");

    juce::AlertWindow* alert = nullptr;
    pumpMessagesUntil(
        [&] {
            for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
                if (auto* a = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
                    alert = a;
            return alert != nullptr;
        },
        2000);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Warning");
    EXPECT_EQ(alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    const auto shot = alert->createComponentSnapshot(alert->getLocalBounds());
    writeScreenshot(shot, "options_manual_missing");
    // The sign's fill lies inside the box, clear of its edges and left of the text.
    const auto sign = juce::Colour(0xffe8a317);
    juce::Rectangle<int> signArea;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (shot.getPixelAt(x, y) == sign)
                signArea = signArea.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                              : signArea.getUnion(juce::Rectangle<int>(x, y, 1, 1));
    EXPECT_GE(signArea.getWidth(), 30) << "the sign is drawn";
    EXPECT_TRUE(shot.getBounds().reduced(4).contains(signArea)) << signArea.toString();
    alert->exitModalState(0);
    pumpMessagesFor(50);
}

TEST_F(OptionsDesktop, ClosingTheWindowWhileTheDialogIsOpenTakesTheDialogAlong)
{
    ASSERT_NE(openOptions(), nullptr);
    juce::Component::SafePointer<juce::DialogWindow> dialog(strip().getOptionsDialog());
    window->close();
    pumpMessagesFor(20);
    EXPECT_EQ(dialog.getComponent(), nullptr);
}

// Opens the window's channel list, writes the window with the list over it as `name`,
// and returns where the list showed.
juce::Rectangle<int> screenshotOpenList(OpenWindow& window, const juce::String& name)
{
    auto& box = window.main().getChannelOptions().getChannelBox();
    box.showPopup();
    juce::Component* menu = nullptr;
    pumpMessagesUntil([&] { return (menu = findMenuWindow(*window.editor)) != nullptr; }, 2000);
    if (menu == nullptr)
        return {};
    pumpMessagesFor(100);

    // The window with the open list drawn where the screen shows it.
    const auto windowArea = window.editor->getScreenBounds();
    const auto menuArea = menu->getScreenBounds();
    const auto area = windowArea.getUnion(menuArea);
    juce::Image shot(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g(shot);
        g.fillAll(juce::Colours::darkgrey);
        g.drawImageAt(window.render(), windowArea.getX() - area.getX(), windowArea.getY() - area.getY());
        g.drawImageAt(menu->createComponentSnapshot(menu->getLocalBounds()), menuArea.getX() - area.getX(),
                      menuArea.getY() - area.getY());
    }
    writeScreenshot(shot, name);
    box.hidePopup();
    pumpMessagesFor(50);
    return menuArea;
}

TEST_F(OptionsDesktop, TheChannelListOpensBesideTheStripWithEveryChoiceAtOnce)
{
    writeScreenshot(window->render(), "channel_list_closed");
    const auto menuArea = screenshotOpenList(*window, "channel_list_open");
    ASSERT_FALSE(menuArea.isEmpty());
    // Columns instead of a scrolled list: "Master" (the 66th item) shows without scrolling.
    EXPECT_LE(menuArea.getHeight(), 17 * 30 + 40);
    EXPECT_GE(menuArea.getWidth(), 3 * strip().getChannelBox().getWidth());
}

TEST_F(OptionsDesktop, OnAStereoTrackTheListShowsThePairsToo)
{
    window->close();
    window->instance.state.numInputChannels = 2;
    window->open();
    window->editor->setTopLeftPosition(400, 300);
    window->editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window->editor->setVisible(true);
    pumpMessagesFor(50);
    ASSERT_EQ(strip().getChannelBox().getNumItems(), 1 + 63 + 1 + 64);
    const auto menuArea = screenshotOpenList(*window, "channel_list_open_stereo");
    ASSERT_FALSE(menuArea.isEmpty());
    EXPECT_LE(menuArea.getHeight(), 17 * 30 + 40);
}
