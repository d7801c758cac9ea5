// The shared key and wheel rules, and how knobs and faders apply them.
#include "WidgetTestSupport.h"
#include "ZCWidgets.h"
#include "ZemDefs.h"

#include <gtest/gtest.h>

using namespace widgetTest;

namespace
{
// Values on the 1/255 grid of a continuous control, so no snapping muddies the expectations.
constexpr double mid = 128.0 / 255.0;
// nearTop sits five intervals below 1.0, so the 0.5 increment case in IncrementValue has to clamp
// at the top of the range instead of landing on another grid point.
constexpr double nearTop = 250.0 / 255.0;

// Modifier sets shared by the key and wheel tables; shiftCommand checks which modifier wins when
// Shift and Command are held together.
const juce::ModifierKeys noMods;
const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
const juce::ModifierKeys shiftCommand(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier);

// One row of the key table: the key, its modifiers, the fine flag handed to processKnobKeys, and
// the expected move in steps, which the test multiplies by the 0.01 step size.
struct KeyCase
{
    int keyCode;
    juce::ModifierKeys mods;
    bool fine;
    float expectedSteps;
};

// A knob whose keys count as held, as they are when a user presses them.
class PressedKeyKnob : public KnobTern
{
public:
    // The interval comes from the control's table step, so the knob snaps the way the real control
    // does; the tests rely on LoLevelTn giving a 1/255 grid and LoFreqKest a 0.25 grid.
    PressedKeyKnob(int control, juce::Image& image)
        : KnobTern(0, control, "knob", image, image, {}, {}, {})
    {
        const float step = zemDefs::getZemDataCtrl(control).getStepSize();
        setRange(0.0, 1.0, step);
        setSize(56, 56);
    }
    // Returned by isKeyDown for every key; set it to false to model a key that was already
    // released when keyPressed arrives.
    bool keyDown = true;
    // Counted by the drag hooks so a test can check that each increment is wrapped in exactly one
    // start/stop pair.
    int dragStarts = 0;
    int dragEnds = 0;

protected:
    bool isKeyDown(const juce::KeyPress&) const override { return keyDown; }
    void startedDragging() override { ++dragStarts; }
    void stoppedDragging() override { ++dragEnds; }
};
} // namespace

// Expected table: plain arrows move 2 steps, Shift 8 and Command 1; page keys swap the first two,
// so plain is 8 and Shift 2. Shift+Command behaves like Shift. In fine mode every key moves a
// single step in its own direction, whatever the modifiers.
TEST(KnobKeys, EveryArrowAndPageKeyMovesByItsTableStepWithEachModifier)
{
    const int up = juce::KeyPress::upKey, down = juce::KeyPress::downKey, left = juce::KeyPress::leftKey,
              right = juce::KeyPress::rightKey, pageUp = juce::KeyPress::pageUpKey,
              pageDown = juce::KeyPress::pageDownKey;
    const KeyCase cases[] = {
        { up, noMods, false, 2 },        { right, noMods, false, 2 },       { down, noMods, false, -2 },
        { left, noMods, false, -2 },     { up, shift, false, 8 },           { right, shift, false, 8 },
        { down, shift, false, -8 },      { left, shift, false, -8 },        { up, command, false, 1 },
        { left, command, false, -1 },    { pageUp, noMods, false, 8 },      { pageDown, noMods, false, -8 },
        { pageUp, shift, false, 2 },     { pageDown, shift, false, -2 },    { pageUp, command, false, 1 },
        { pageDown, command, false, -1 }, { up, shiftCommand, false, 8 },   { pageUp, shiftCommand, false, 2 },
        { up, noMods, true, 1 },         { down, shift, true, -1 },         { pageUp, noMods, true, 1 },
        { pageDown, command, true, -1 },  { right, shiftCommand, true, 1 },
    };
    for (const auto& c : cases)
    {
        // Preset to a value no row expects, so a call that returns true without writing the delta
        // fails the next check.
        float delta = 123.0f;
        const juce::KeyPress key(c.keyCode, c.mods, 0);
        EXPECT_TRUE(processKnobKeys(key, 0.01f, delta, c.fine)) << key.getTextDescription();
        EXPECT_FLOAT_EQ(delta, c.expectedSteps * 0.01f) << key.getTextDescription() << " fine " << c.fine;
    }
}

