/*
 * Console widgets: rotary knobs and faders built on ConsoleSlider, lit buttons, a seven-segment
 * channel digit, a bitmap-font text display and an LED meter. ConsoleSlider adds keyboard
 * stepping, wheel moves of at least one step grouped into a single drag by a timer, a double-click
 * or Alt-click return to the default, and its own value pop-up for keys, the wheel and console
 * moves. Knobs and faders render themselves into a cached image through renderCache, which
 * drawKnobToImage calls when the position has changed or needsRedraw is set; paint only copies
 * that cache. A slider's param indexes zemDefs::zemControlsData, and rows with choices make knobs
 * snap to a choice and step one interval at a time.
 */
#include "ZCWidgets.h"

#include "DebugOutput.h"
#include "TextValues.h"
#include "ZemDefs.h"
#include "ZemDefsDisplay.h"

#include <cmath>

namespace
{
bool isControl(int param)
{
    // A param outside 0 to getMaxControls() - 1 is not a console control; a ButtonLit built with
    // -1 marks itself local.
    return param >= 0 && param < getMaxControls();
}

bool isChoiceParam(int param)
{
    // Such controls snap in KnobTern::snapValue and take fine (one-interval) key steps.
    return isControl(param) && zemDefs::zemControlsData()[size_t(param)].hasChoices;
}

// Seven o'clock to five o'clock: a 300-degree sweep.
constexpr float knobArcStart = juce::MathConstants<float>::pi * 7.0f / 6.0f;
// The end passes 2π, so the sweep runs through twelve o'clock: 17π/6 wraps round to 5π/6, five
// o'clock, and end minus start is 10π/6, or 300 degrees.
constexpr float knobArcEnd = juce::MathConstants<float>::pi * 17.0f / 6.0f;
} // namespace

//==============================================================================
void mouseWheelAction(juce::MouseWheelDetails& wheel, juce::ModifierKeys& mods)
{
    // The modifiers held now replace whatever the caller passed in, so the scaling below follows
    // the keys that are down at this moment.
    mods = juce::ModifierKeys::getCurrentModifiers();
    // The slider turns a horizontal movement into -deltaX: negated here, a wheel turned
    // up (deltaY > 0) raises the value, as the choice controls (not moved) do.
    if (wheel.deltaX == 0.0f && wheel.deltaY != 0.0f)
    {
        wheel.deltaX = -wheel.deltaY;
        wheel.deltaY = 0.0f;
    }
    // Shift multiplies by 4 and wins over Command, which scales by 0.02 (a 0.1 notch becomes
    // 0.002); wheelNotch still moves at least one interval per notch.
    const float factor = mods.isShiftDown() ? 4.0f : mods.isCommandDown() ? 0.02f : 1.0f;
    wheel.deltaX *= factor;
    wheel.deltaY *= factor;
}

// Returns false, leaving delta untouched, for any key other than the arrows and Page Up or Down;
// otherwise delta is direction times steps times step.
bool processKnobKeys(const juce::KeyPress& key, float step, float& delta, bool fine)
{
    const int code = key.getKeyCode();
    float direction = 0.0f;
    bool pageKey = false;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        direction = 1.0f;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        direction = -1.0f;
    else if (code == juce::KeyPress::pageUpKey)
        direction = 1.0f, pageKey = true;
    else if (code == juce::KeyPress::pageDownKey)
        direction = -1.0f, pageKey = true;
    else
        return false;

    const auto mods = key.getModifiers();
    float steps;
    // Fine controls, or Command without Shift, move 1 step; Shift gives arrows 8 and page keys 2;
    // no modifier gives arrows 2 and page keys 8. E.g. step 0.01 with a plain down arrow gives
    // delta -0.02.
    if (fine || (!mods.isShiftDown() && mods.isCommandDown()))
        steps = 1.0f;
    else if (mods.isShiftDown())
        steps = pageKey ? 2.0f : 8.0f;
    else
        steps = pageKey ? 8.0f : 2.0f;
    delta = direction * steps * step;
    return true;
}

void drawFocusRing(juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour(zemDefs::colFocusRing);
    // Inset by 1.5 pixels so the 2-pixel stroke stays inside the area.
    g.drawRoundedRectangle(area.toFloat().reduced(1.5f), 5.0f, 2.0f);
}

