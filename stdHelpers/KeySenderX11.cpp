/*
 * Sends console keys to the X server as XTest fake events, mapping macOS key codes to keysyms
 * through a fixed table. FocusGatedKeySender holds the rules: a key-down goes out only while the
 * keyboard focus is in one of this process's windows, and only keysyms it pressed later get
 * key-ups. X11KeySender loads libX11 and libXtst on its first delivery and keeps the display until
 * it is destroyed. Each delivery grabs the server, checks the focus by climbing window parents to
 * a matching _NET_WM_PID, sends the event and ungrabs.
 */
#include "KeySenderX11.h"

#include "DebugOutput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <dlfcn.h>
#include <unistd.h>
#include <utility>

namespace korKeys
{
namespace
{
struct KeyMapping
{
    int macKeyCode;
    unsigned long keysym;
};

// macOS virtual key codes (ANSI layout) and their X keysyms.
constexpr KeyMapping keyMappings[] = {
    { 0x00, XK_a }, { 0x01, XK_s }, { 0x02, XK_d }, { 0x03, XK_f }, { 0x04, XK_h }, { 0x05, XK_g },
    { 0x06, XK_z }, { 0x07, XK_x }, { 0x08, XK_c }, { 0x09, XK_v }, { 0x0b, XK_b }, { 0x0c, XK_q },
    { 0x0d, XK_w }, { 0x0e, XK_e }, { 0x0f, XK_r }, { 0x10, XK_y }, { 0x11, XK_t }, { 0x12, XK_1 },
    { 0x13, XK_2 }, { 0x14, XK_3 }, { 0x15, XK_4 }, { 0x16, XK_6 }, { 0x17, XK_5 }, { 0x18, XK_equal },
    { 0x19, XK_9 }, { 0x1a, XK_7 }, { 0x1b, XK_minus }, { 0x1c, XK_8 }, { 0x1d, XK_0 },
    { 0x1e, XK_bracketright }, { 0x1f, XK_o }, { 0x20, XK_u }, { 0x21, XK_bracketleft }, { 0x22, XK_i },
    { 0x23, XK_p }, { 0x24, XK_Return }, { 0x25, XK_l }, { 0x26, XK_j }, { 0x27, XK_apostrophe },
    { 0x28, XK_k }, { 0x29, XK_semicolon }, { 0x2a, XK_backslash }, { 0x2b, XK_comma }, { 0x2c, XK_slash },
    { 0x2d, XK_n }, { 0x2e, XK_m }, { 0x2f, XK_period }, { 0x30, XK_Tab }, { 0x31, XK_space },
    { 0x32, XK_grave }, { 0x33, XK_BackSpace }, { 0x35, XK_Escape },
    { 0x37, XK_Control_L }, // Command
    { 0x38, XK_Shift_L }, { 0x3a, XK_Alt_L }, { 0x3b, XK_Control_L }, { 0x3c, XK_Shift_R },
    { 0x3d, XK_Alt_R }, { 0x3e, XK_Control_R },
    { 0x40, XK_F17 }, { 0x41, XK_KP_Decimal }, { 0x43, XK_KP_Multiply }, { 0x45, XK_KP_Add },
    { 0x47, XK_Clear }, { 0x4b, XK_KP_Divide }, { 0x4c, XK_KP_Enter }, { 0x4e, XK_KP_Subtract },
    { 0x4f, XK_F18 }, { 0x50, XK_F19 }, { 0x51, XK_KP_Equal },
    { 0x52, XK_KP_0 }, { 0x53, XK_KP_1 }, { 0x54, XK_KP_2 }, { 0x55, XK_KP_3 }, { 0x56, XK_KP_4 },
    { 0x57, XK_KP_5 }, { 0x58, XK_KP_6 }, { 0x59, XK_KP_7 }, { 0x5a, XK_F20 }, { 0x5b, XK_KP_8 },
    { 0x5c, XK_KP_9 },
    { 0x60, XK_F5 }, { 0x61, XK_F6 }, { 0x62, XK_F7 }, { 0x63, XK_F3 }, { 0x64, XK_F8 }, { 0x65, XK_F9 },
    { 0x67, XK_F11 }, { 0x69, XK_F13 }, { 0x6a, XK_F16 }, { 0x6b, XK_F14 }, { 0x6d, XK_F10 },
    { 0x6f, XK_F12 }, { 0x71, XK_F15 }, { 0x72, XK_Help }, { 0x73, XK_Home }, { 0x74, XK_Prior },
    { 0x75, XK_Delete }, { 0x76, XK_F4 }, { 0x77, XK_End }, { 0x78, XK_F2 }, { 0x79, XK_Next },
    { 0x7a, XK_F1 }, { 0x7b, XK_Left }, { 0x7c, XK_Right }, { 0x7d, XK_Down }, { 0x7e, XK_Up },
};

// Always four hex digits: 0x31 becomes "0x0031", and a code above 0xffff shows only its low 16
// bits.
std::string hex(int value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(static_cast<unsigned>(value) >> shift) & 0xf];
    return text;
}

// Ancestors above this many levels would be a broken tree; stop rather than loop.
constexpr int maxWindowDepth = 64;
} // namespace

