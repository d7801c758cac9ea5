// What every panel of the plug-in window shares: knobs, faders and lit buttons
// built from the panel's constant tables and bound to one console control each
// (and so to one host parameter), user edits written through the instance's
// console state (which opens and closes the host's change gestures), and a 40 ms
// refresh that pulls the parameters back into the widgets, so console moves,
// automation and edits in the host's own view all show up.
//
// Message thread only. Values cross from the console and host threads through the
// host parameters (atomic values) and the atomics of ZCLocalProcessorData.
#pragma once

#include <JuceHeader.h>

#include "ZCWidgets.h"
#include "ZemDefs.h"

#include <array>
#include <bitset>
#include <memory>
#include <vector>

class ZCLocalProcessorData;

// A lit button of a panel table: its control, body colour (row of buttonImagesData:
// 0 grey, 1 red, 2 green, 3 blue, 4 yellow) and legend image.
namespace screenColour
{
constexpr int grey = 0, red = 1, green = 2, blue = 3, yellow = 4;
}

class ScreenBase : public juce::Component,
                   public juce::Slider::Listener,
                   public juce::MultiTimer,
                   public juce::Button::Listener
{
public:
    static constexpr int refreshTimer = 0;
    static constexpr int refreshIntervalMs = 40;

    ~ScreenBase() override;

    // Starts the refresh timers while visible, stops them while hidden.
    void setVisible(bool shouldBeVisible) override;
    // The panel's silk-screen overlay, unscaled at the origin.
    void paint(juce::Graphics& g) override;

    // The control of the knob, fader or table button that is `component`, or -1.
    int getControlParameterIndex(juce::Component& component) const;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return std::make_unique<PanelFocusTraverser>();
    }

    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback(int timerID) override;

    // ---- For the main screen and tests ----
    int getNumKnobs() const { return int(knobs.size()); }
    ConsoleSlider* getKnob(int i) const;
    int getNumButtons() const { return int(buttons.size()); }
    ButtonLit* getButton(int j) const;
    // The widget bound to a control, or nullptr.
    ConsoleSlider* findKnob(int control) const;
    ButtonLit* findButton(int control) const;
    // One tick of the 40 ms refresh, as the timer runs it.
    void refreshNow() { timerCallback(refreshTimer); }
    // The next tick updates every widget.
    void forceFullRefresh() { forceRefresh = true; }

protected:
    // Knob layers a panel takes from its knobImagesData row; the others are passed empty.
    enum Layer
    {
        faceLayer = 1,
        shadowLayer = 2,
        notInFocusLayer = 4,
        pointerLayer = 8,
        extraShadowLayer = 16
    };

    ScreenBase(ZCLocalProcessorData& state, const char* backgroundImage, int width, int height);

    // Builds knob `i` for `control` from the layers of knob type `knobType`; nullptr
    // (after an assertion line) when the control has no host parameter.
    KnobTern* addKnob(int i, int control, int knobType, int layers);
    // A vertical fader with the fader cap; velocity sensitivity as the panel wants it.
    Fader* addFader(int i, int control, double velocitySensitivity);
    // Table button `j` bound to `control`.
    ButtonLit* addButton(int j, int control, int colour, const char* legend);
    // The knobs and buttons of a panel's tables, in table order.
    template <size_t N>
    void addKnobs(const std::array<int, N>& controls, const std::array<int, N>& types, int layers)
    {
        for (size_t i = 0; i < N; ++i)
            addKnob(int(i), controls[i], types[i], layers);
    }
    template <size_t N>
    void addButtons(const std::array<int, N>& controls, const std::array<int, N>& colours,
                    const std::array<const char*, N>& legends)
    {
        for (size_t j = 0; j < N; ++j)
            addButton(int(j), controls[j], colours[j], legends[j]);
    }
    // Knob i at its table position with the panel's knob size.
    template <size_t N>
    void placeKnobs(const std::array<int, N>& xs, const std::array<int, N>& ys)
    {
        for (size_t i = 0; i < N; ++i)
            if (auto* knob = getKnob(int(i)))
                knob->setBounds(xs[i], ys[i], knobWidth, knobHeight);
    }
    // Button j at its table position, moved up and left by `inset`.
    template <size_t N>
    void placeButtons(const std::array<int, N>& xs, const std::array<int, N>& ys, int inset = 0)
    {
        for (size_t j = 0; j < N; ++j)
            if (auto* button = getButton(int(j)))
                button->setBounds(xs[j] - inset, ys[j] - inset, buttonWidth, buttonHeight);
    }
    // Knob size from a sample face.
    void takeKnobSize(const char* sampleFace);

    // A button of the panel's own (no control): the panel handles its clicks.
    std::unique_ptr<ButtonLit> makeLocalButton(int index, const juce::String& name, const char* legend, int colour);

    // One tick of timer 0 (refreshTimer) and of the panel's other timers.
    virtual void refresh() = 0;
    virtual void otherTimer(int) {}
    // A click on table button j: toggles its parameter.
    virtual void tableButtonClicked(int j);
    // A click on a button that is not a table button; false when the panel does not know it.
    virtual bool localButtonClicked(juce::Button&) { return false; }
    // Lit state of table button j for its parameter value.
    virtual bool buttonIsOn(int j, float value) const;
    virtual juce::Array<int> timerIntervals() const { return { refreshIntervalMs }; }

    // The common refresh steps.
    // Knobs and faders: redrawn when forced, when the focus state changed (withFocus) or
    // when the parameter moved by at least one step; the value pop-up while the console
    // moves the control (visible widgets only: the console-move flag is read once).
    void refreshSliders(bool withFocus);
    void refreshButtons();
    // Knob style and velocity dragging from the shared preferences, re-applied only on
    // change; true when it applied them.
    bool applyKnobHandling(double velocitySensitivity);

    ZCLocalProcessorData& state;
    juce::Image background;
    bool forceRefresh = true;
    bool lastRotary = false;
    bool lastVelocity = false;
    int lastFocus = 0;
    bool lastFocusFlag = false;
    int knobWidth = 0;
    int knobHeight = 0;
    int buttonWidth = 0;
    int buttonHeight = 0;
    std::vector<std::unique_ptr<ConsoleSlider>> knobs;   // one per knob table entry; null for a rejected one
    std::vector<std::unique_ptr<ButtonLit>> buttons;     // one per button table entry; null for a rejected one

