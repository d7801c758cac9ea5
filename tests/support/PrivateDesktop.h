// A desktop of the test's own: a private Xvfb server (PrivateXServer.h) with a small
// window manager (openbox) on it, and real mouse and keyboard input through xdotool
// (the X test extension), so keyboard focus, window activation and clicks go through
// the X server and the window manager as a user's do. Plain C++: Xlib's names collide
// with JUCE's, so only PrivateDesktop.cpp sees them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace xTest
{
class PrivateXServer;

class PrivateDesktop
{
public:
    // Starts the server and the window manager and points DISPLAY at them; call before
    // JUCE connects to a display. whyNot() says what was missing when ready() is false.
    PrivateDesktop();
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    bool ready() const { return whyMissing.empty(); }
    const std::string& whyNot() const { return whyMissing; }
    const std::string& displayName() const;

    // Runs xdotool with these arguments on this display; true when it succeeded (bounded
    // by a time-out).
    bool xdotool(std::initializer_list<std::string> args) const;

    // A plain top-level window, as a host of another toolkit makes for a plug-in's
    // window; 0 when it could not be made. Closed with the desktop.
    unsigned long makeHostWindow(int x, int y, int width, int height);

    // What the server shows in the area of the screen, as 0xRRGGBB pixels row by row.
    std::vector<uint32_t> grab(int x, int y, int width, int height) const;

private:
    std::unique_ptr<PrivateXServer> server;
    int windowManager = -1; // its pid
    void* display = nullptr;
    std::string whyMissing;
};
} // namespace xTest
