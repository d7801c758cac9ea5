// The framework's X11 declarations (its display and Xlib entry points) are only
// visible with its X headers; this file alone takes them, Xlib's macros clash elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <JuceHeader.h>

#include "UsableDesktop.h"

namespace zcDesktop
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
bool hasWindowManager()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || !windowSystem->isX11Available() || windowSystem->getDisplay() == nullptr)
        return false;
    auto* x = juce::X11Symbols::getInstance();
    ::Display* display = windowSystem->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // Asking only for an atom that exists never raises an X error (which would end the host).
    const Atom check = x->xInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool named = x->xGetWindowProperty(display, x->xDefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                             &type, &format, &count, &remaining, &data) == Success
                       && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr
                       && *reinterpret_cast<const unsigned long*>(data) != None;
    if (data != nullptr)
        x->xFree(data);
    return named;
}
#else
bool hasWindowManager()
{
    return true;
}
#endif
} // namespace

bool isUsable()
{
    // The displays come first: finding them opens the framework's connection to the server.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr && hasWindowManager();
}
} // namespace zcDesktop