juce::String ConsoleTooltipWindow::getTipFor(juce::Component& component)
{
    // No tip while any mouse button is held, so pressing or dragging a control does not raise one.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};
    if (auto* client = dynamic_cast<juce::TooltipClient*>(&component))
        if (!component.isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();
    return {};
}

//==============================================================================
// A burst of wheel notches as one drag: open from the first notch until the wheel
// has rested for wheelGesturePauseMs.
class ConsoleSlider::WheelGesture : private juce::Timer
{
public:
    // Building the ScopedDragNotification opens a drag for the slider's listeners; destroying it
    // with this object closes that drag.
    explicit WheelGesture(ConsoleSlider& slider) : owner(slider), drag(slider) {}
    ~WheelGesture() override { stopTimer(); }
    // Each notch restarts the countdown, so the gesture stays open for as long as notches keep
    // arriving.
    void restart() { startTimer(wheelGesturePauseMs); }

private:
    void timerCallback() override { owner.endWheelGesture(); } // deletes this timer: allowed in its callback

    ConsoleSlider& owner;
    juce::Slider::ScopedDragNotification drag;
};

//==============================================================================
// Value pop-up the widgets show for keys, the wheel and console moves (the
// slider's own pop-up only appears while the mouse drags it).
class ConsoleSlider::ValuePopup : public juce::BubbleComponent, private juce::Timer
{
public:
    // The font is taken once here, and the slider's look and feel is shared so the bubble is drawn
    // and placed as the slider's own pop-up would be.
    explicit ValuePopup(ConsoleSlider& slider)
        : owner(slider), font(slider.getLookAndFeel().getSliderPopupFont(slider))
    {
        setAlwaysOnTop(true);
        setAllowedPlacement(slider.getLookAndFeel().getSliderPopupPlacement(slider));
        setLookAndFeel(&slider.getLookAndFeel());
        setInterceptsMouseClicks(false, false);
    }

    ~ValuePopup() override { setLookAndFeel(nullptr); }

    void show(const juce::String& newText, int timeoutMs)
    {
        setText(newText);
        setVisible(true);
        // jmax(1, ...) keeps a zero or negative timeout from leaving the pop-up up with no timer
        // to hide it.
        startTimer(juce::jmax(1, timeoutMs));
    }

    void setText(const juce::String& newText)
    {
        text = newText;
        // Inside a parent, the slider's target rectangle is converted into the parent's
        // coordinates; without one, the bubble is placed against the slider component.
        if (auto* parent = getParentComponent())
            BubbleComponent::setPosition(parent->getLocalArea(&owner, owner.valuePopupTarget()));
        else
            BubbleComponent::setPosition(&owner);
        repaint();
    }

    void paintContent(juce::Graphics& g, int w, int h) override
    {
        g.setFont(font);
        g.setColour(owner.findColour(juce::TooltipWindow::textColourId, true));
        g.drawFittedText(text, juce::Rectangle<int>(w, h), juce::Justification::centred, 1);
    }

    void getContentSize(int& w, int& h) override
    {
        // Width is the text plus 18 pixels of margin; height is 1.6 times the font height, e.g.
        // about 22 for a 14-point font.
        w = font.getStringWidth(text) + 18;
        h = int(font.getHeight() * 1.6f);
    }

private:
    void timerCallback() override
    {
        // The timer keeps running, so the check comes back each period until the button is
        // released.
        if (owner.isMouseButtonDown())
            return; // stays for the whole drag
        stopTimer();
        setVisible(false);
    }

    ConsoleSlider& owner;
    juce::Font font;
    juce::String text;
};

// The slider owns its look and feel, sets it on itself and clears it in the destructor; the key
// listener on itself routes keys to keyPressed.
ConsoleSlider::ConsoleSlider(int knobIndex, int control, const juce::String& name,
                             std::unique_ptr<SliderLookandFeel> laf)
    : juce::Slider(name), lookAndFeel(std::move(laf)), index(knobIndex), param(control)
{
    setWantsKeyboardFocus(true);
    addKeyListener(this);
    setLookAndFeel(lookAndFeel.get());
}

ConsoleSlider::~ConsoleSlider()
{
    // The wheel gesture's drag end is sent while the slider is still whole, and the pop-up, which
    // uses the slider's look and feel, is destroyed before that look and feel is cleared.
    endWheelGesture();
    valuePopup.reset();
    removeKeyListener(this);
    setLookAndFeel(nullptr);
}

void ConsoleSlider::paint(juce::Graphics& g)
{
    // On a display scaled above 100 % the cache is drawn again from the twin images.
    const int wantedScale = g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f ? 2 : 1;
    // Only an existing cache is rebuilt; before the first render there is nothing to redraw.
    if (wantedScale != cacheScale && cachedImage.isValid())
    {
        cacheScale = wantedScale;
        renderCache();
    }
    // The cache is drawn down to the component's size, e.g. a 100 by 80 cache at scale 2 into a 50
    // by 40 slider.
    if (cachedImage.isValid())
        g.drawImage(cachedImage, 0, 0, getWidth(), getHeight(), 0, 0, cachedImage.getWidth(),
                    cachedImage.getHeight());
    if (hasKeyboardFocus(false))
        drawFocusRing(g, useCustomHitRect ? customHitRect.getIntersection(getLocalBounds()) : getLocalBounds());
}

double ConsoleSlider::getValueForHost()
{
    // While returningToDefault is set, listeners read the return value itself rather than a
    // proportion of the snapped value.
    return returningToDefault ? getDoubleClickReturnValue() : valueToProportionOfLength(getValue());
}

void ConsoleSlider::endWheelGesture()
{
    // Moved out first: the drag's end reaches the listeners while the gesture reads as closed.
    auto ending = std::move(wheelGesture);
    ending.reset();
}

juce::String ConsoleSlider::getTooltip()
{
    if (isValuePopupShowing() || isMouseButtonDown() || isWheelGestureOpen())
        return {};
    return juce::Slider::getTooltip();
}

void ConsoleSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!isEnabled() || !isDoubleClickReturnEnabled())
        return;
    endWheelGesture();
    const double target = getDoubleClickReturnValue();
    ScopedDragNotification drag(*this);
    // Listeners hear of the return even when the slider already sits on the step nearest
    // the default, and read the exact default through getValueForHost.
    const juce::ScopedValueSetter<bool> exact(returningToDefault, true);
    // Parking at the far end without notifying makes the second setValue a real change, so it
    // always notifies: a target of 0.5 with minimum 0 parks at 0; a target at the minimum parks at
    // the maximum.
    setValue(target > getMinimum() ? getMinimum() : getMaximum(), juce::dontSendNotification);
    setValue(target, juce::sendNotificationSync);
}

