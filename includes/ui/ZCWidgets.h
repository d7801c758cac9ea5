// The console widgets the screens are built from: rotary knobs (KnobTern),
// long-throw faders (Fader), lit push buttons (ButtonLit), LED bar meters
// (ledMeter), a seven-segment digit (ChannelNumber) and the four-character
// name display (LumetraDisplay), plus the shared wheel and key rules.
// Sliders hold the normalised 0…1 value of the host parameter they show.
// Message thread only.
#pragma once

#include <JuceHeader.h>

#include "ZCLookAndFeel.h"

#include <memory>
#include <vector>

class ZemlarkControlAudioProcessor;

// Wheel rule of knobs and faders: takes the current modifiers into `mods`, moves a
// purely vertical movement to the horizontal axis, then scales both deltas by 4 with
// Shift, by 0.02 with Command (Shift wins), by 1 otherwise. The slider reads a
// horizontal movement negated, so the moved delta is negated too: wheel up raises.
void mouseWheelAction(juce::MouseWheelDetails& wheel, juce::ModifierKeys& mods);

// Key rule of knobs and faders. Arrows move by 2 steps (Shift 8, Command 1), page
// keys by 8 (Shift 2, Command 1); with `fine` (choice lists) every key moves one step.
// Returns whether the key is one of them; `delta` is written only then.
bool processKnobKeys(const juce::KeyPress& key, float step, float& delta, bool fine);

// What knobs and faders share: the cached drawing, keys, stepping, the value text
// of their control, the custom hit area and the value pop-up.
class ConsoleSlider : public juce::Slider, public juce::KeyListener
{
public:
    ~ConsoleSlider() override;

    // Draws the cached image stretched to the component.
    void paint(juce::Graphics& g) override;
    // Redraws the cache when the value moved or a redraw is pending; true when it did.
    virtual bool drawKnobToImage() = 0;

    using juce::Slider::keyPressed;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    // Moves the value by `delta` of the range (at least one interval) as one drag.
    void incrementValue(float delta);
    juce::String getTextFromValue(double value) override;
    bool hitTest(int x, int y) override;
    void setCustomHitTestRect(juce::Rectangle<int> rect, bool enable);

    // Shows the value pop-up unless it is already up (then its text is refreshed).
    void forcePopupDisplay();
    bool isValuePopupShowing() const;
    // The value pop-up on show (the slider's drag pop-up or the widget's own), or nullptr.
    juce::Component* getValuePopupComponent() const;
    // The slider's own setting; also remembers where forced pop-ups go and how long they stay.
    void setPopupDisplayEnabled(bool showOnDrag, bool showOnHover, juce::Component* parent,
                                int hoverTimeoutMs = 2000);

    int getParam() const { return param; }
    int getIndex() const { return index; }
    const juce::Image& getCachedImage() const { return cachedImage; }
    juce::ModifierKeys getLastModifiers() const { return modifiers; }

    // The value the host parameter gets: the slider's value, except right after a
    // double-click (or Alt-click), which gives the exact default even where it lies
    // between two of the slider's steps.
    double getValueForHost();

    // Wheel notches in a burst are one drag (one host gesture), ended once the wheel
    // rests for this long, or at once by a mouse-down or endWheelGesture().
    static constexpr int wheelGesturePauseMs = 400;
    bool isWheelGestureOpen() const { return wheelGesture != nullptr; }
    void endWheelGesture();

    // No tooltip while the value pop-up shows or a button is held: it would cover the value.
    juce::String getTooltip() override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void focusGained(FocusChangeType) override { repaint(); }
    void focusLost(FocusChangeType) override { repaint(); }

protected:
    ConsoleSlider(int index, int param, const juce::String& name, std::unique_ptr<SliderLookandFeel> lookAndFeel);

