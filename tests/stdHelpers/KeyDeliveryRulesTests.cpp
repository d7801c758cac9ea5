// The X11 sender's rules, with the X side replaced by a fake: keys go down only
// while this process has the keyboard; whatever went down comes up again.
#include "CSimKey.h"
#include "DebugOutput.h"
#include "KeySenderX11.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Delivered
{
    unsigned long keysym;
    bool down;
    bool onlyIfFocused;

    friend bool operator==(const Delivered& a, const Delivered& b)
    {
        return a.keysym == b.keysym && a.down == b.down && a.onlyIfFocused == b.onlyIfFocused;
    }
    friend std::ostream& operator<<(std::ostream& out, const Delivered& d)
    {
        return out << std::hex << d.keysym << std::dec << (d.down ? " down" : " up")
                   << (d.onlyIfFocused ? " if focused" : " anywhere");
    }
};

// The test double for the focus-gated sender. deliver decides the outcome from two flags instead
// of an X display, and records only what got through.
class FakeDisplay : public korKeys::FocusGatedKeySender
{
public:
    // releaseHeldKeys is called here rather than in the base destructor. There, deliver would no
    // longer reach this override, and sent would already be gone.
    ~FakeDisplay() override { releaseHeldKeys(); }

    bool focused = true;
    bool available = true;
    std::vector<Delivered> sent; // what reached a window

    using FocusGatedKeySender::releaseHeldKeys;

protected:
    Delivery deliver(unsigned long keysym, bool down, bool onlyIfFocused) override
    {
        // An unavailable display wins over focus. Only deliveries flagged onlyIfFocused are
        // refused for lack of focus.
        if (!available)
            return Delivery::unavailable;
        if (onlyIfFocused && !focused)
            return Delivery::notFocused;
        sent.push_back({ keysym, down, onlyIfFocused });
        return Delivery::sent;
    }
};

std::vector<std::string> logged;
// This is the debug sink. It collects each reported line, so tests can count how many reports a
// run produced.
void remember(const std::string& line) { logged.push_back(line); }

class KeyDeliveryRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logged.clear();
        korDebug::setSink(&remember);
    }
    // Removing the sink keeps later tests from writing into the logged vector.
    void TearDown() override { korDebug::setSink(nullptr); }

    FakeDisplay display;
    // keys holds a reference to display. It is declared after display, so it is built after
    // display and destroyed before it.
    CSimKey keys { display };
};

TEST_F(KeyDeliveryRules, KeysReachTheHostWhileItHasTheKeyboard)
{
    keys.sendSpaceBar(-1);
    // The press is sent gated on focus, and the release is sent without that condition.
    EXPECT_EQ(display.sent, (std::vector<Delivered> { { XK_space, true, true }, { XK_space, false, false } }));
}

TEST_F(KeyDeliveryRules, KeysAreDroppedWhileAnotherApplicationHasTheKeyboard)
{
    display.focused = false;
    keys.sendSpaceBar(-1);
    keys.sendNumKey(1, 1);
    keys.sendNumKey(1, 0);
    EXPECT_TRUE(display.sent.empty());
    // Three dropped keystrokes produce a single log line.
    EXPECT_EQ(logged.size(), 1u) << "the drop is reported once";
}

TEST_F(KeyDeliveryRules, AKeyPressedInTheHostIsReleasedAfterTheFocusHasMoved)
{
    keys.sendNumKey(2, 1);
    display.focused = false;
    keys.sendNumKey(2, 0);
    // The release was not gated, so it still reached the host after focus had moved, because the
    // key had gone down there.
    EXPECT_EQ(display.sent, (std::vector<Delivered> { { XK_KP_2, true, true }, { XK_KP_2, false, false } }));
}

TEST_F(KeyDeliveryRules, AReleaseWithoutAPressSendsNothing)
{
    // Keypad 3 was never pressed, so there is nothing to release and nothing is sent, not even
    // ungated.
    keys.sendNumKey(3, 0);
    EXPECT_TRUE(display.sent.empty());
}

TEST_F(KeyDeliveryRules, KeysStillDownAreReleasedWhenTheSenderGoes)
{
    keys.sendNumKey(1, 1);
    keys.sendNumKey(3, 1);
    keys.sendNumKey(3, 1); // a repeat, still one key down
    display.focused = false;
    display.releaseHeldKeys();
    // The repeated press is delivered again but held only once. The releases are ungated, one per
    // held key, in press order, even without focus.
    EXPECT_EQ(display.sent, (std::vector<Delivered> { { XK_KP_1, true, true },
                                                      { XK_KP_3, true, true },
                                                      { XK_KP_3, true, true },
                                                      { XK_KP_1, false, false },
                                                      { XK_KP_3, false, false } }));
}

TEST_F(KeyDeliveryRules, AKeyCodeWithoutAnXKeyIsDroppedAndReportedOnce)
{
    // Both codes map to keysym 0, and together they produce one log line.
    keys.sendKeypress(0x39, true); // Caps Lock: its state would outlive the keystroke
    keys.sendKeypress(0x7f, true);
    EXPECT_TRUE(display.sent.empty());
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(KeyDeliveryRules, NothingIsHeldWhenTheDisplayIsUnavailable)
{
    display.available = false;
    // A press refused as unavailable is not held, so the later release has nothing to send.
    keys.sendNumKey(1, 1);
    display.available = true;
    keys.sendNumKey(1, 0);
    EXPECT_TRUE(display.sent.empty());
}

TEST(MacKeyCodes, TheConsolesKeysMapToSpaceAndKeypadDigits)
{
    EXPECT_EQ(korKeys::macKeyCodeToKeysym(CSimKey::spaceBarKeyCode), static_cast<unsigned long>(XK_space));
    // The expected keysym is computed as XK_KP_0 + digit, which relies on the X keypad digit
    // keysyms being consecutive.
    for (int digit = 0; digit <= 9; ++digit)
        EXPECT_EQ(korKeys::macKeyCodeToKeysym(CSimKey::numericKeypadKeyCode(digit)),
                  static_cast<unsigned long>(XK_KP_0 + digit))
            << "keypad " << digit;
}

TEST(MacKeyCodes, OtherKeysFollowTheirMacPlaces)
{
    const struct
    {
        int mac;
        unsigned long x;
    } cases[] = { { 0x00, XK_a }, { 0x24, XK_Return }, { 0x35, XK_Escape }, { 0x37, XK_Control_L },
                  { 0x4c, XK_KP_Enter }, { 0x5a, XK_F20 }, { 0x7a, XK_F1 }, { 0x7e, XK_Up },
                  { 0x39, 0 }, { 0x3f, 0 }, { -1, 0 }, { 0x7f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(korKeys::macKeyCodeToKeysym(c.mac), c.x) << "mac key 0x" << std::hex << c.mac;
}
} // namespace