void ConsoleSlider::sliderMouseDown(const juce::MouseEvent& e)
{
    // An open wheel gesture is closed so its drag ends before the mouse's drag begins.
    endWheelGesture();
    // Alt-click is a double-click's return to the default.
    if (isDoubleClickReturnEnabled() && e.mods.isAltDown() && !e.mods.isPopupMenu())
    {
        mouseDoubleClick(e);
        return;
    }
    juce::Slider::mouseDown(e);
}

void ConsoleSlider::wheelNotch(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Nothing to do for a disabled, wheel-less or two-value slider, or one whose range is empty.
    if (!isEnabled() || !isScrollWheelEnabled() || isTwoValue() || getMaximum() <= getMinimum())
        return;
    // The same event can arrive twice; each moves at least one step, so only once.
    if (e.eventTime == lastWheelTime || e.mods.isAnyMouseButtonDown())
        return;
    lastWheelTime = e.eventTime;

    // The slider's own rule: 0.15 of the range per unit of wheel, at least one step.
    const float amount = (std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -wheel.deltaX : wheel.deltaY)
                         * (wheel.isReversed ? -1.0f : 1.0f);
    const double value = getValue();
    // E.g. a slider at proportion 0.5 and amount 0.1 moves to 0.515, clamped to 0 to 1.
    const double position = juce::jlimit(0.0, 1.0, valueToProportionOfLength(value) + double(amount) * 0.15);
    const double delta = proportionOfLengthToValue(position) - value;
    // Zero when the slider already sits at the end the wheel pushes toward.
    if (delta == 0.0)
        return;
    // The first notch opens the gesture and its drag; every later notch only restarts its timer.
    if (wheelGesture == nullptr)
        wheelGesture = std::make_unique<WheelGesture>(*this);
    wheelGesture->restart();
    // Moves by at least one interval: on a 0 to 100 linear slider with interval 1, amount 0.01
    // gives delta 0.15 but a move of 1, which snapValue may then move to a choice.
    setValue(snapValue(value + juce::jmax(getInterval(), std::abs(delta)) * (delta < 0.0 ? -1.0 : 1.0), notDragging),
             juce::sendNotificationSync);
}