    virtual bool isChoiceControl() const { return false; }
    // Whether the key is physically held; a seam for tests, which have no keyboard.
    virtual bool isKeyDown(const juce::KeyPress& key) const;
    void valueChanged() override;
    // A new transparent cache of the component's size (at least 1 x 1) times cacheScale,
    // and a context on it that draws in the component's own coordinates.
    juce::Image& newCache();
    std::unique_ptr<juce::Graphics> cacheGraphics();
    void redrawIfResized();
    // Draws the cache again, without asking for a repaint.
    virtual void renderCache() = 0;
    void hideForcedPopup();
    // One wheel notch by the slider's rule (a share of the range, at least one step) inside
    // the burst's drag; `wheel` is already turned by mouseWheelAction where that applies.
    void wheelNotch(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);
    // The slider's mouse-down; a double-click return (Alt-click) there gives the exact default.
    void sliderMouseDown(const juce::MouseEvent& e);
    // What the widget's own value pop-up points at, in the widget's coordinates.
    virtual juce::Rectangle<int> valuePopupTarget() { return getLocalBounds(); }
    // The widget's own pop-up also serves drags (in place of the slider's, which can only
    // point at the whole widget).
    bool ownDragPopup = false;

    std::unique_ptr<SliderLookandFeel> lookAndFeel;
    juce::Image cachedImage;
    bool reserved = false;
    juce::ModifierKeys modifiers;
    const int index;
    const int param;
    bool needsRedraw = true;
    juce::Rectangle<int> customHitRect;
    bool useCustomHitRect = false;
    // Device pixels per logical pixel of the cache: 2 (from the twin images) once the
    // component is painted on a display scaled above 100 %.
    int cacheScale = 1;

private:
    class ValuePopup;
    class WheelGesture;
    std::unique_ptr<ValuePopup> valuePopup;
    std::unique_ptr<WheelGesture> wheelGesture;
    bool returningToDefault = false;
    juce::Time lastWheelTime;
    juce::Component::SafePointer<juce::Component> popupParent;
    int popupTimeoutMs = 2000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConsoleSlider)
};

// Rotary knob composed of bitmap layers: body, highlight (unrotated), pointer,
// a shadow turned about a shifted centre, and the not-in-focus face while dimmed.
class KnobTern : public ConsoleSlider
{
public:
    KnobTern(int index, int param, const juce::String& name, juce::Image& body, juce::Image& overlay,
             juce::Image dimmed, juce::Image pointer, juce::Image offsetShadow);
    ~KnobTern() override;

    bool drawKnobToImage() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    // Choice controls land on their nearest choice.
    double snapValue(double attemptedValue, DragMode dragMode) override;
    void resized() override;

    void setDimmed(bool shouldBeDimmed);
    bool isDimmed() const { return dimmed; }
    // Always dragged straight (up/right raises), whatever the style: for a ring whose
    // few positions sweep a short arc, which a circular drag could hardly hit.
    void setStraightDragOnly(bool straight) { straightDragOnly = straight; }
    bool isStraightDragOnly() const { return straightDragOnly; }
    void setUseSFKnobLaw(bool useLaw) { useSFKnobLaw = useLaw; }
    void setRotaryAngles(float startRadians, float endRadians, bool stopAtEnd);

protected:
    bool isChoiceControl() const override;
    void renderCache() override;

private:
    juce::Image body;
    juce::Image overlay;
    juce::Image pointer;
    juce::Image offsetShadow;
    juce::Image dimmedImage;
    float lastPosition = 0.0f;
    bool dimmed = false;
    bool useSFKnobLaw = false;
    bool straightDragOnly = false;
    SliderStyle savedStyle = Rotary;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KnobTern)
};

// Vertical fader: the cap bitmap moves along the component's height; an optional
// shadow (at 20 % opacity) and third bitmap are drawn at the cap's place.
class Fader : public ConsoleSlider
{
public:
    Fader(int index, int param, const juce::String& name, juce::Image& cap, juce::Image& shadow, juce::Image& third);
    ~Fader() override;

    bool drawKnobToImage() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;
    // Height of the cap bitmap, 0 without one.
    int getFaderHeight() const;

protected:
    void renderCache() override;
    // The cap, where the value pop-up points.
    juce::Rectangle<int> valuePopupTarget() override;

private:
    int reservedInt = 0;
    juce::Rectangle<int> faderRect;
    juce::Image cap;
    juce::Image shadow;
    juce::Image third;
    double lastPosition = 0.0;
    bool savedSnapsToMouse = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Fader)
};