// A linear search of the table; 0 means the code is not mapped, which postKey treats as an unknown
// key.
unsigned long macKeyCodeToKeysym(int macKeyCode) noexcept
{
    for (const auto& mapping : keyMappings)
        if (mapping.macKeyCode == macKeyCode)
            return mapping.keysym;
    return 0;
}

// ---- Rules ----

void FocusGatedKeySender::postKey(int macKeyCode, bool down)
{
    // The lookup needs no lock since it reads only the constant table; the unknown-code line is
    // written once per sender.
    const unsigned long keysym = macKeyCodeToKeysym(macKeyCode);
    std::lock_guard<std::mutex> guard(lock);
    if (keysym == 0)
    {
        if (!std::exchange(toldUnknownKey, true))
            korDebug::output("Keystroke dropped: no key for console key code " + hex(macKeyCode));
        return;
    }

    const auto heldKey = std::find(held.begin(), held.end(), keysym);
    if (!down)
    {
        // Only a key pressed here is released, and then whatever has the focus now.
        if (heldKey != held.end())
        {
            held.erase(heldKey);
            deliver(keysym, false, false);
        }
        return;
    }

    // A key-down is recorded only when it went out and is not already held, so a repeat adds no
    // second entry; an unavailable connection drops it without a line, a focus refusal logs one
    // line per sender.
    const Delivery result = deliver(keysym, true, true);
    if (result == Delivery::sent && heldKey == held.end())
        held.push_back(keysym);
    else if (result == Delivery::notFocused && !std::exchange(toldNotFocused, true))
        korDebug::output("Keystroke dropped: the host does not have the keyboard focus "
                         "(keys go only to the host's own windows)");
}

// Key-ups skip the focus check, and the list is cleared even if a delivery fails, so nothing is
// retried.
void FocusGatedKeySender::releaseHeldKeys()
{
    std::lock_guard<std::mutex> guard(lock);
    for (const auto keysym : held)
        deliver(keysym, false, false);
    held.clear();
}

// ---- X11 ----

// The few Xlib and XTest entry points used, resolved from the shared libraries.
struct X11KeySender::Connection
{
    void* libX11 = nullptr;
    void* libXtst = nullptr;
    Display* display = nullptr;
    Atom wmPid = None;

    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetInputFocus) getInputFocus = nullptr;
    decltype(&XQueryTree) queryTree = nullptr;
    decltype(&XGetWindowProperty) getWindowProperty = nullptr;
    decltype(&XFree) freeData = nullptr;
    decltype(&XKeysymToKeycode) keysymToKeycode = nullptr;
    decltype(&XGrabServer) grabServer = nullptr;
    decltype(&XUngrabServer) ungrabServer = nullptr;
    decltype(&XSync) sync = nullptr;
    Bool (*queryXTest)(Display*, int*, int*, int*, int*) = nullptr;
    int (*fakeKeyEvent)(Display*, unsigned int, Bool, unsigned long) = nullptr;

    // The display is closed before libX11 is unloaded, as closeDisplay lives there; unset members
    // stay null and are skipped, so a Connection from a failed open() is torn down too.
    ~Connection()
    {
        if (display != nullptr)
            closeDisplay(display);
        if (libXtst != nullptr)
            dlclose(libXtst);
        if (libX11 != nullptr)
            dlclose(libX11);
    }

    template <typename Function>
    static bool resolve(void* library, const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(dlsym(library, name));
        return function != nullptr;
    }

    bool resolveAll()
    {
        // Stops at the first missing symbol; the two XTest entries come from libXtst, the rest
        // from libX11.
        return resolve(libX11, "XOpenDisplay", openDisplay) && resolve(libX11, "XCloseDisplay", closeDisplay)
               && resolve(libX11, "XInternAtom", internAtom) && resolve(libX11, "XGetInputFocus", getInputFocus)
               && resolve(libX11, "XQueryTree", queryTree)
               && resolve(libX11, "XGetWindowProperty", getWindowProperty) && resolve(libX11, "XFree", freeData)
               && resolve(libX11, "XKeysymToKeycode", keysymToKeycode)
               && resolve(libX11, "XGrabServer", grabServer) && resolve(libX11, "XUngrabServer", ungrabServer)
               && resolve(libX11, "XSync", sync) && resolve(libXtst, "XTestQueryExtension", queryXTest)
               && resolve(libXtst, "XTestFakeKeyEvent", fakeKeyEvent);
    }

    bool ownedByThisProcess(Window window) const
    {
        // Asks for one 32-bit CARDINAL item at offset 0 without deleting it; any other type,
        // format or count, or a failed call, means not ours, and returned data is freed either
        // way.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const bool found = getWindowProperty(display, window, wmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                                             &count, &remaining, &data) == Success
                           && type == XA_CARDINAL && format == 32 && count == 1 && data != nullptr;
        // Format 32 properties come back as longs.
        const bool ours = found && *reinterpret_cast<const unsigned long*>(data) == static_cast<unsigned long>(getpid());
        if (data != nullptr)
            freeData(data);
        return ours;
    }

    // Call with the server grabbed: no other client can move the focus or destroy the windows meanwhile.
    bool focusIsInThisProcess() const
    {
        // Starts at the focus window; None or PointerRoot ends the walk. Each step checks the
        // window, then climbs to its parent; a failed query, a parent that is the root, or 64
        // levels returns false. Example: focus on an inner widget climbs to our top-level, whose
        // pid matches.
        Window window = None;
        int revertTo = 0;
        getInputFocus(display, &window, &revertTo);
        for (int depth = 0; depth < maxWindowDepth && window != None && window != PointerRoot; ++depth)
        {
            if (ownedByThisProcess(window))
                return true;
            Window root = None, parent = None;
            Window* children = nullptr;
            unsigned int childCount = 0;
            if (queryTree(display, window, &root, &parent, &children, &childCount) == 0)
                return false;
            if (children != nullptr)
                freeData(children);
            if (parent == root)
                return false;
            window = parent;
        }
        return false;
    }
};

