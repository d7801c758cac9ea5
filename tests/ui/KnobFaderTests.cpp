// Knob and fader behaviour: choice snapping, value texts, hit areas, Shift
// drags, and how the cached drawing is composed and when it is redrawn.
#include "DebugCapture.h"
#include "TextValues.h"
#include "WidgetTestSupport.h"
#include "ZCWidgets.h"
#include "ZemDefs.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace widgetTest;

namespace
{
// Float pi keeps the angle arithmetic in float, as dotAt takes it.
constexpr float pi = juce::MathConstants<float>::pi;

// Layers in distinct colours so the composed cache shows which were drawn.
struct Layers
{
    // The body square spans 20 to 35 in both axes, so the centre pixel (28, 28) is opaque blue.
    juce::Image body = imageWithRect(56, 56, { 20, 20, 16, 16 }, juce::Colours::blue);
    // The lime overlay covers (0, 0) to (2, 2), so (1, 1) shows whether the highlight was drawn.
    juce::Image overlay = imageWithRect(56, 56, { 0, 0, 3, 3 }, juce::Colours::lime);
    // The magenta dimmed face covers 26 to 29, the centre pixel included.
    juce::Image dimmed = imageWithRect(56, 56, { 26, 26, 4, 4 }, juce::Colours::magenta);
    // A dot at 12 o'clock, 24 pixels above the centre.
    juce::Image pointer = imageWithRect(56, 56, { 27, 3, 2, 2 }, juce::Colours::white);
};

// Takes the step size from the control's data, so snapping follows that control; the knob is made
// 56 by 56 to match the layers.
std::unique_ptr<KnobTern> makeKnob(Layers& layers, int param, bool withPointer = true)
{
    auto knob = std::make_unique<KnobTern>(0, param, "knob", layers.body, layers.overlay, layers.dimmed,
                                           withPointer ? layers.pointer : juce::Image(), juce::Image());
    knob->setRange(0.0, 1.0, zemDefs::getZemDataCtrl(param).getStepSize());
    knob->setSize(56, 56);
    return knob;
}

// Where the 12 o'clock dot lands after turning the knob to `angle`.
juce::Point<int> dotAt(float angle)
{
    // Turns the 12 o'clock point clockwise about (28, 28) at radius 24, with y growing downward:
    // 210 degrees gives (16, 49), 360 gives (28, 4) and 510 gives (40, 49).
    return { juce::roundToInt(28.0f + 24.0f * std::sin(angle)), juce::roundToInt(28.0f - 24.0f * std::cos(angle)) };
}

bool opaqueNear(const juce::Image& image, juce::Point<int> p)
{
    // Searches the 3 by 3 block around p for alpha above 128, so rounding and resampling of the
    // rotated dot do not fail the check.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.getPixelAt(p.x + dx, p.y + dy).getAlpha() > 128)
                return true;
    return false;
}
} // namespace

TEST(KnobSnap, AChoiceKnobSnapsToTheNearestChoiceAndSaysSo)
{
    Layers layers;
    auto knob = makeKnob(layers, LoFreqKest); // five choices
    const DebugCapture capture;
    struct Case
    {
        double in, out;
    };
    // With five choices the step is 0.25: 0.3 snaps to 0.25 (index 1), 0.375 sits halfway and goes
    // up to 0.5, 0.9 goes to 1.0 and 0.0 stays.
    for (const auto& c : { Case { 0.3, 0.25 }, Case { 0.375, 0.5 }, Case { 0.9, 1.0 }, Case { 0.0, 0.0 } })
        EXPECT_DOUBLE_EQ(knob->snapValue(c.in, juce::Slider::absoluteDrag), c.out) << c.in;
    // Each snap here writes one debug line, four in all; "Mode:1" is the enum value of
    // absoluteDrag.
    ASSERT_EQ(capture.output().size(), 4u);
    EXPECT_EQ(capture.output()[0], "snap in val 0.3 Mode:1 OUT:0.25 index:1");
}

