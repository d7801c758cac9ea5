// Keys the console holds down, kept so they can be let go. A key left down in the X
// server autorepeats into the host for the rest of the run (a stuck Ctrl or Shift
// changes every key of the desktop), so whoever pressed keys for a console releases
// them when that console goes away and when it goes away itself.
#pragma once

#include "KeySender.h"

#include <array>
#include <mutex>

namespace korKeys
{
// Passes keys on to a sender and remembers which are down. At most maxHeld keys are
// down at once; a further key-down is dropped (one debug line). Thread-safe.
class HeldKeys : public KeySender
{
public:
    static constexpr int maxHeld = 16;

    explicit HeldKeys(KeySender& sender) noexcept : target(&sender) {}

    // Keys already down are released on the old sender first.
    void setTarget(KeySender& sender);

    void postKey(int macKeyCode, bool down) override;

    // Key-up for every key still down, in the order they went down.
    void releaseAll();

private:
    void releaseAllLocked();

    std::mutex lock; // postKey from the console cycle, releaseAll from the message thread or a destructor
    KeySender* target;
    std::array<int, maxHeld> held {};
    int heldCount = 0;
    bool toldFull = false;
};
} // namespace korKeys
