/*
 * Opens an X connection of its own and interns the window-manager atoms JUCE looks up, then keeps
 * that connection open until the object is destroyed. announceWindowManager and grab both use that
 * same connection. When no display could be opened, the handle stays null: hasDisplay reports
 * false, announceWindowManager does nothing and grab returns an empty vector.
 */
#include "HostX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace hostTest
{
WindowManagerAtoms::WindowManagerAtoms()
{
    auto* xDisplay = XOpenDisplay(nullptr);
    // With no reachable X server, display stays null and every later call returns early.
    if (xDisplay == nullptr)
        return;
    // Passing False as only_if_exists makes the server create each atom that is missing; the
    // returned atom is dropped because only its existence matters.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_ABOVE", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA" })
        XInternAtom(xDisplay, name, False);
    // Waits until the server has handled every intern request, so the atoms exist before the
    // constructor returns.
    XSync(xDisplay, False);
    display = xDisplay;
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (display != nullptr)
        XCloseDisplay(static_cast<::Display*>(display));
}

void WindowManagerAtoms::announceWindowManager()
{
    auto* xDisplay = static_cast<::Display*>(display);
    if (xDisplay == nullptr)
        return;
    // The check window is a 1x1 window placed off screen, so it never shows in a grab.
    const ::Window root = DefaultRootWindow(xDisplay);
    ::Window check = XCreateSimpleWindow(xDisplay, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(xDisplay, "_NET_SUPPORTING_WM_CHECK", False);
    // The check window's own id goes into the property on both the root and itself, as a window
    // manager's check window is found.
    for (const ::Window target : { root, check })
        XChangeProperty(xDisplay, target, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    XSync(xDisplay, False);
}

std::vector<uint32_t> WindowManagerAtoms::grab(void* window, int x, int y, int width, int height) const
{
    auto* xDisplay = static_cast<::Display*>(display);
    if (xDisplay == nullptr || window == nullptr)
        return {};
    // Every request already sent on this connection is finished before the image is read.
    XSync(xDisplay, False);
    XImage* image = XGetImage(xDisplay, ::Window(reinterpret_cast<uintptr_t>(window)), x, y, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<uint32_t> pixels;
    // The product is computed in size_t, so a large area cannot overflow int.
    pixels.reserve(size_t(width) * size_t(height));
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            pixels.push_back(uint32_t(XGetPixel(image, px, py)) & 0xffffffu);
    XDestroyImage(image);
    return pixels;
}
} // namespace hostTest
