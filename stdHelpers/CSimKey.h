// Keystrokes to the host application, made when the console's transport keys
// are pressed. Stateless: one is made on the stack for each command. Key codes
// are macOS virtual key codes; KeySender turns them into the platform's events.
#pragma once

#include "KeySender.h"

class CSimKey
{
public:
    static constexpr int spaceBarKeyCode = 0x31;

    CSimKey() noexcept;                                   // the platform's sender
    explicit CSimKey(korKeys::KeySender& sender) noexcept; // tests: a recording sender

    // One key down or up. Always returns 0: a key the platform cannot deliver is dropped quietly.
    int sendKeypress(int keyCode, bool down);

    // Numeric-keypad digit n (0..9; anything else does nothing). state: 1 = down only,
    // 0 = up only, any other value = down then up.
    void sendNumKey(int n, int state);

    // The space bar, with the same state rule.
    void sendSpaceBar(int state);

    // A console transport key of the given kind and value: kinds 0, 1 and 4 are keypad
    // 1, 2 and 3 following the value as state; stop (2) and play (3) press and release
    // the space bar, pressed only (value != 0) and only when it changes the host's state.
    void sendTransportKeys(int kind, int value, bool hostPlaying);

    // Key code of keypad digit n, or -1 outside 0..9.
    static int numericKeypadKeyCode(int n) noexcept;

private:
    void sendWithState(int keyCode, int state);

    korKeys::KeySender& sender;
};