private:
    int findKnobIndex(const juce::Slider* slider) const;
    std::bitset<size_t(getMaxControls())> dragging; // controls whose drag is open
    std::bitset<size_t(getMaxControls())> touched;  // controls whose host gesture is open
    std::unique_ptr<ButtonLit> makeButton(int index, int control, const juce::String& name, const char* legend,
                                          int colour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScreenBase)
};

// Fader look shared by the channel fader strip and the master faders: vertical, no
// jump to the mouse, pop-up while dragging, velocity mode off but swappable with keys.
void setUpFader(Fader& fader, juce::Component& popupParent, double defaultValue, double velocitySensitivity);

// Name display of a fader: four characters from the glyph sheet.
void setUpNameDisplay(LumetraDisplay& display, int control);

// Renaming faders in place, for the fader strip and the master faders: a click on a
// fader's name display opens an editor over it (at most four characters, yellow on
// black, no wider than its column) with the keyboard; one editor is open at a time.
// Return, a click anywhere else or the focus going elsewhere sends the name to the
// console and stores it; an empty name keeps the stored one. Escape, or the channel
// changing, puts the stored name back and closes the editor. Closing hands the
// keyboard to the window's background, which passes keys on to the host, never to
// a button beside the name that Return or Space would press.
class FaderNameEditors : private juce::TextEditor::Listener, private juce::MouseListener, private juce::Timer
{
public:
    FaderNameEditors(ZCLocalProcessorData& state, juce::Component& owner, int editorWidth, int editorHeight);
    ~FaderNameEditors() override;

    // An editor for the display's fader (hidden until renaming starts).
    void add(LumetraDisplay& display);
    int size() const { return int(editors.size()); }
    juce::TextEditor& getEditor(int i) { return *editors[size_t(i)].editor; }
    // The editor open now, or -1.
    int openEditor() const { return open; }

    // Opens editor i over its display (ending any other edit first).
    void start(int i);
    // Opens the editor of the display the mouse went down on; false when it is none of them.
    bool startFor(const juce::Component* clicked);
    // Ends an open edit, storing the name (commit) or not.
    void finish(bool commit);
    // Called on every refresh: a channel change ends an open edit without storing it.
    void followChannel(int channel);

    static constexpr int focusRetries = 10;
    static constexpr int focusRetryMs = 30;

private:
    struct Entry
    {
        LumetraDisplay* display;
        std::unique_ptr<juce::TextEditor> editor;
    };

    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    // Any mouse-down in the process while an editor is open: outside it, the edit ends.
    void mouseDown(const juce::MouseEvent& e) override;
    // Asks again for the keyboard while the window's host still holds it.
    void timerCallback() override;
    bool isOpen(const juce::TextEditor& editor) const;
    void handKeyboardToBackground();

    ZCLocalProcessorData& state;
    juce::Component& owner;
    int width;
    int height;
    std::vector<Entry> editors;
    int open = -1;
    int editChannel = -1;
    int focusTriesLeft = 0;
};
