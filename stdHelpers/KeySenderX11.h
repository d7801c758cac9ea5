// Keystrokes to the host on X11.
//
// A key event posted to the whole desktop would let anyone who reaches the
// console port type into whatever application has the keyboard. So keys go
// only to this process's own windows: a key-down is faked (XTest) only while
// the window holding the input focus, or one of its ancestors, carries this
// process's id in _NET_WM_PID, and the check and the event are made under one
// server grab so the focus cannot move in between. A faked key looks to the
// host exactly like a real one (toolkits that ignore XSendEvent's synthetic
// events still see it), reaches only the focused window, and is delivered
// once. Keys pressed that way are always released again, wherever the focus
// has gone since, so no key is left down in the X server.
//
// libX11 and libXtst are loaded at run time: the plug-in needs neither until
// the console first sends a key, and without an X display (or without XTest)
// keys are dropped and the debug output says so once.
#pragma once

#include "KeySender.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korKeys
{
// X keysym for a macOS virtual key code, 0 for a key without a counterpart here.
// Command maps to Control, the key Linux applications use for shortcuts;
// Caps Lock and Fn are left out (their state would outlive the keystroke).
unsigned long macKeyCodeToKeysym(int macKeyCode) noexcept;

// The delivery rules, apart from X itself.
class FocusGatedKeySender : public KeySender
{
public:
    void postKey(int macKeyCode, bool down) final;

protected:
    enum class Delivery
    {
        sent,
        notFocused,  // no window of this process has the keyboard: nothing was sent
        unavailable, // no display, no XTest or no key for the keysym: nothing was sent
    };

    // Sends one key event; with onlyIfFocused only while this process has the keyboard.
    // Called under this class's lock, so one call at a time.
    virtual Delivery deliver(unsigned long keysym, bool down, bool onlyIfFocused) = 0;

    // Releases every key still down; derived destructors call it while they can still deliver.
    void releaseHeldKeys();

private:
    std::mutex lock; // postKey comes from every instance's console cycle thread
    std::vector<unsigned long> held;
    bool toldUnknownKey = false;
    bool toldNotFocused = false;
};

class X11KeySender : public FocusGatedKeySender
{
public:
    // displayName empty: the DISPLAY environment variable. Opens nothing until the first key.
    explicit X11KeySender(std::string displayName = {});
    ~X11KeySender() override;

    X11KeySender(const X11KeySender&) = delete;
    X11KeySender& operator=(const X11KeySender&) = delete;

protected:
    Delivery deliver(unsigned long keysym, bool down, bool onlyIfFocused) override;

private:
    struct Connection;
    bool open();

    std::string displayName;
    std::unique_ptr<Connection> x;
    bool triedToOpen = false;
};
} // namespace korKeys
