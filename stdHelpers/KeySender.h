// Where CSimKey's keyboard events go. The console names keys by macOS virtual
// key codes (0x31 space bar, 0x52.. numeric keypad); each platform turns them
// into its own key events, or drops them where it cannot deliver them safely.
#pragma once

namespace korKeys
{
class KeySender
{
public:
    virtual ~KeySender() = default;

    // One key going down or up. Never blocks for long and never throws.
    virtual void postKey(int macKeyCode, bool down) = 0;
};

// Drops every key; says so once in the debug output.
class NullKeySender : public KeySender
{
public:
    void postKey(int macKeyCode, bool down) override;
};

// The process-wide sender for this platform: X11 on Linux, otherwise the null one.
// Created on first use; safe to call from any thread.
KeySender& platformKeySender();
} // namespace korKeys
