/*
 * Turns console transport events into key events sent through a KeySender held by reference, which
 * must outlive the object. sendTransportKeys picks a keypad digit or the space bar by kind. Both
 * paths go through sendWithState, which chooses down, up or both, and each key event ends in
 * sendKeypress, the only call to the sender.
 */
#include "CSimKey.h"

namespace
{
// macOS keypad digit codes; 8 and 9 do not follow 0..7 (0x5a is F20).
constexpr int keypadKeyCodes[10] = { 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5b, 0x5c };

// Console transport kinds.
constexpr int transportKeypad1 = 0;
constexpr int transportKeypad2 = 1;
constexpr int transportStop = 2;
constexpr int transportPlay = 3;
constexpr int transportRecord = 4;

// Any value other than 0 or 1 makes sendWithState send down, then up.
constexpr int pressAndRelease = -1;
} // namespace

CSimKey::CSimKey() noexcept : sender(korKeys::platformKeySender()) {}

CSimKey::CSimKey(korKeys::KeySender& keySender) noexcept : sender(keySender) {}

int CSimKey::sendKeypress(int keyCode, bool down)
{
    sender.postKey(keyCode, down);
    return 0;
}

int CSimKey::numericKeypadKeyCode(int n) noexcept
{
    // Example: n 3 gives keypadKeyCodes[3], while n 10 or -1 gives -1, which sendNumKey skips.
    return (n >= 0 && n <= 9) ? keypadKeyCodes[n] : -1;
}

void CSimKey::sendNumKey(int n, int state)
{
    const int keyCode = numericKeypadKeyCode(n);
    if (keyCode >= 0)
        sendWithState(keyCode, state);
}

void CSimKey::sendSpaceBar(int state)
{
    sendWithState(spaceBarKeyCode, state);
}

void CSimKey::sendWithState(int keyCode, int state)
{
    if (state != 0)
        sendKeypress(keyCode, true);
    if (state != 1)
        sendKeypress(keyCode, false);
}

void CSimKey::sendTransportKeys(int kind, int value, bool hostPlaying)
{
    switch (kind)
    {
        case transportKeypad1: sendNumKey(1, value); break;
        case transportKeypad2: sendNumKey(2, value); break;
        case transportRecord: sendNumKey(3, value); break;
        case transportStop:
            // Here a zero value sends nothing, unlike the keypad kinds, which send key-up for it.
            if (hostPlaying && value != 0)
                sendSpaceBar(pressAndRelease);
            break;
        case transportPlay:
            if (!hostPlaying && value != 0)
                sendSpaceBar(pressAndRelease);
            break;
        default: break;
    }
}
