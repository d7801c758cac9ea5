/*
 * Checks that CSimKey turns keypad digits, the space bar, raw key codes and console transport
 * commands into exact down and up sequences. The sequences are recorded by a RecordingKeySender
 * instead of reaching a real window. Most tests are tables of cases, and each case gets a fresh
 * recorder so that no posts carry over between rows. The expected output uses the shown key-code
 * constants.
 */
#include "CSimKey.h"
#include "RecordingKeySender.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int space = 0x31;
constexpr int keypad1 = 0x53;
constexpr int keypad2 = 0x54;
constexpr int keypad3 = 0x55;

// These build the expected PostedKey values so that the case tables read as key sequences.
PostedKey down(int code) { return { code, true }; }
PostedKey up(int code) { return { code, false }; }

struct KeyCase
{
    // The state selects the posting pattern: 1 posts down only, 0 posts up only, and any other
    // value posts down then up.
    int argument; // digit, or unused for the space bar
    int state;
    std::vector<PostedKey> expected;
};

TEST(CSimKeyNumKey, StateOneIsDownOnlyZeroUpOnlyAnythingElseDownThenUp)
{
    // Digits outside 0 to 9 have no key code, so they post nothing whatever the state.
    const KeyCase cases[] = {
        { 2, 1, { down(keypad2) } },
        { 2, 0, { up(keypad2) } },
        { 2, -1, { down(keypad2), up(keypad2) } },
        { 2, 7, { down(keypad2), up(keypad2) } },
        { 1, 1, { down(keypad1) } },
        { 3, 0, { up(keypad3) } },
        { 0, 1, { down(0x52) } },
        { 7, 1, { down(0x59) } },
        { 8, 1, { down(0x5b) } }, // keypad 8 and 9 do not follow on from 7
        { 9, 1, { down(0x5c) } },
        { 10, -1, {} },
        { -1, -1, {} },
    };
    for (const auto& c : cases)
    {
        // This is a new recorder per case, so posted holds only that call's keystrokes.
        RecordingKeySender keys;
        CSimKey(keys).sendNumKey(c.argument, c.state);
        EXPECT_EQ(keys.posted, c.expected) << "sendNumKey(" << c.argument << ", " << c.state << ")";
    }
}

// The space bar takes no argument. Only the state decides down, up, or a down-up tap.
TEST(CSimKeySpaceBar, FollowsTheSameStateRule)
{
    const KeyCase cases[] = {
        { 0, 1, { down(space) } },
        { 0, 0, { up(space) } },
        { 0, -1, { down(space), up(space) } },
        { 0, 2, { down(space), up(space) } },
    };
    for (const auto& c : cases)
    {
        RecordingKeySender keys;
        CSimKey(keys).sendSpaceBar(c.state);
        EXPECT_EQ(keys.posted, c.expected) << "sendSpaceBar(" << c.state << ")";
    }
}

// The code is posted unchecked, even when negative, and the return value is 0 in both calls.
TEST(CSimKeyKeypress, PostsTheKeyCodeAsGivenAndReturnsZero)
{
    RecordingKeySender keys;
    CSimKey simKey(keys);
    EXPECT_EQ(simKey.sendKeypress(0x24, true), 0);
    EXPECT_EQ(simKey.sendKeypress(-2, false), 0);
    EXPECT_EQ(keys.posted, (std::vector<PostedKey> { down(0x24), up(-2) }));
}

// Kinds 0, 1 and 4 pass value through as down or up on keypad 1, 2 or 3. Kinds 3 and 2 tap the
// space bar only when value is 1 and the host is in the opposite state, so the host is toggled
// only when it needs to be. Any other kind posts nothing.
TEST(CSimKeyTransport, ConsoleTransportKeysBecomeHostKeystrokes)
{
    const struct
    {
        int kind;
        int value;
        bool hostPlaying;
        std::vector<PostedKey> expected;
    } cases[] = {
        { 0, 1, false, { down(keypad1) } },
        { 0, 0, true, { up(keypad1) } },
        { 1, 1, true, { down(keypad2) } },
        { 4, 1, false, { down(keypad3) } },
        { 4, 0, false, { up(keypad3) } },
        { 3, 1, false, { down(space), up(space) } }, // play while stopped
        { 3, 1, true, {} },                          // play while already playing
        { 3, 0, false, {} },
        { 2, 1, true, { down(space), up(space) } },  // stop while playing
        { 2, 1, false, {} },                         // stop while already stopped
        { 2, 0, true, {} },
        { 5, 1, false, {} },
        { -1, 1, true, {} },
    };
    for (const auto& c : cases)
    {
        RecordingKeySender keys;
        CSimKey(keys).sendTransportKeys(c.kind, c.value, c.hostPlaying);
        EXPECT_EQ(keys.posted, c.expected)
            << "kind " << c.kind << " value " << c.value << (c.hostPlaying ? " playing" : " stopped");
    }
}

// numericKeypadKeyCode returns -1 for digits outside 0 to 9, and that is why sendNumKey posts
// nothing for them.
TEST(CSimKeyKeypad, KeyCodeIsMinusOneOutsideTheDigits)
{
    EXPECT_EQ(CSimKey::numericKeypadKeyCode(-1), -1);
    EXPECT_EQ(CSimKey::numericKeypadKeyCode(10), -1);
    EXPECT_EQ(CSimKey::numericKeypadKeyCode(3), keypad3);
}
} // namespace
