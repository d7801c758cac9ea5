/*
 * Forwards keys to a replaceable target and keeps, under one mutex, the codes now down in press
 * order in a fixed array, so setTarget and releaseAll can send their key-ups.
 */
#include "HeldKeys.h"

#include "DebugOutput.h"

#include <algorithm>
#include <utility>

namespace korKeys
{
void HeldKeys::setTarget(KeySender& sender)
{
    std::lock_guard<std::mutex> guard(lock);
    releaseAllLocked();
    target = &sender;
}

void HeldKeys::postKey(int macKeyCode, bool down)
{
    std::lock_guard<std::mutex> guard(lock);
    // A repeated key-down of a held code is forwarded but not stored twice; a key-up of an unknown
    // code is still forwarded.
    const auto end = held.begin() + heldCount;
    const auto found = std::find(held.begin(), end, macKeyCode);
    if (down && found == end)
    {
        if (heldCount == maxHeld)
        {
            if (!std::exchange(toldFull, true))
                korDebug::output("Keystroke dropped: more console keys down at once than are kept track of");
            return;
        }
        held[size_t(heldCount++)] = macKeyCode;
    }
    else if (!down && found != end)
    {
        // Shifting the tail left keeps the press order.
        std::move(found + 1, end, found);
        --heldCount;
    }
    target->postKey(macKeyCode, down);
}

void HeldKeys::releaseAll()
{
    std::lock_guard<std::mutex> guard(lock);
    releaseAllLocked();
}

void HeldKeys::releaseAllLocked()
{
    for (int i = 0; i < heldCount; ++i)
        target->postKey(held[size_t(i)], false);
    heldCount = 0;
}
} // namespace korKeys