// Shift is held so that the test shows a modifier alone does not make letters, Home, Return or
// Space count as handled.
TEST(KnobKeys, OtherKeysAreNotHandledAndLeaveTheDeltaAlone)
{
    for (const int code : { int('a'), int(juce::KeyPress::homeKey), int(juce::KeyPress::returnKey), int(' ') })
    {
        float delta = 123.0f;
        EXPECT_FALSE(processKnobKeys(juce::KeyPress(code, shift, 0), 0.01f, delta, false));
        EXPECT_EQ(delta, 123.0f);
    }
}

TEST(WheelRule, VerticalTurnsMoveNegatedToTheHorizontalAxisAndAreScaledByModifier)
{
    struct Case
    {
        float dx, dy;
        juce::ModifierKeys mods;
        float expectedX, expectedY;
    };
    const Case cases[] = {
        { 0.0f, 0.5f, noMods, -0.5f, 0.0f },      // vertical moved to horizontal, which the slider negates
        { 0.0f, -0.5f, shift, 2.0f, 0.0f },       // x4 with Shift
        { 0.0f, 0.5f, command, -0.01f, 0.0f },    // 2 % with Command
        { 0.0f, 0.5f, shiftCommand, -2.0f, 0.0f }, // Shift wins
        { 0.25f, 0.5f, noMods, 0.25f, 0.5f },    // not purely vertical: axes kept
        { 0.25f, 0.0f, command, 0.005f, 0.0f },
        { 0.0f, 0.0f, shift, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // The wheel details carry no modifiers, so the process-wide modifiers set here are what
        // mouseWheelAction reports back in captured.
        const ScopedModifiers held(c.mods);
        auto details = wheel(c.dx, c.dy);
        juce::ModifierKeys captured;
        mouseWheelAction(details, captured);
        EXPECT_FLOAT_EQ(details.deltaX, c.expectedX);
        EXPECT_FLOAT_EQ(details.deltaY, c.expectedY);
        EXPECT_EQ(captured, c.mods);
    }
}

// From mid, a 0.2 turn should add 0.2 × 0.15 = 0.03, about 7.65 intervals, so the tolerance is
// half an interval to allow for snapping to the 1/255 grid.
TEST(WheelRule, AVerticalTurnMovesAContinuousKnobByDeltaTimesFactorTimesPointFifteenUpForUp)
{
    juce::Image image = blankImage(56, 56);
    PressedKeyKnob knob(LoLevelTn, image);
    knob.setValue(mid, juce::dontSendNotification);
    {
        const ScopedModifiers held(noMods);
        knob.mouseWheelMove(mouseEvent(knob, noMods, juce::Time(1000)), wheel(0.0f, 0.2f));
    }
    EXPECT_NEAR(knob.getValue(), mid + 0.2 * 0.15, 0.5 / 255.0);
    {
        // With Command the move is 2 % of that, so the knob moves by its minimum: one interval.
        const ScopedModifiers held(command);
        const double before = knob.getValue();
        knob.mouseWheelMove(mouseEvent(knob, command, juce::Time(2000)), wheel(0.0f, 0.2f));
        EXPECT_NEAR(knob.getValue(), before + 1.0 / 255.0, 1e-9);
    }
}

// With Shift held and a 0.1 turn, the knob still moves exactly one 0.25 choice, from 0.5 to 0.75,
// instead of a scaled amount.
TEST(WheelRule, AChoiceKnobSkipsTheTransformAndStepsOneChoiceForAnyTurn)
{
    juce::Image image = blankImage(84, 84);
    PressedKeyKnob knob(LoFreqKest, image); // five choices: step 0.25
    knob.setValue(0.5, juce::dontSendNotification);
    const ScopedModifiers held(shift);
    knob.mouseWheelMove(mouseEvent(knob, shift, juce::Time(1000)), wheel(0.0f, 0.1f));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.75);
}

// With Shift, 0.1 × 4 × 0.15 = 0.06, about 15.3 intervals above mid; a fader gets the scaling a
// choice knob skips.
TEST(WheelRule, AFaderAlwaysTakesTheTransform)
{
    juce::Image cap = imageWithRect(48, 68, { 0, 0, 48, 68 }, juce::Colours::grey), none;
    Fader fader(0, ChFader, "fader", cap, none, none);
    fader.setSliderStyle(juce::Slider::LinearVertical);
    fader.setRange(0.0, 1.0, 1.0 / 255.0);
    fader.setSize(84, 298);
    fader.setValue(mid, juce::dontSendNotification);
    const ScopedModifiers held(shift);
    fader.mouseWheelMove(mouseEvent(fader, shift, juce::Time(1000)), wheel(0.0f, 0.1f));
    EXPECT_NEAR(fader.getValue(), mid + 0.1 * 4.0 * 0.15, 0.5 / 255.0);
}