juce::Image& ConsoleSlider::newCache()
{
    // Sized in physical pixels, width and height times cacheScale, never below 1; created cleared
    // to transparent.
    cachedImage = juce::Image(juce::Image::ARGB, juce::jmax(1, getWidth() * cacheScale),
                              juce::jmax(1, getHeight() * cacheScale), true);
    return cachedImage;
}

std::unique_ptr<juce::Graphics> ConsoleSlider::cacheGraphics()
{
    auto g = std::make_unique<juce::Graphics>(newCache());
    // The scale lets renderCache draw in component coordinates at either cache scale.
    g->addTransform(juce::AffineTransform::scale(float(cacheScale)));
    return g;
}

void ConsoleSlider::redrawIfResized()
{
    // A cache drawn at another size would be stretched: draw it again at the new size.
    if (cachedImage.isValid()
        && (cachedImage.getWidth() != getWidth() * cacheScale || cachedImage.getHeight() != getHeight() * cacheScale))
    {
        needsRedraw = true;
        // needsRedraw makes drawKnobToImage render even when the position has not changed.
        drawKnobToImage();
    }
}

bool ConsoleSlider::isKeyDown(const juce::KeyPress& key) const
{
    // True only while the key is physically held at this moment, not merely because an event for
    // it arrived.
    return juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode());
}

bool ConsoleSlider::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    float delta = 0.0f;
    // Choice controls always take one-interval steps.
    const bool handled = processKnobKeys(key, float(getInterval()), delta, isChoiceControl());
    if (handled && isKeyDown(key))
        incrementValue(delta);
    // Only for the keys that move it: Tab leaving a knob shows no value.
    if (handled)
        forcePopupDisplay();
    return handled;
}

void ConsoleSlider::incrementValue(float delta)
{
    if (!isEnabled() || isTwoValue() || getMaximum() <= getMinimum())
        return;

    const double value = getValue();
    const double target = proportionOfLengthToValue(juce::jlimit(0.0, 1.0, valueToProportionOfLength(value) + delta));
    // The move is at least one interval unless nothing moves; e.g. interval 1 on 0 to 100 with a
    // target 0.2 away steps by 1.
    const double step = target == value ? 0.0 : juce::jmax(std::abs(target - value), getInterval());
    // One drag for the listeners too: a screen turns it into one host change gesture.
    ScopedDragNotification drag(*this);
    // Stepping from the current value by step, in the direction of the target.
    setValue(target > value ? value + step : value - step, juce::sendNotificationSync);
}

juce::String ConsoleSlider::getTextFromValue(double value)
{
    if (!isControl(param))
    {
        // The debug check flags a bad param; release builds fall back to the slider's own text.
        KOR_DEBUG_ASSERT(isControl(param));
        return juce::Slider::getTextFromValue(value);
    }
    return juce::String(TextValues::getKnobString(static_cast<ZemControls>(param), value));
}

bool ConsoleSlider::hitTest(int x, int y)
{
    if (useCustomHitRect)
        return customHitRect.contains(x, y) && getLocalBounds().contains(x, y);
    return juce::Slider::hitTest(x, y);
}

void ConsoleSlider::setCustomHitTestRect(juce::Rectangle<int> rect, bool enable)
{
    customHitRect = rect;
    useCustomHitRect = enable;
}

void ConsoleSlider::setPopupDisplayEnabled(bool showOnDrag, bool showOnHover, juce::Component* parent,
                                           int hoverTimeoutMs)
{
    popupParent = parent;
    // Non-positive timeouts use 2000 ms for the sliders' own pop-up.
    popupTimeoutMs = hoverTimeoutMs > 0 ? hoverTimeoutMs : 2000;
    // With ownDragPopup set (as a Fader sets it) the slider's drag pop-up is switched off; hover
    // pop-ups still pass through.
    juce::Slider::setPopupDisplayEnabled(showOnDrag && !ownDragPopup, showOnHover, parent, hoverTimeoutMs);
}

