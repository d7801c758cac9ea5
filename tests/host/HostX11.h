// The X server side of the host tests, in plain C++: Xlib's names (Font, Time,
// None, Bool ...) collide with JUCE's, so only HostX11.cpp sees them.
#pragma once

#include <cstdint>
#include <vector>

namespace hostTest
{
// JUCE looks up the window-manager atoms (WM_PROTOCOLS, _NET_WM_PING ...) only if they
// exist, and a bare Xvfb without a window manager has none: a window then fails with
// BadAtom. Interning them first, on a connection kept open (the server forgets its
// atoms when its last client leaves), makes windows work there. Without a display
// this does nothing.
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();
    WindowManagerAtoms(const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator=(const WindowManagerAtoms&) = delete;

    bool hasDisplay() const { return display != nullptr; }

    // Stands in for a window manager as applications find one: a window of this
    // connection named in _NET_SUPPORTING_WM_CHECK on the root window and on itself.
    void announceWindowManager();

    // What the X server shows of a window (and the windows inside it) in the area, as
    // 0xRRGGBB pixels row by row; empty when it cannot be read.
    std::vector<uint32_t> grab(void* window, int x, int y, int width, int height) const;

private:
    void* display = nullptr;
};
} // namespace hostTest