// On the 1/255 grid, eight steps are 8/255. The choice knob moves one choice, 0.25 to 0.5, not
// eight.
TEST(KnobKeysOnAKnob, ShiftUpMovesAContinuousKnobEightStepsAndAChoiceKnobOneChoice)
{
    juce::Image image = blankImage(56, 56);
    PressedKeyKnob continuous(LoLevelTn, image);
    continuous.setValue(mid, juce::dontSendNotification);
    EXPECT_TRUE(continuous.keyPressed(juce::KeyPress(juce::KeyPress::upKey, shift, 0), &continuous));
    EXPECT_NEAR(continuous.getValue(), mid + 8.0 / 255.0, 1e-6);

    PressedKeyKnob choice(LoFreqKest, image);
    choice.setValue(0.25, juce::dontSendNotification);
    EXPECT_TRUE(choice.keyPressed(juce::KeyPress(juce::KeyPress::upKey, shift, 0), &choice));
    EXPECT_DOUBLE_EQ(choice.getValue(), 0.5);
}

// keyPressed returns true for an arrow key even when isKeyDown reports it released, but the value
// stays put; an unrelated key is still refused.
TEST(KnobKeysOnAKnob, AKeyThatIsNotHeldIsClaimedButMovesNothing)
{
    juce::Image image = blankImage(56, 56);
    PressedKeyKnob knob(LoLevelTn, image);
    knob.keyDown = false;
    knob.setValue(mid, juce::dontSendNotification);
    EXPECT_TRUE(knob.keyPressed(juce::KeyPress(juce::KeyPress::upKey), &knob));
    EXPECT_NEAR(knob.getValue(), mid, 1e-6);
    EXPECT_FALSE(knob.keyPressed(juce::KeyPress('x'), &knob));
}

// Each call must open and close exactly one drag, even when the value cannot move because it is
// already at the end of the range.
TEST(IncrementValue, MovesByTheDeltaOfTheRangeAtLeastOneIntervalWrappedInOneDrag)
{
    juce::Image image = blankImage(56, 56);
    PressedKeyKnob knob(LoLevelTn, image);
    struct Case
    {
        double from;
        float delta;
        double expected;
    };
    const Case cases[] = {
        { mid, 0.1f, mid + 0.1 },                 // ordinary move, snapped to the interval
        { mid, 0.0001f, mid + 1.0 / 255.0 },      // tiny move: one interval
        { mid, -0.0001f, mid - 1.0 / 255.0 },
        { nearTop, 0.5f, 1.0 },                   // clamped at the end
        { 0.0, -0.2f, 0.0 },                      // already at the end: no step
    };
    for (const auto& c : cases)
    {
        knob.setValue(c.from, juce::dontSendNotification);
        const int starts = knob.dragStarts;
        knob.incrementValue(c.delta);
        EXPECT_NEAR(knob.getValue(), c.expected, 0.5 / 255.0) << c.from << " + " << c.delta;
        EXPECT_EQ(knob.dragStarts, starts + 1);
        EXPECT_EQ(knob.dragEnds, knob.dragStarts);
    }
}

// The counter starts at zero on a new knob, so any drag start would show that incrementValue acted
// while disabled or in two-value style.
TEST(IncrementValue, DoesNothingWhenDisabledOrTwoValued)
{
    juce::Image image = blankImage(56, 56);
    PressedKeyKnob knob(LoLevelTn, image);
    knob.setValue(mid, juce::dontSendNotification);
    knob.setEnabled(false);
    knob.incrementValue(0.2f);
    EXPECT_NEAR(knob.getValue(), mid, 1e-6);
    EXPECT_EQ(knob.dragStarts, 0);

    knob.setEnabled(true);
    knob.setSliderStyle(juce::Slider::TwoValueHorizontal);
    knob.incrementValue(0.2f);
    EXPECT_EQ(knob.dragStarts, 0);
}