juce::Component* ConsoleSlider::getValuePopupComponent() const
{
    // The slider's own pop-up comes first, then the visible forced one.
    if (auto* own = getCurrentPopupDisplay())
        return own;
    return valuePopup != nullptr && valuePopup->isVisible() ? valuePopup.get() : nullptr;
}

bool ConsoleSlider::isValuePopupShowing() const
{
    return getCurrentPopupDisplay() != nullptr || (valuePopup != nullptr && valuePopup->isVisible());
}

void ConsoleSlider::forcePopupDisplay()
{
    if (getCurrentPopupDisplay() != nullptr)
        return; // the slider's own drag pop-up is up

    // A pop-up already showing only gets new text and a restarted timeout.
    if (valuePopup != nullptr && valuePopup->isVisible())
    {
        valuePopup->show(getTextFromValue(getValue()), popupTimeoutMs);
        return;
    }

    // Inside the screen that asked for pop-ups, else the window the slider is in; a slider
    // that is not inside anything has nowhere to show one.
    juce::Component* host = popupParent.getComponent();
    // getTopLevelComponent returns the slider itself when it has no parent, which leaves no host.
    if (host == nullptr && getTopLevelComponent() != this)
        host = getTopLevelComponent();
    if (host == nullptr)
        return;

    if (valuePopup == nullptr)
        valuePopup = std::make_unique<ValuePopup>(*this);
    // Moved to the new host when the host has changed since the last show.
    if (valuePopup->getParentComponent() != host)
        host->addChildComponent(*valuePopup);
    valuePopup->show(getTextFromValue(getValue()), popupTimeoutMs);
}

void ConsoleSlider::hideForcedPopup()
{
    if (valuePopup != nullptr)
        valuePopup->setVisible(false);
}

void ConsoleSlider::valueChanged()
{
    // Keeps a showing pop-up's text current, which also restarts its timeout.
    if (valuePopup != nullptr && valuePopup->isVisible())
        valuePopup->show(getTextFromValue(getValue()), popupTimeoutMs);
}

//==============================================================================
KnobTern::KnobTern(int knobIndex, int control, const juce::String& name, juce::Image& bodyImage,
                   juce::Image& overlayImage, juce::Image dimmedFace, juce::Image pointerImage, juce::Image shadowImage)
    : ConsoleSlider(knobIndex, control, name, std::make_unique<SliderLookandFeel>()),
      body(bodyImage),
      overlay(overlayImage),
      pointer(std::move(pointerImage)),
      offsetShadow(std::move(shadowImage)),
      dimmedImage(std::move(dimmedFace))
{
    setBufferedToImage(true);
    setSliderStyle(Rotary);
    // stopAtEnd true: dragging past either end of the 300-degree arc does not wrap to the other
    // end.
    setRotaryParameters(knobArcStart, knobArcEnd, true);
}

KnobTern::~KnobTern() = default;

bool KnobTern::drawKnobToImage()
{
    const auto pos = float(valueToProportionOfLength(getValue()));
    // Skips rendering when the position is unchanged and nothing forced a redraw; the return tells
    // whether it drew.
    if (pos == lastPosition && !needsRedraw)
        return false;
    renderCache();
    repaint();
    return true;
}