TEST(KnobSnap, AContinuousKnobKeepsTheValue)
{
    Layers layers;
    auto knob = makeKnob(layers, LoLevelTn);
    const DebugCapture capture;
    // A continuous control returns the value unchanged and writes no line.
    EXPECT_DOUBLE_EQ(knob->snapValue(0.3141, juce::Slider::absoluteDrag), 0.3141);
    EXPECT_TRUE(capture.output().empty());
}

TEST(KnobText, TheValueTextIsTheControlsKnobString)
{
    Layers layers;
    // The enum values are cast to int so the initializer list has one type; they are cast back for
    // getKnobString.
    for (const int param : { int(LoLevelTn), int(CompRatio), int(LoFreqKest), int(ChFader) })
    {
        auto knob = makeKnob(layers, param);
        for (const double v : { 0.0, 0.5, 1.0 })
            EXPECT_EQ(knob->getTextFromValue(v).toStdString(),
                      TextValues::getKnobString(static_cast<ZemControls>(param), v));
    }
}

TEST(KnobHitArea, WithACustomRectangleOnlyPointsInsideItHit)
{
    Layers layers;
    auto knob = makeKnob(layers, LoLevelKest);
    knob->setSize(84, 84);
    // Without a custom rectangle the whole 84 by 84 bounds hit, the corner included.
    EXPECT_TRUE(knob->hitTest(2, 2));
    // The rectangle spans x 25 to 70 and y 21 to 60, so x 71 is just past its right edge; passing
    // false turns it off again.
    knob->setCustomHitTestRect({ 25, 21, 46, 40 }, true);
    EXPECT_FALSE(knob->hitTest(2, 2));
    EXPECT_TRUE(knob->hitTest(30, 30));
    EXPECT_FALSE(knob->hitTest(71, 30));
    knob->setCustomHitTestRect({ 25, 21, 46, 40 }, false);
    EXPECT_TRUE(knob->hitTest(2, 2));
}

