// Whether a window can be put on screen at all. A host may run on a display without a
// window manager (a render node, a kiosk, a bare Xvfb): the framework then fails to
// make a window (BadAtom), and inside a plug-in Xlib's default error handler ends the
// whole host. Dialogs nobody asked for (console messages and questions) check first.
#pragma once

namespace zcDesktop
{
// Message thread. True when there is a display and, on X11, a window manager on it
// (the root window names one in _NET_SUPPORTING_WM_CHECK, as every current one does).
bool isUsable();
} // namespace zcDesktop
