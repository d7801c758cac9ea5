// JUCE asks the X server for the window manager's atoms (WM_PROTOCOLS, _NET_WM_PING ...)
// only if they exist already, and a bare X server without a window manager (Xvfb)
// has none: the first window then fails with BadAtom and Xlib ends the program.
// Interning them on a connection kept open for the program's life (the server
// forgets atoms when its last client leaves) lets --gui work there too. Plain C++:
// Xlib's names collide with JUCE's, so only X11Atoms.cpp sees them.
#pragma once

namespace sessionX11
{
// False when there is no display.
bool internWindowManagerAtoms();
} // namespace sessionX11