// An empty name makes open() pass null to XOpenDisplay, which then uses the DISPLAY environment
// variable.
X11KeySender::X11KeySender(std::string name) : displayName(std::move(name)) {}

X11KeySender::~X11KeySender()
{
    releaseHeldKeys();
}

bool X11KeySender::open()
{
    // One attempt per sender: after a failure every later delivery returns unavailable without
    // retrying or logging again.
    if (triedToOpen)
        return x != nullptr;
    triedToOpen = true;

    // A local unique_ptr unloads what was loaded on each early return; x is set only when every
    // check passed.
    auto connection = std::make_unique<Connection>();
    connection->libX11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    connection->libXtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (connection->libX11 == nullptr || connection->libXtst == nullptr || !connection->resolveAll())
    {
        korDebug::output("Keystrokes to the host are off: libX11.so.6 or libXtst.so.6 could not be loaded");
        return false;
    }

    connection->display = connection->openDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (connection->display == nullptr)
    {
        korDebug::output("Keystrokes to the host are off: no X display");
        return false;
    }

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!connection->queryXTest(connection->display, &eventBase, &errorBase, &major, &minor))
    {
        korDebug::output("Keystrokes to the host are off: the X server has no XTest extension");
        return false;
    }

    // False makes the server create the atom if missing, so the pid lookup has an atom even before
    // any window sets it.
    connection->wmPid = connection->internAtom(connection->display, "_NET_WM_PID", False);
    x = std::move(connection);
    return true;
}

X11KeySender::Delivery X11KeySender::deliver(unsigned long keysym, bool down, bool onlyIfFocused)
{
    if (!open())
        return Delivery::unavailable;

    // Keycode 0 means no key of the server's current keyboard map carries this keysym.
    const KeyCode keyCode = x->keysymToKeycode(x->display, keysym);
    if (keyCode == 0)
        return Delivery::unavailable;

    // The grab stops other clients moving the focus between the check and the event; releases skip
    // the check but still take the grab.
    x->grabServer(x->display);
    const bool allowed = !onlyIfFocused || x->focusIsInThisProcess();
    if (allowed)
        x->fakeKeyEvent(x->display, keyCode, down ? True : False, CurrentTime);
    x->ungrabServer(x->display);
    // XSync waits until the server has handled the event and the ungrab before deliver returns.
    x->sync(x->display, False);
    return allowed ? Delivery::sent : Delivery::notFocused;
}

KeySender& platformKeySender()
{
    // A function-local static: built once on the first call even when calls race, and destroyed at
    // exit, when its destructor releases held keys.
    static X11KeySender sender;
    return sender;
}
} // namespace korKeys
