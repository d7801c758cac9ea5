// The X11 sender against a private Xvfb server: keys reach a window of this
// process only while it has the input focus. Skipped when Xvfb is not installed.
// GoogleTest before Xlib: Xlib's None and Bool macros would break its headers.
#include <gtest/gtest.h>

#include "DebugOutput.h"
#include "KeySenderX11.h"
#include "../support/PrivateXServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Key codes as postKey takes them; the tests expect them to arrive as the X keycodes of XK_space,
// XK_KP_1 and XK_KP_2.
constexpr int space = 0x31;
constexpr int keypad1 = 0x53;
constexpr int keypad2 = 0x54;

using xTest::PrivateXServer;

// Returning 0 replaces Xlib's default handler, which exits the process on an X error.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

class X11KeySenderOnXvfb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // server.name is empty when Xvfb could not be started, so every test of this fixture is
        // skipped.
        if (server.name.empty())
            GTEST_SKIP() << "Xvfb is not available";
        XSetErrorHandler(&ignoreErrors);
        display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(display, nullptr);
        // The windows differ in _NET_WM_PID: this process's pid on hostWindow, none on its child,
        // and pid + 1, not this process's, on otherApplication.
        hostWindow = makeWindow(DefaultRootWindow(display), static_cast<long>(getpid()));
        hostChild = makeWindow(hostWindow, -1);
        otherApplication = makeWindow(DefaultRootWindow(display), static_cast<long>(getpid()) + 1);
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // pid < 0: no _NET_WM_PID at all.
    Window makeWindow(Window parent, long pid)
    {
        const Window window = XCreateSimpleWindow(display, parent, 0, 0, 100, 100, 0, 0, 0);
        if (pid >= 0)
        {
            const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
            // Format 32 with one item: Xlib reads 32-bit property data from an array of long,
            // which is why pid is a long.
            XChangeProperty(display, window, wmPid, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
        }
        // Without this selection, key events sent to the window would not come back to this
        // connection.
        XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
        XMapWindow(display, window);
        // Waits until the server has handled the map request, before any test focuses the window.
        XSync(display, False);
        return window;
    }

    void focus(Window window)
    {
        // RevertToParent: if the focused window is unmapped, focus passes to its parent.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }

    struct KeyEvent
    {
        Window window;
        unsigned int keycode;
        bool down;
    };

    // Key events that arrive within the wait.
    std::vector<KeyEvent> keyEvents(std::chrono::milliseconds wait = std::chrono::milliseconds(300))
    {
        std::vector<KeyEvent> events;
        const auto end = std::chrono::steady_clock::now() + wait;
        // Collects for the whole wait rather than stopping at the first event, so a test also sees
        // keys that should not have come; poll waits at most 20 ms for more.
        while (std::chrono::steady_clock::now() < end)
        {
            XSync(display, False);
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == KeyPress || event.type == KeyRelease)
                    events.push_back({ event.xkey.window, event.xkey.keycode, event.type == KeyPress });
            }
            pollfd readable { ConnectionNumber(display), POLLIN, 0 };
            poll(&readable, 1, 20);
        }
        return events;
    }

    unsigned int keycodeOf(unsigned long keysym) { return XKeysymToKeycode(display, keysym); }

    bool keyIsDown(unsigned int keycode)
    {
        char keys[32];
        XQueryKeymap(display, keys);
        // XQueryKeymap fills 32 bytes, one bit per keycode: keycode 10 is bit 2 of byte 1.
        return (keys[keycode / 8] >> (keycode % 8)) & 1;
    }

    PrivateXServer server;
    Display* display = nullptr;
    Window hostWindow = 0, hostChild = 0, otherApplication = 0;
};

TEST_F(X11KeySenderOnXvfb, AKeyReachesTheFocusedWindowOfThisProcess)
{
    focus(hostWindow);
    korKeys::X11KeySender sender(server.name);
    sender.postKey(keypad1, true);
    sender.postKey(keypad1, false);

    const auto events = keyEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].window, hostWindow);
    EXPECT_EQ(events[0].keycode, keycodeOf(XK_KP_1));
    EXPECT_TRUE(events[0].down);
    EXPECT_FALSE(events[1].down);
}

TEST_F(X11KeySenderOnXvfb, AKeyReachesAFocusedChildOfThisProcesssWindow)
{
    focus(hostChild);
    korKeys::X11KeySender sender(server.name);
    sender.postKey(space, true);
    sender.postKey(space, false);

    const auto events = keyEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].window, hostChild);
    EXPECT_EQ(events[0].keycode, keycodeOf(XK_space));
}

TEST_F(X11KeySenderOnXvfb, NoKeyReachesAnotherApplication)
{
    focus(otherApplication);
    korKeys::X11KeySender sender(server.name);
    sender.postKey(space, true);
    sender.postKey(space, false);

    EXPECT_TRUE(keyEvents().empty());
    EXPECT_FALSE(keyIsDown(keycodeOf(XK_space)));
}

TEST_F(X11KeySenderOnXvfb, AKeyPressedInTheHostIsReleasedWhereverTheFocusWent)
{
    focus(hostWindow);
    korKeys::X11KeySender sender(server.name);
    sender.postKey(keypad2, true);
    ASSERT_EQ(keyEvents().size(), 1u);
    ASSERT_TRUE(keyIsDown(keycodeOf(XK_KP_2)));

    focus(otherApplication);
    // The release is posted after focus left the host; the test expects the key to read up anyway,
    // so none stays stuck.
    sender.postKey(keypad2, false);
    EXPECT_FALSE(keyIsDown(keycodeOf(XK_KP_2)));
}

TEST_F(X11KeySenderOnXvfb, KeysStillDownAreReleasedWhenTheSenderGoes)
{
    focus(hostWindow);
    {
        korKeys::X11KeySender sender(server.name);
        sender.postKey(keypad1, true);
        XSync(display, False);
        ASSERT_TRUE(keyIsDown(keycodeOf(XK_KP_1)));
    }
    // The sender was destroyed at the closing brace; the key must read up although no release was
    // posted.
    EXPECT_FALSE(keyIsDown(keycodeOf(XK_KP_1)));
}

// Collects every line korDebug sends to the sink during the next test.
std::vector<std::string> logged;
void remember(const std::string& line) { logged.push_back(line); }

TEST(X11KeySenderWithoutDisplay, DoesNothingAndSaysSoOnce)
{
    logged.clear();
    korDebug::setSink(&remember);
    {
        // Three posts with no display, yet exactly one log line is expected for all of them.
        korKeys::X11KeySender sender(":65000"); // no server listens there
        sender.postKey(space, true);
        sender.postKey(space, false);
        sender.postKey(keypad1, true);
    }
    // Reset before the asserts, since a failing ASSERT returns early and would leave remember
    // installed for later tests.
    korDebug::setSink(nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("no X display"), std::string::npos) << logged[0];
}
} // namespace