void KnobTern::renderCache()
{
    needsRedraw = false;
    auto pos = float(valueToProportionOfLength(getValue()));
    // The raw position is stored, before any knob law, so drawKnobToImage compares like with like.
    lastPosition = pos;
    if (useSFKnobLaw)
        pos = TextValues::toSFKnobValue(index, pos);

    const auto rotary = getRotaryParameters();
    // E.g. pos 0.5 gives 7π/6 + 0.5 × 10π/6 = 2π, twelve o'clock.
    const float angle = rotary.startAngleRadians + pos * (rotary.endAngleRadians - rotary.startAngleRadians);

    auto context = cacheGraphics();
    auto& g = *context;
    // Rotation about the body image's centre in component coordinates, the cache graphics already
    // scaled.
    const auto turn = juce::AffineTransform::rotation(angle, float(body.getWidth()) / 2.0f,
                                                      float(body.getHeight()) / 2.0f);
    // With a shadow image the body stays still and only the shadow turns, about a centre shifted
    // by 6 and 5 pixels; without one the body itself turns.
    if (offsetShadow.isValid())
    {
        zemDefs::drawImageSharp(g, body);
        zemDefs::drawImageSharp(g, offsetShadow,
                                juce::AffineTransform::rotation(angle, float(body.getWidth()) / 2.0f + 6.0f,
                                                                float(body.getHeight()) / 2.0f + 5.0f));
    }
    else
    {
        zemDefs::drawImageSharp(g, body, turn);
    }
    // The overlay is left out when dimmed; the dimmed face is drawn last, over the pointer and
    // turned with it.
    if (!dimmed)
        zemDefs::drawImageSharp(g, overlay);
    zemDefs::drawImageSharp(g, pointer, turn);
    if (dimmed)
        zemDefs::drawImageSharp(g, dimmedImage, turn);
}

void KnobTern::resized()
{
    juce::Slider::resized();
    redrawIfResized();
}

void KnobTern::mouseDown(const juce::MouseEvent& e)
{
    modifiers = e.mods;
    // Saved so mouseUp restores the style that this drag may have swapped.
    savedStyle = getSliderStyle();
    // Shift swaps circular and straight dragging for this drag only.
    if (e.mods.isShiftDown() && !straightDragOnly)
    {
        if (savedStyle == Rotary)
            setSliderStyle(RotaryHorizontalVerticalDrag);
        else if (savedStyle == RotaryHorizontalVerticalDrag)
            setSliderStyle(Rotary);
    }
    // A circular drag follows the pointer once it moves, but a click alone (the first of a
    // double-click, say) leaves the value: the press is handed over at the centre, where
    // the slider's circular rule changes nothing.
    if (getSliderStyle() == Rotary)
        sliderMouseDown(e.withNewPosition(getLocalBounds().getCentre().toFloat()));
    else
        sliderMouseDown(e);
    // With the slider's own drag pop-up up, the forced one is hidden so only one shows.
    if (getCurrentPopupDisplay() != nullptr)
        hideForcedPopup();
}

void KnobTern::mouseUp(const juce::MouseEvent& e)
{
    juce::Slider::mouseUp(e);
    if (getSliderStyle() != savedStyle)
        setSliderStyle(savedStyle);
}

void KnobTern::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::MouseWheelDetails turned = wheel;
    modifiers = e.mods;
    // Choice knobs skip the Shift and Command scaling; wheelNotch gives the same direction either
    // way.
    if (!isChoiceControl())
        mouseWheelAction(turned, modifiers);
    // Shown before the move; valueChanged then refreshes its text.
    forcePopupDisplay();
    wheelNotch(e, turned);
}

double KnobTern::snapValue(double attemptedValue, DragMode dragMode)
{
    // Values of controls without choices pass through unchanged.
    if (!isChoiceParam(param))
        return attemptedValue;

    const ZemControlData& row = zemDefs::zemControlsData()[size_t(param)];
    // The value goes through the row's choice index and back to that choice's value.
    const int choice = row.getChoiceIndex(float(attemptedValue));
    const double snapped = row.getChoiceFloat(choice);
    // Every snap is written to the debug output.
    korDebug::output(("snap in val " + juce::String(attemptedValue) + " Mode:" + juce::String(int(dragMode))
                      + " OUT:" + juce::String(snapped) + " index:" + juce::String(choice))
                         .toStdString());
    return snapped;
}

void KnobTern::setDimmed(bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;
    dimmed = shouldBeDimmed;
    // Only marks the knob; the new look appears when drawKnobToImage next renders.
    needsRedraw = true;
}

void KnobTern::setRotaryAngles(float startRadians, float endRadians, bool stopAtEnd)
{
    setRotaryParameters(startRadians, endRadians, stopAtEnd);
}

bool KnobTern::isChoiceControl() const
{
    return isChoiceParam(param);
}