TEST(KnobShiftDrag, ShiftSwapsCircularAndStraightDraggingForOneDrag)
{
    Layers layers;
    auto knob = makeKnob(layers, LoLevelTn);
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    struct Case
    {
        juce::Slider::SliderStyle screenStyle, duringShiftDrag;
    };
    // A Shift press swaps each screen style for the other, and the release restores it.
    for (const auto& c : { Case { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::Rotary },
                           Case { juce::Slider::Rotary, juce::Slider::RotaryHorizontalVerticalDrag } })
    {
        knob->setSliderStyle(c.screenStyle);
        knob->mouseDown(mouseEvent(*knob, shift));
        EXPECT_EQ(knob->getSliderStyle(), c.duringShiftDrag);
        knob->mouseUp(mouseEvent(*knob, shift));
        EXPECT_EQ(knob->getSliderStyle(), c.screenStyle);
    }
    // The loop leaves the style at Rotary; a press without Shift keeps it and still records the
    // modifiers.
    knob->mouseDown(mouseEvent(*knob, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ(knob->getSliderStyle(), juce::Slider::Rotary);
    EXPECT_TRUE(knob->getLastModifiers().isLeftButtonDown());
    knob->mouseUp(mouseEvent(*knob, {}));
}

TEST(FaderShiftDrag, ShiftMakesTheCapJumpToTheMouseForOneDrag)
{
    juce::Image cap = imageWithRect(48, 68, { 0, 0, 48, 68 }, juce::Colours::grey), none;
    Fader fader(0, ChFader, "fader", cap, none, none);
    fader.setSliderStyle(juce::Slider::LinearVertical);
    // Snapping off is the normal state that a Shift drag overrides for one drag.
    fader.setSliderSnapsToMousePosition(false);
    fader.setSize(84, 298);
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    fader.mouseDown(mouseEvent(fader, shift));
    EXPECT_TRUE(fader.getSliderSnapsToMousePosition());
    fader.mouseUp(mouseEvent(fader, shift));
    EXPECT_FALSE(fader.getSliderSnapsToMousePosition());
    // The fader height follows the cap image, 68 pixels.
    EXPECT_EQ(fader.getFaderHeight(), 68);
}

TEST(KnobDrawing, RedrawsOnlyWhenTheValueMovedOrARedrawIsPending)
{
    Layers layers;
    auto knob = makeKnob(layers, LoLevelTn);
    EXPECT_TRUE(knob->drawKnobToImage()); // first drawing is always pending
    EXPECT_FALSE(knob->drawKnobToImage());
    // A value change makes the next draw do work; a second call then finds nothing pending.
    knob->setValue(0.5, juce::dontSendNotification);
    EXPECT_TRUE(knob->drawKnobToImage());
    EXPECT_FALSE(knob->drawKnobToImage());
    // Only a change of the dimmed state schedules a redraw.
    knob->setDimmed(true);
    EXPECT_TRUE(knob->drawKnobToImage());
    knob->setDimmed(true); // no change, no redraw
    EXPECT_FALSE(knob->drawKnobToImage());
    // The cache has the component's size.
    EXPECT_EQ(knob->getCachedImage().getBounds(), knob->getLocalBounds());
}

TEST(KnobDrawing, DimmingHidesTheHighlightAndShowsTheNotInFocusFace)
{
    Layers layers;
    auto knob = makeKnob(layers, LoLevelTn);
    knob->drawKnobToImage();
    // Undimmed, the lime highlight is on top at (1, 1) and the centre is opaque but not the
    // magenta dimmed face.
    EXPECT_EQ(knob->getCachedImage().getPixelAt(1, 1), juce::Colours::lime);
    EXPECT_EQ(knob->getCachedImage().getPixelAt(28, 28).getAlpha(), 255);
    EXPECT_NE(knob->getCachedImage().getPixelAt(28, 28), juce::Colours::magenta);

    knob->setDimmed(true);
    knob->drawKnobToImage();
    // Dimmed, the overlay's pixels are transparent and the magenta face covers the centre.
    EXPECT_EQ(knob->getCachedImage().getPixelAt(1, 1).getAlpha(), 0);
    EXPECT_EQ(knob->getCachedImage().getPixelAt(28, 28), juce::Colours::magenta);

    // Undimming brings the highlight back on the next draw.
    knob->setDimmed(false);
    knob->drawKnobToImage();
    EXPECT_EQ(knob->getCachedImage().getPixelAt(1, 1), juce::Colours::lime);
}

TEST(KnobDrawing, ThePointerTurnsThroughThreeHundredDegreesFromSevenOClock)
{
    Layers layers;
    auto knob = makeKnob(layers, LoLevelTn);
    struct Case
    {
        double value;
        float degrees;
    };
    // The angle is 210 + 300 × value degrees: 0 gives 210 (seven o'clock), 0.5 gives 360 (twelve)
    // and 1 gives 510, that is 150 (five o'clock).
    for (const auto& c : { Case { 0.0, 210.0f }, Case { 0.5, 360.0f }, Case { 1.0, 510.0f } })
    {
        knob->setValue(c.value, juce::dontSendNotification);
        knob->drawKnobToImage();
        const auto dot = dotAt(c.degrees * pi / 180.0f);
        EXPECT_TRUE(opaqueNear(knob->getCachedImage(), dot)) << c.value << " at " << dot.toString();
    }
}

TEST(KnobDrawing, TheFaderKnobLawMovesZeroDecibelsToItsKnobPosition)
{
    Layers layers;
    auto knob = makeKnob(layers, ChFader);
    knob->setUseSFKnobLaw(true);
    // A step of 0 keeps the set value from being snapped.
    knob->setRange(0.0, 1.0, 0.0);
    // toSFKnobValue maps the value to the drawn knob position, and the dot is expected at that
    // position's angle.
    const float unityValue = 0.765f, unityPosition = TextValues::toSFKnobValue(0, unityValue);
    knob->setValue(unityValue, juce::dontSendNotification);
    knob->drawKnobToImage();
    const float angle = (210.0f + 300.0f * unityPosition) * pi / 180.0f;
    EXPECT_TRUE(opaqueNear(knob->getCachedImage(), dotAt(angle)));
    // The dot must not be at the raw value's angle, which shows the law is applied.
    EXPECT_FALSE(opaqueNear(knob->getCachedImage(), dotAt((210.0f + 300.0f * unityValue) * pi / 180.0f)));
}

TEST(KnobDrawing, WithAnOffsetShadowTheBodyStaysStillAndTheShadowTurnsAboutAShiftedCentre)
{
    // The body's dot sits in the corner, so it must stay at (1, 1) whatever the value.
    juce::Image body = imageWithRect(84, 84, { 0, 0, 4, 4 }, juce::Colours::blue);
    juce::Image none;
    // Shadow dot 20 pixels above its own centre (48, 47).
    juce::Image shadow = imageWithRect(84, 84, { 47, 26, 2, 2 }, juce::Colours::black);
    // The shadow goes in the last image slot.
    KnobTern knob(0, MasterRev1, "rev", body, none, none, none, shadow);
    knob.setRange(0.0, 1.0, 0.0);
    knob.setSize(84, 84);
    knob.setValue(0.5, juce::dontSendNotification); // 360 degrees: shadow in place
    knob.drawKnobToImage();
    EXPECT_EQ(knob.getCachedImage().getPixelAt(1, 1), juce::Colours::blue);
    EXPECT_GT(knob.getCachedImage().getPixelAt(48, 27).getAlpha(), 128);
    // 210 + 300 × 0.8 = 450 degrees, 90 past twelve: the dot 20 above (48, 47) ends up 20 to its
    // right, at (68, 47).
    knob.setValue(0.8, juce::dontSendNotification); // 450 degrees: a quarter turn
    knob.drawKnobToImage();
    EXPECT_EQ(knob.getCachedImage().getPixelAt(1, 1), juce::Colours::blue);
    EXPECT_GT(knob.getCachedImage().getPixelAt(68, 47).getAlpha(), 128);
}

TEST(FaderDrawing, TheCapMovesDownTheTrackAsTheValueFalls)
{
    juce::Image cap = imageWithRect(48, 68, { 0, 0, 48, 68 }, juce::Colours::grey), none;
    Fader fader(0, ChFader, "fader", cap, none, none);
    fader.setSliderStyle(juce::Slider::LinearVertical);
    fader.setRange(0.0, 1.0, 0.0);
    // The position on the parent must not shift the drawing; cap pixels are checked in local
    // coordinates.
    fader.setBounds(16, 59, 84, 298);
    struct Case
    {
        double value;
        int capTop;
    };
    // Travel is 298 − 68 = 230 pixels: value 1 puts the cap top at 0, 0.5 at 115 and 0 at 230; the
    // cap is centred across the track at (84 − 48) / 2 = 18.
    for (const auto& c : { Case { 1.0, 0 }, Case { 0.5, 115 }, Case { 0.0, 230 } })
    {
        fader.setValue(c.value, juce::dontSendNotification);
        fader.drawKnobToImage();
        const auto& image = fader.getCachedImage();
        EXPECT_EQ(image.getPixelAt(18, c.capTop), juce::Colours::grey) << c.value;
        // The opposite corner of the 48 by 68 cap.
        EXPECT_EQ(image.getPixelAt(18 + 47, c.capTop + 67), juce::Colours::grey) << c.value;
        // Column 17 lies just left of the cap.
        EXPECT_EQ(image.getPixelAt(17, c.capTop).getAlpha(), 0);
        if (c.capTop > 0)
        {
            EXPECT_EQ(image.getPixelAt(18, c.capTop - 1).getAlpha(), 0);
        }
    }
    // After the last draw nothing is pending.
    EXPECT_FALSE(fader.drawKnobToImage());
}

TEST(FaderDrawing, TheShadowBitmapIsLaidOverTheCapAtOneFifthOpacity)
{
    juce::Image cap = imageWithRect(48, 68, { 0, 0, 48, 68 }, juce::Colours::white);
    juce::Image shadow = imageWithRect(48, 68, { 0, 0, 48, 68 }, juce::Colours::black), none;
    Fader fader(0, ChFader, "fader", cap, shadow, none);
    fader.setRange(0.0, 1.0, 0.0);
    fader.setSize(84, 298);
    fader.setValue(1.0, juce::dontSendNotification);
    fader.drawKnobToImage();
    const auto pixel = fader.getCachedImage().getPixelAt(30, 30);
    // A white cap under black at one fifth opacity keeps 255 × 0.8 = 204 in red; the tolerance
    // allows for rounding.
    EXPECT_NEAR(pixel.getRed(), 204, 2);
}

TEST(ValuePopup, AForcedPopupShowsTheValueTextInsideTheScreenAndIsNotShownTwice)
{
    juce::Component screen;
    screen.setSize(300, 200);
    Layers layers;
    auto knob = makeKnob(layers, LoLevelTn);
    screen.addAndMakeVisible(*knob);
    knob->setTopLeftPosition(100, 100);
    // Shows on drag, not on hover, inside `screen`, hiding after 2000 ms.
    knob->setPopupDisplayEnabled(true, false, &screen, 2000);
    EXPECT_FALSE(knob->isValuePopupShowing());
    knob->forcePopupDisplay();
    EXPECT_TRUE(knob->isValuePopupShowing());
    const int children = screen.getNumChildComponents();
    // The knob plus one popup.
    EXPECT_EQ(children, 2);
    knob->forcePopupDisplay();
    // A second forced popup reuses the one already shown.
    EXPECT_EQ(screen.getNumChildComponents(), children);
    auto* popup = screen.getChildComponent(1);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    // The popup's centre lies outside the knob, so the bubble does not sit on it.
    EXPECT_FALSE(knob->getBounds().contains(popup->getBounds().getCentre())) << popup->getBounds().toString();
    EXPECT_FALSE(isTransparent(render(*popup)));
}

TEST(ValuePopup, AKnobOutsideAnyScreenHasNowhereToShowOne)
{
    Layers layers;
    auto knob = makeKnob(layers, LoLevelTn);
    // With no parent component there is nowhere to add a popup.
    knob->forcePopupDisplay();
    EXPECT_FALSE(knob->isValuePopupShowing());
}

TEST(ValuePopup, PressingAFaderShowsOneBubbleEvenWhenTheSliderShowsItsOwnForTheDrag)
{
    juce::Component screen;
    screen.setSize(200, 400);
    juce::Image cap = imageWithRect(48, 68, { 0, 0, 48, 68 }, juce::Colours::grey), none;
    Fader fader(0, ChFader, "fader", cap, none, none);
    fader.setSliderStyle(juce::Slider::LinearVertical);
    fader.setBounds(16, 59, 84, 298);
    screen.addAndMakeVisible(fader);
    fader.setPopupDisplayEnabled(true, false, &screen, 2000);
    const juce::ModifierKeys press(juce::ModifierKeys::leftButtonModifier);
    // The press lands at (40, 100) in fader coordinates, inside the track.
    fader.mouseDown(mouseEvent(fader, press, juce::Time::getCurrentTime(), { 40.0f, 100.0f }));
    int visibleBubbles = 0;
    // Every visible child other than the fader counts as a bubble; exactly one means the fader's
    // own bubble and the slider's drag bubble never show together.
    for (auto* child : screen.getChildren())
        if (child != &fader && child->isVisible())
            ++visibleBubbles;
    EXPECT_EQ(visibleBubbles, 1);
    EXPECT_TRUE(fader.isValuePopupShowing());
    fader.mouseUp(mouseEvent(fader, {}, juce::Time::getCurrentTime(), { 40.0f, 100.0f }));
}
