/*
 * Interns a fixed list of window manager atom names so that the X server holds them before JUCE
 * looks them up, and returns false only when no display can be opened. XSync waits until the
 * server has handled every intern request.
 */
#include "X11Atoms.h"

#include <X11/Xlib.h>

namespace sessionX11
{
bool internWindowManagerAtoms()
{
    // Being a static local, the display is opened on the first call only; later calls reuse that
    // connection, or the same null when there was no display.
    static Display* display = XOpenDisplay(nullptr); // kept open: the atoms live as long as a client does
    if (display == nullptr)
        return false;
    const char* const names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                                  "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA" };
    for (const char* name : names)
        XInternAtom(display, name, False);
    XSync(display, False);
    return true;
}
} // namespace sessionX11