//==============================================================================
Fader::Fader(int faderIndex, int control, const juce::String& name, juce::Image& capImage, juce::Image& shadowImage,
             juce::Image& thirdImage)
    : ConsoleSlider(faderIndex, control, name, std::make_unique<FaderLookandFeel>()),
      cap(capImage),
      shadow(shadowImage),
      third(thirdImage)
{
    // A fader raises its own pop-up on mouse down, so setPopupDisplayEnabled keeps the slider's
    // drag pop-up off.
    ownDragPopup = true;
}

juce::Rectangle<int> Fader::valuePopupTarget()
{
    const double pos = valueToProportionOfLength(getValue());
    // The cap's rectangle: top at pos 1, bottom at pos 0; e.g. height 200, cap 40, pos 0.25 gives
    // y = 0.75 × 160 = 120.
    return { int(double(getWidth()) / 2.0 - double(cap.getWidth()) / 2.0),
             int((1.0 - pos) * double(getHeight() - cap.getHeight())), cap.getWidth(), cap.getHeight() };
}

Fader::~Fader() = default;

int Fader::getFaderHeight() const
{
    // 0 without a cap, which makes the thumb radius 0.
    return cap.isValid() ? cap.getHeight() : 0;
}

bool Fader::drawKnobToImage()
{
    const double pos = valueToProportionOfLength(getValue());
    if (pos == lastPosition && !needsRedraw)
        return false;
    renderCache();
    repaint();
    return true;
}

void Fader::renderCache()
{
    needsRedraw = false;
    const double pos = valueToProportionOfLength(getValue());
    lastPosition = pos;

    auto context = cacheGraphics();
    auto& g = *context;
    // Same placement rule as valuePopupTarget, using the size saved in faderRect.
    const int y = int((1.0 - pos) * double(faderRect.getHeight() - cap.getHeight()));
    const int x = int(double(faderRect.getWidth()) / 2.0 - double(cap.getWidth()) / 2.0);
    const auto at = juce::AffineTransform::translation(float(x), float(y));
    zemDefs::drawImageSharp(g, cap, at);
    if (shadow.isValid())
    {
        // The shadow is drawn at 20 % opacity over the cap.
        g.setOpacity(0.2f);
        zemDefs::drawImageSharp(g, shadow, at);
    }
    if (third.isValid())
        zemDefs::drawImageSharp(g, third, at);
}

void Fader::resized()
{
    // faderRect is set before the cache is redrawn, since renderCache reads it.
    faderRect = getBounds();
    juce::Slider::resized();
    redrawIfResized();
}

void Fader::mouseDown(const juce::MouseEvent& e)
{
    // Shown first; it is hidden again below if the slider raises its own.
    forcePopupDisplay();
    modifiers = e.mods;
    savedSnapsToMouse = getSliderSnapsToMousePosition();
    // Shift makes the cap jump to the mouse for this drag only.
    if (e.mods.isShiftDown())
        setSliderSnapsToMousePosition(true);
    sliderMouseDown(e);
    // When the slider shows its own pop-up for the drag, one bubble is enough.
    if (getCurrentPopupDisplay() != nullptr)
        hideForcedPopup();
}

void Fader::mouseUp(const juce::MouseEvent& e)
{
    juce::Slider::mouseUp(e);
    if (getSliderSnapsToMousePosition() != savedSnapsToMouse)
        setSliderSnapsToMousePosition(savedSnapsToMouse);
}

void Fader::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    forcePopupDisplay();
    juce::MouseWheelDetails turned = wheel;
    modifiers = e.mods;
    // Faders always take the Shift and Command scaling.
    mouseWheelAction(turned, modifiers);
    wheelNotch(e, turned);
}

//==============================================================================
ButtonLit::ButtonLit(int buttonIndex, int control, const juce::String& name, juce::Image& legendImage,
                     juce::Image& litUpImage, juce::Image& unlitUpImage, juce::Image& litDownImage,
                     juce::Image& unlitDownImage)
    : juce::Button(name),
      local(control == -1),
      legend(legendImage),
      litUp(litUpImage),
      unlitUp(unlitUpImage),
      litDown(litDownImage),
      unlitDown(unlitDownImage),
      index(buttonIndex),
      param(control)
{
    setBufferedToImage(true);
}

