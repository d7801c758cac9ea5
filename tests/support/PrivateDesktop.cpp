/*
 * Starts a private desktop for tests: it checks that Xvfb, openbox and xdotool are on PATH, starts
 * a PrivateXServer, points DISPLAY at it, opens one Xlib connection and forks openbox, waiting
 * until it owns WM_S0. Any failing step leaves a reason in whyMissing and skips the rest, and
 * ready() is true only while whyMissing is empty. makeHostWindow and grab use the connection kept
 * in display, while xdotool runs the tool as a child with a time-out. The destructor closes the
 * connection and ends the window manager.
 */
#include "PrivateDesktop.h"

#include "PrivateXServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace xTest
{
namespace
{
// Splits PATH on ':' and looks for an executable program in each non-empty entry, or in /usr/bin
// and /bin when PATH is unset; for "a::b" it tries a, skips the empty entry, tries b, then stops.
bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size())
    {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Waits for a child for at most `ms`; kills it when it takes longer.
int waitBounded(pid_t child, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child still runs; polled every 5 ms.
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(child, SIGKILL);
            // Reaps the killed child so it does not stay a zombie.
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only a normal exit gives its code; a child ended by a signal, or killed above, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }
} // namespace

PrivateDesktop::PrivateDesktop()
{
    // Every missing program is named, joined by commas, before giving up.
    for (const char* program : { "Xvfb", "openbox", "xdotool" })
        if (!onPath(program))
            whyMissing += std::string(whyMissing.empty() ? "" : ", ") + program + " is not installed";
    if (!whyMissing.empty())
        return;

    server = std::make_unique<PrivateXServer>("1280x1024x24");
    if (server->name.empty())
    {
        whyMissing = "Xvfb did not start";
        return;
    }
    // Set for this whole process and inherited by the children it forks, so openbox and xdotool
    // run on the private server.
    setenv("DISPLAY", server->name.c_str(), 1);
    setenv("ZC_TEST_OWN_XVFB", "1", 1); // a server of this program's own (TestDisplay.h)
    unsetenv("XAUTHORITY");

    // Errors from requests on this connection are ignored instead of ending the process.
    XSetErrorHandler(&ignoreErrors);
    display = XOpenDisplay(server->name.c_str());
    if (display == nullptr)
    {
        whyMissing = "cannot open the private display";
        return;
    }

    const pid_t child = fork();
    if (child == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // goes with the test program, also when that one crashes
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit skips the atexit handlers and stream flushes the
        // copied process would otherwise run.
        _exit(127);
    }
    windowManager = child;
    // The manager owns the screen's WM_S0 selection once it runs.
    auto* x = static_cast<Display*>(display);
    const Atom managerSelection = XInternAtom(x, "WM_S0", False);
    // Up to 500 checks 10 ms apart, about 5 s.
    for (int i = 0; i < 500 && XGetSelectionOwner(x, managerSelection) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (XGetSelectionOwner(x, managerSelection) == 0)
        whyMissing = "the window manager did not start";
}

PrivateDesktop::~PrivateDesktop()
{
    if (display != nullptr)
        XCloseDisplay(static_cast<Display*>(display));
    // Still -1 when the constructor returned before forking.
    if (windowManager > 0)
    {
        kill(windowManager, SIGTERM);
        waitBounded(windowManager, 5000);
    }
}

const std::string& PrivateDesktop::displayName() const
{
    // An empty name when no server was made because a program was missing.
    static const std::string none;
    return server != nullptr ? server->name : none;
}

bool PrivateDesktop::xdotool(std::initializer_list<std::string> args) const
{
    if (!ready())
        return false;
    std::vector<std::string> words { "xdotool" };
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // execvp takes char* pointers, so these point into words, which stays alive until the child
    // has exec'd.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        execvp("xdotool", argv.data());
        _exit(127);
    }
    // True only when fork worked and xdotool exited with 0 within 10 s; a time-out kills it and
    // counts as failure.
    return child > 0 && waitBounded(child, 10000) == 0;
}

unsigned long PrivateDesktop::makeHostWindow(int x, int y, int width, int height)
{
    if (!ready())
        return 0;
    auto* d = static_cast<Display*>(display);
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), 0, 0,
                                              0x202020);
    XStoreName(d, window, "host");
    XSizeHints hints {};
    // Position and size hints, so the window manager places the window at x, y with the size asked
    // for.
    hints.flags = PPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(d, window, &hints);
    XWMHints wm {};
    // InputHint with input True tells the window manager the window takes keyboard focus.
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(d, window, &wm);
    XSelectInput(d, window, StructureNotifyMask);
    XMapWindow(d, window);
    XFlush(d);
    // Mapped once the window manager has framed and shown it.
    for (int i = 0; i < 300; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable)
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return window;
}

std::vector<uint32_t> PrivateDesktop::grab(int x, int y, int width, int height) const
{
    std::vector<uint32_t> pixels;
    if (display == nullptr || width <= 0 || height <= 0)
        return pixels;
    auto* d = static_cast<Display*>(display);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(uint32_t(XGetPixel(image, column, row)) & 0xffffffu);
    XDestroyImage(image);
    return pixels;
}
} // namespace xTest