// The ring drawn around the widget that has the keyboard focus, so a user sees what
// the arrow keys, Space and Return act on.
void drawFocusRing(juce::Graphics& g, juce::Rectangle<int> area);

// Keyboard traverser of a panel: Tab moves as usual, but a click on something in the
// panel that takes no keyboard (a meter, a name display, a digit) passes the keyboard up
// to the window's background instead of handing it to the panel's first control.
class PanelFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent(juce::Component*) override { return nullptr; }
};

// Tooltips of the window: as the framework's, but shown whenever the pointer rests on
// the window, also before the window has had the keyboard focus (the framework waits
// for the process to be the active application, which a plug-in window in a host may
// never become until it is clicked).
class ConsoleTooltipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;
    juce::String getTipFor(juce::Component& component) override;
};

// Push button drawn from bitmaps: lit or unlit body (up or pressed) with the legend on top.
// A button with param -1 belongs to its screen only ("local").
class ButtonLit : public juce::Button
{
public:
    ButtonLit(int index, int param, const juce::String& name, juce::Image& legend, juce::Image& litUp,
              juce::Image& unlitUp, juce::Image& litDown, juce::Image& unlitDown);

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void focusGained(FocusChangeType) override { repaint(); }
    void focusLost(FocusChangeType) override { repaint(); }
    int getParam() const { return param; }
    int getIndex() const { return index; }
    bool isLocal() const { return local; }
    // The button's body lies this far inside its bitmap's edge.
    static constexpr int focusRingInset = 4;

private:
    bool local;
    juce::Image legend;
    juce::Image litUp;
    juce::Image unlitUp;
    juce::Image litDown;
    juce::Image unlitDown;
    int index;
    int param;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ButtonLit)
};

// One seven-segment digit (0-9, 10 = the strip's extra symbol, 11 = blank) in green or red.
class ChannelNumber : public juce::Component
{
public:
    ChannelNumber();

    void setDigit(bool green, int digit);
    int getDigit() const { return digit; }
    bool isGreen() const { return green; }
    void paint(juce::Graphics& g) override;

    static constexpr int blank = 11;

private:
    int digit = blank;
    bool green = false;
    juce::Image greenStrip;
    juce::Image redStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChannelNumber)
};

// Four-character segment display of a channel name, drawn from the glyph sheet.
// As a label it can still be edited; while it is, the editor is shown instead.
class LumetraDisplay : public juce::Label
{
public:
    LumetraDisplay(const juce::String& name = {}, const juce::String& labelText = {});

    void setParm(int newParm) { parm = newParm; }
    int getParm() const { return parm; }

    void paint(juce::Graphics& g) override;
    void drawDisplay(juce::Graphics& g);
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}

    // Cell of a character code (0-127) in the glyph sheet: 16 columns of 96 x 128.
    static int getFontX(int code) { return (code % 16) * 96; }
    static int getFontY(int code) { return (code / 16) * 128; }
    // The code drawn for a character: itself for 0-127, "?" for anything else.
    static int glyphCode(juce::juce_wchar character);

    static constexpr int charactersShown = 4;
    static constexpr int characterPitch = 11;

private:
    int parm = -1;
    juce::Point<int> textOrigin { 3, 1 };
    juce::Image glyphs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LumetraDisplay)
};

// LED bar meter: LED bitmaps bottom first, each overlapping the one below by 6 pixels.
class ledMeter : public juce::Component
{
public:
    ledMeter(ZemlarkControlAudioProcessor* processor, std::vector<juce::Image> leds);

    void setPos(int pos, bool force);
    int getPos() const { return position; }
    void paint(juce::Graphics& g) override;
    // Top of LED i in a meter `height` pixels tall.
    static int ledTop(int height, int ledHeight, int i) { return height - ledHeight - (ledHeight - 6) * i; }

private:
    ZemlarkControlAudioProcessor* processor;
    std::vector<juce::Image> leds;
    int position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ledMeter)
};