void ButtonLit::paintButton(juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const bool lit = getToggleState();
    // The image is picked by lit (toggle state) and pressed; the legend is drawn over it.
    const juce::Image& bodyImage = shouldDrawButtonAsDown ? (lit ? litDown : unlitDown) : (lit ? litUp : unlitUp);
    zemDefs::drawImageSharp(g, bodyImage);
    zemDefs::drawImageSharp(g, legend);
    if (hasKeyboardFocus(false))
        drawFocusRing(g, getLocalBounds().reduced(focusRingInset));
}

//==============================================================================
ChannelNumber::ChannelNumber()
    : greenStrip(zemDefs::getImage("_7SegmentGreen_png")), redStrip(zemDefs::getImage("_7SegmentRed_png"))
{
}

void ChannelNumber::setDigit(bool shouldBeGreen, int newDigit)
{
    // Repaints only when colour or digit changes.
    if (shouldBeGreen == green && newDigit == digit)
        return;
    green = shouldBeGreen;
    digit = newDigit;
    repaint();
}

void ChannelNumber::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    const juce::Image& strip = green ? greenStrip : redStrip;
    // Cells 0 to 10 exist in the strip; any other digit draws nothing.
    const int cell = (digit >= 0 && digit <= 10) ? digit : blank;
    if (cell == blank || !strip.isValid())
        return;

    // The twin strip on a display scaled above 100 %: the same cells at twice the pixels.
    const juce::Image twin =
        g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f ? zemDefs::getDoubleImage(strip) : juce::Image();
    const juce::Image& source = twin.isValid() ? twin : strip;
    // The strip holds 11 cells side by side, e.g. a 330-pixel strip gives 30-pixel cells.
    const int cellWidth = source.getWidth() / 11;
    const auto area = getLocalBounds().reduced(1);
    g.drawImage(source, area.getX(), area.getY(), area.getWidth(), area.getHeight(), cell * cellWidth, 0, cellWidth,
                source.getHeight());
}

//==============================================================================
LumetraDisplay::LumetraDisplay(const juce::String& name, const juce::String& labelText)
    : juce::Label(name, labelText), glyphs(zemDefs::getImage("Big_Font_png"))
{
    setBufferedToImage(true);
}

int LumetraDisplay::glyphCode(juce::juce_wchar character)
{
    // The sheet holds codes 0-127 only; anything else (including codes that would alias
    // to ASCII if cut to eight bits) shows as "?".
    return (character >= 0 && character <= 127) ? int(character) : int('?');
}

void LumetraDisplay::paint(juce::Graphics& g)
{
    // While the label is being edited its editor shows instead and nothing is drawn.
    if (!isBeingEdited())
        drawDisplay(g);
}

void LumetraDisplay::drawDisplay(juce::Graphics& g)
{
    if (!glyphs.isValid())
        return;
    const juce::String text = getText();
    // Exactly charactersShown glyphs: shorter text is padded with spaces, longer text is cut.
    for (int i = 0; i < charactersShown; ++i)
    {
        const int code = glyphCode(i < text.length() ? text[i] : juce::juce_wchar(' '));
        // Each glyph fills 14 by 18 pixels, characterPitch apart, taken from a 95 by 127 cell one
        // pixel inside the sheet position getFontX and getFontY give.
        g.drawImage(glyphs, textOrigin.x + characterPitch * i, textOrigin.y, 14, 18, getFontX(code) + 1,
                    getFontY(code) + 1, 95, 127);
    }
}

//==============================================================================
ledMeter::ledMeter(ZemlarkControlAudioProcessor* owner, std::vector<juce::Image> ledImages)
    : processor(owner), leds(std::move(ledImages))
{
}

void ledMeter::setPos(int pos, bool force)
{
    // force repaints even when the position is unchanged.
    if (!force && pos == position)
        return;
    position = pos;
    repaint();
}

void ledMeter::paint(juce::Graphics& g)
{
    // Positions come from the console as a byte: never light more LEDs than the meter has.
    const int lit = juce::jlimit(0, int(leds.size()), position);
    for (int i = 0; i < lit; ++i)
    {
        const juce::Image& led = leds[size_t(i)];
        if (led.isValid())
            zemDefs::drawImageSharp(g, led,
                                    juce::AffineTransform::translation(0.0f, float(ledTop(getHeight(), led.getHeight(), i))));
    }
}
