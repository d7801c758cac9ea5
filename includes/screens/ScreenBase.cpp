/*
 * Builds the widgets of a panel from its tables, writes user edits to the console state and pulls
 * the parameters back into the widgets on each refresh tick. Each knob, fader and table button is
 * bound to a control number; slider listeners track open drags in `dragging` and open host
 * gestures in `touched`, so a gesture begins with the first moved value and ends with the drag.
 * Refresh compares each parameter with its widget and redraws only on a change, a focus change or
 * a forced tick, with forceRefresh cleared after the tick. FaderNameEditors puts a text editor
 * over a fader name display, keeps one open at a time, and stores the name when the edit ends.
 */
#include "ScreenBase.h"

#include "DebugOutput.h"
#include "ZCLocalProcessorData.h"
#include "ZemDefsDisplay.h"
#include "ZemlarkPluginCommsHelper.h"

namespace
{
const juce::Colour popupTextColour = juce::Colours::lightyellow;

// Row of the control table for a control number; addKnob, addFader and addButton validate the
// number before they read a row.
const ZemControlData& controlRow(int control)
{
    return zemDefs::zemControlsData()[size_t(control)];
}

// Swapping into velocity mode needs Ctrl+Alt+Command held.
constexpr auto velocitySwapKeys = juce::ModifierKeys::Flags(
    juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier);

// A screen reader hears the control's name and, for a slider, its value text.
void setAccessibleName(juce::Component& component, const juce::String& name)
{
    component.setTitle(name);
    component.setDescription(name);
}
} // namespace

ScreenBase::ScreenBase(ZCLocalProcessorData& consoleState, const char* backgroundImage, int width, int height)
    : state(consoleState)
{
    // Without an image name the background stays an empty image.
    if (backgroundImage != nullptr)
        background = zemDefs::getImage(backgroundImage);
    // Every button of every panel is placed at the size of this sample image.
    const juce::Image sampleButton = zemDefs::getImage("Button_grey_down_png");
    buttonWidth = sampleButton.getWidth();
    buttonHeight = sampleButton.getHeight();
    setSize(width, height);
}

ScreenBase::~ScreenBase()
{
    // A window closed in the middle of a drag or a wheel burst still ends the host's gesture.
    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->endWheelGesture();
    // Any control still marked touched gets its gesture ended, so the host is not left with a
    // gesture that never ends.
    for (int control = 0; control < getMaxControls(); ++control)
        if (touched.test(size_t(control)))
            state.recordTouch(control, false);
    // The refresh timer and ids 1 to 3 are stopped before the members they use go away.
    stopTimer(refreshTimer);
    for (int id = 1; id < 4; ++id)
        stopTimer(id);
}

void ScreenBase::setVisible(bool shouldBeVisible)
{
    const auto intervals = timerIntervals();
    // Every id is stopped first, so showing an already visible panel restarts the timers rather
    // than stacking them.
    for (int id = 0; id < intervals.size(); ++id)
        stopTimer(id);
    if (shouldBeVisible)
        for (int id = 0; id < intervals.size(); ++id)
            startTimer(id, intervals[id]);
    juce::Component::setVisible(shouldBeVisible);
}

void ScreenBase::paint(juce::Graphics& g)
{
    zemDefs::drawImageSharp(g, background);
}

ConsoleSlider* ScreenBase::getKnob(int i) const
{
    // Out of range gives nullptr, and a slot left by a rejected knob is nullptr as well.
    return i >= 0 && i < int(knobs.size()) ? knobs[size_t(i)].get() : nullptr;
}

ButtonLit* ScreenBase::getButton(int j) const
{
    return j >= 0 && j < int(buttons.size()) ? buttons[size_t(j)].get() : nullptr;
}

ConsoleSlider* ScreenBase::findKnob(int control) const
{
    // Returns the first widget in table order that is bound to the control.
    for (const auto& knob : knobs)
        if (knob != nullptr && knob->getParam() == control)
            return knob.get();
    return nullptr;
}

ButtonLit* ScreenBase::findButton(int control) const
{
    for (const auto& button : buttons)
        if (button != nullptr && button->getParam() == control)
            return button.get();
    return nullptr;
}

int ScreenBase::getControlParameterIndex(juce::Component& component) const
{
    // Knobs are searched before buttons; a local button has no place in either vector and gives
    // -1.
    for (const auto& knob : knobs)
        if (knob.get() == &component)
            return knob->getParam();
    for (const auto& button : buttons)
        if (button.get() == &component)
            return button->getParam();
    return -1;
}

// ---- Building ----

void ScreenBase::takeKnobSize(const char* sampleFace)
{
    const juce::Image sample = zemDefs::getImage(sampleFace);
    knobWidth = sample.getWidth();
    knobHeight = sample.getHeight();
}

KnobTern* ScreenBase::addKnob(int i, int control, int knobType, int layers)
{
    // The vector grows before validation, so a rejected knob leaves a null slot and later indices
    // keep their places; addKnob(3, ...) on an empty vector gives four slots, 0 to 2 null until
    // filled.
    if (int(knobs.size()) <= i)
        knobs.resize(size_t(i) + 1);
    if (!ZCP::validParam(control) || state.getControl(control) == nullptr || knobType < 0
        || knobType >= zemDefs::numKnobTypes)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return nullptr;
    }

    const auto& row = zemDefs::knobImagesData[size_t(knobType)];
    // A layer whose bit is missing from `layers` is passed as an empty image; faceLayer |
    // shadowLayer (3) loads face and shadow and leaves the other three empty.
    auto layer = [layers](int which, const zemDefs::ImageData& data) {
        return (layers & which) != 0 ? zemDefs::getImage(data) : juce::Image();
    };
    juce::Image face = layer(faceLayer, row.face);
    juce::Image shadow = layer(shadowLayer, row.shadow);
    const juce::String name(controlRow(control).name);

    auto knob = std::make_unique<KnobTern>(i, control, name, face, shadow, layer(notInFocusLayer, row.notInFocus),
                                           layer(pointerLayer, row.pointer), layer(extraShadowLayer, row.extraShadow));
    addAndMakeVisible(*knob);
    // Widgets work in the normalised 0 to 1 range, with the step size of the control's row.
    knob->setRange(0.0, 1.0, controlRow(control).getStepSize());
    // Alt plus double-click returns the knob to the parameter's default.
    knob->setDoubleClickReturnValue(true, state.getControl(control)->getDefaultValue(), juce::ModifierKeys::altModifier);
    knob->setSliderStyle(juce::Slider::Rotary);
    knob->setTextBoxStyle(juce::Slider::NoTextBox, true, 80, 20);
    knob->addListener(this);
    knob->setTooltip(name);
    // The value pop-up is shown inside this panel and hides 2000 ms after the change.
    knob->setPopupDisplayEnabled(true, false, this, 2000);
    knob->setColour(juce::TooltipWindow::textColourId, popupTextColour);
    setAccessibleName(*knob, name);

    // The raw pointer is taken before ownership moves into `knobs`.
    auto* made = knob.get();
    knobs[size_t(i)] = std::move(knob);
    return made;
}

void setUpFader(Fader& fader, juce::Component& popupParent, double defaultValue, double velocitySensitivity)
{
    fader.setSliderStyle(juce::Slider::LinearVertical);
    // A click on the track does not jump the cap to the mouse; only dragging moves it.
    fader.setSliderSnapsToMousePosition(false);
    fader.setTextBoxStyle(juce::Slider::NoTextBox, true, 80, 20);
    fader.setDoubleClickReturnValue(true, defaultValue, juce::ModifierKeys::altModifier);
    fader.setPopupDisplayEnabled(true, false, &popupParent, 2000);
    fader.setColour(juce::TooltipWindow::textColourId, popupTextColour);
    // Sensitivity, threshold 1, offset 0, and the user may swap modes with the key set: velocity
    // mode stays off until Ctrl+Alt+Command is held.
    fader.setVelocityModeParameters(velocitySensitivity, 1, 0.0, true, velocitySwapKeys);
    fader.setVelocityBasedMode(false);
}

Fader* ScreenBase::addFader(int i, int control, double velocitySensitivity)
{
    // Faders share the `knobs` vector with knobs, so knob and fader indices come from one
    // numbering.
    if (int(knobs.size()) <= i)
        knobs.resize(size_t(i) + 1);
    if (!ZCP::validParam(control) || state.getControl(control) == nullptr)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return nullptr;
    }

    juce::Image cap = zemDefs::getImage("Fader_knob_png");
    // A fader has no shadow layers, so both extra images are empty.
    juce::Image none;
    const juce::String name(controlRow(control).name);
    auto fader = std::make_unique<Fader>(i, control, name, cap, none, none);
    addAndMakeVisible(*fader);
    fader->setRange(0.0, 1.0, controlRow(control).getStepSize());
    setUpFader(*fader, *this, state.getControl(control)->getDefaultValue(), velocitySensitivity);
    fader->addListener(this);
    setAccessibleName(*fader, name);

    auto* made = fader.get();
    knobs[size_t(i)] = std::move(fader);
    return made;
}

std::unique_ptr<ButtonLit> ScreenBase::makeButton(int index, int control, const juce::String& name, const char* legend,
                                                  int colour)
{
    juce::Image legendImage = zemDefs::getImage(legend);
    // The colour row supplies the lit pair, and the grey images serve as the unlit pair.
    juce::Image litUp = zemDefs::getImage(zemDefs::buttonImagesData[size_t(colour)].up);
    juce::Image litDown = zemDefs::getImage(zemDefs::buttonImagesData[size_t(colour)].down);
    juce::Image greyUp = zemDefs::getImage("Button_grey_up_png");
    juce::Image greyDown = zemDefs::getImage("Button_grey_down_png");
    auto button = std::make_unique<ButtonLit>(index, control, name, legendImage, litUp, greyUp, litDown, greyDown);
    addAndMakeVisible(*button);
    button->addListener(this);
    button->setTooltip(name);
    // Toggleable without clicking toggling the state: the lit state only changes through
    // refreshButtons, from the parameter.
    button->setToggleable(true);
    setAccessibleName(*button, name);
    return button;
}

ButtonLit* ScreenBase::addButton(int j, int control, int colour, const char* legend)
{
    // Grows before validation, as addKnob does, so a rejected button leaves a null slot at its
    // index.
    if (int(buttons.size()) <= j)
        buttons.resize(size_t(j) + 1);
    if (!ZCP::validParam(control) || state.getControl(control) == nullptr || colour < 0
        || colour >= zemDefs::numButtonTypes)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return nullptr;
    }
    buttons[size_t(j)] = makeButton(j, control, juce::String(controlRow(control).name), legend, colour);
    return buttons[size_t(j)].get();
}

std::unique_ptr<ButtonLit> ScreenBase::makeLocalButton(int index, const juce::String& name, const char* legend,
                                                       int colour)
{
    // Control -1 keeps the button away from the parameter code; the caller owns it.
    return makeButton(index, -1, name, legend, colour);
}

void setUpNameDisplay(LumetraDisplay& display, int control)
{
    display.setParm(control);
    display.setFont(juce::Font(15.0f, juce::Font::plain));
    display.setJustificationType(juce::Justification::centredLeft);
    // The label itself never edits; renaming goes through FaderNameEditors.
    display.setEditable(false, false, false);
    display.setColour(juce::Label::textColourId, juce::Colours::white);
    display.setColour(juce::Label::outlineColourId, juce::Colours::azure);
    display.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    display.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    display.setTitle("Name of " + juce::String(controlRow(control).name));
}

FaderNameEditors::FaderNameEditors(ZCLocalProcessorData& consoleState, juce::Component& ownerScreen, int editorWidth,
                                   int editorHeight)
    : state(consoleState), owner(ownerScreen), width(editorWidth), height(editorHeight)
{
}

FaderNameEditors::~FaderNameEditors()
{
    stopTimer();
    // The global mouse listener is only registered while an editor is open.
    if (open >= 0)
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
    for (auto& entry : editors)
        entry.editor->removeListener(this);
}

void FaderNameEditors::add(LumetraDisplay& display)
{
    auto editor = std::make_unique<juce::TextEditor>(display.getTitle());
    editor->setColour(juce::TextEditor::textColourId, juce::Colours::yellow);
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::black);
    editor->setColour(juce::TextEditor::highlightColourId, juce::Colours::yellow);
    editor->setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    // Four wide characters fit the editor's width.
    editor->setFont(juce::Font(juce::jmin(25.0f, float(height) - 5.0f, float(width) / 3.2f), juce::Font::plain));
    editor->setBounds(0, 0, width, height);
    editor->setSelectAllWhenFocused(true);
    // At most four characters can be typed.
    editor->setInputRestrictions(4);
    // Return and Escape go to this listener and are not passed on to the host.
    editor->setEscapeAndReturnKeysConsumed(true);
    editor->setTitle(display.getTitle());
    editor->addListener(this);
    // Added hidden; start() shows it.
    owner.addChildComponent(*editor);
    editors.push_back({ &display, std::move(editor) });
}

void FaderNameEditors::start(int i)
{
    if (i < 0 || i >= size())
        return;
    // Opening the editor that is already open does nothing, so its text is not reset in the middle
    // of an edit.
    if (open == i)
        return;
    // Any other open edit is committed first.
    finish(true); // one editor at a time
    auto& entry = editors[size_t(i)];
    auto& editor = *entry.editor;
    open = i;
    // The channel at the start of the edit; finish stores the name only if it is still the same.
    editChannel = state.channel.load();
    editor.setTopLeftPosition(entry.display->getPosition());
    editor.setText(entry.display->getText(), false);
    editor.setWantsKeyboardFocus(true);
    editor.setVisible(true);
    editor.toFront(false);
    // Catches mouse-downs anywhere in the process, so a click elsewhere ends the edit.
    juce::Desktop::getInstance().addGlobalMouseListener(this);
    focusTriesLeft = focusRetries;
    // The first focus request runs at once; the timer repeats it. start() sets 10 tries and this
    // call uses one, leaving up to nine more at 30 ms each.
    timerCallback();
}

void FaderNameEditors::timerCallback()
{
    if (open < 0)
    {
        stopTimer();
        return;
    }
    auto& editor = *editors[size_t(open)].editor;
    // Only a window on screen can take the keyboard. In a host's window the host (or the
    // window manager, for the click that opened the editor) may give the keyboard to its
    // own window just after: for a short while, ask again whenever it went.
    if (editor.isShowing() && !editor.hasKeyboardFocus(false))
        editor.grabKeyboardFocus();
    // The count falls on each call; the timer stops once the editor is hidden or the tries run
    // out, and it is only started when not already running.
    if (!editor.isShowing() || --focusTriesLeft <= 0)
        stopTimer();
    else if (!isTimerRunning())
        startTimer(focusRetryMs);
}

bool FaderNameEditors::startFor(const juce::Component* clicked)
{
    // Only a display whose control is a fader control opens its editor.
    for (int i = 0; i < size(); ++i)
        if (clicked == editors[size_t(i)].display
            && isFaderCtrl(static_cast<ZemControls>(editors[size_t(i)].display->getParm())))
        {
            start(i);
            return true;
        }
    return false;
}

bool FaderNameEditors::isOpen(const juce::TextEditor& editor) const
{
    // Events from editors that are not open are ignored.
    return open >= 0 && editors[size_t(open)].editor.get() == &editor;
}

void FaderNameEditors::handKeyboardToBackground()
{
    // Walks up from the owner and gives the keyboard to the first showing ancestor that wants it;
    // with none, nothing keeps the focus.
    for (auto* c = owner.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (c->getWantsKeyboardFocus() && c->isShowing())
        {
            c->grabKeyboardFocus();
            return;
        }
    juce::Component::unfocusAllComponents();
}

void FaderNameEditors::finish(bool commit)
{
    if (open < 0)
        return;
    auto& entry = editors[size_t(open)];
    auto& editor = *entry.editor;
    // Closed before the focus moves: the focus loss this causes ends nothing more.
    open = -1;
    stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    // The text is read before the editor is hidden.
    const juce::String name = editor.getText();
    // The keyboard is only moved when the editor or a child of it holds it.
    if (editor.hasKeyboardFocus(true))
        handKeyboardToBackground();
    editor.setVisible(false);

    const auto control = static_cast<ZemControls>(entry.display->getParm());
    // A name made only of spaces counts as empty; a name that is stored is sent exactly as typed.
    if (!commit || name.trim().isEmpty() || editChannel != state.channel.load())
        return; // the stored name stays
    // The console hears the name first, then the local state and the display take it, so the
    // display shows it without waiting for a reply.
    state.link().sendChannelName(state.channel.load(), control, name.toStdString());
    state.setChannelName(control, name);
    entry.display->setText(name, juce::dontSendNotification);
}

void FaderNameEditors::followChannel(int channel)
{
    // A different channel cancels the edit, so a name never lands on the wrong channel.
    if (open >= 0 && channel != editChannel)
        finish(false);
}

void FaderNameEditors::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (isOpen(editor))
        finish(true);
}

void FaderNameEditors::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    if (isOpen(editor))
        finish(false);
}

void FaderNameEditors::textEditorFocusLost(juce::TextEditor& editor)
{
    // The keyboard went to another control of the window: the edit is done. When the
    // whole window lost it (another application, or the host's own window for a moment),
    // the editor stays open and gets the keyboard back with the window.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // A null focus means the whole window lost the keyboard, and the edit stays open.
    if (isOpen(editor) && focused != nullptr && focused != &editor)
        finish(true);
}

void FaderNameEditors::mouseDown(const juce::MouseEvent& e)
{
    if (open < 0)
        return;
    auto& entry = editors[size_t(open)];
    auto* clicked = e.originalComponent;
    // Clicks on the open display, on the editor or inside the editor let the edit go on.
    if (clicked == entry.display || clicked == entry.editor.get() || entry.editor->isParentOf(clicked))
        return;
    finish(true);
}

// ---- User edits ----

int ScreenBase::findKnobIndex(const juce::Slider* slider) const
{
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i].get() == slider)
            return int(i);
    return -1;
}

void ScreenBase::sliderValueChanged(juce::Slider* slider)
{
    const int i = findKnobIndex(slider);
    if (i < 0)
    {
        KOR_DEBUG_ASSERT_FALSE(); // not one of this panel's widgets
        return;
    }
    auto& widget = *knobs[size_t(i)];
    const int control = widget.getParam();
    // A drag's gesture begins with its first value, so a click that moves nothing
    // leaves the host no empty gesture.
    const bool inDrag = dragging.test(size_t(control));
    // Only the first value of a drag opens the gesture; later values find `touched` already set.
    if (inDrag && !touched.test(size_t(control)))
    {
        touched.set(size_t(control));
        state.recordTouch(control, true);
    }
    // Through the console state, so the host hears the value after the gesture's begin,
    // on the thread the host needs; a change outside a drag is a gesture of its own.
    state.recordParameter(control, float(widget.getValueForHost()), !inDrag);
    // The widget redraws its cached image to show the new value.
    widget.drawKnobToImage();
}

void ScreenBase::sliderDragStarted(juce::Slider* slider)
{
    const int i = findKnobIndex(slider);
    if (i < 0)
        return;
    // Only marks the drag: the gesture waits for the first value.
    dragging.set(size_t(knobs[size_t(i)]->getParam()));
}

void ScreenBase::sliderDragEnded(juce::Slider* slider)
{
    const int i = findKnobIndex(slider);
    if (i < 0)
        return;
    const int control = knobs[size_t(i)]->getParam();
    dragging.reset(size_t(control));
    // A drag that changed nothing never set `touched`, so no gesture end is sent.
    if (touched.test(size_t(control)))
    {
        touched.reset(size_t(control));
        state.recordTouch(control, false);
    }
}

void ScreenBase::buttonClicked(juce::Button* button)
{
    if (button == nullptr)
        return;
    // Table buttons are checked first; any other button goes to the panel.
    for (size_t j = 0; j < buttons.size(); ++j)
        if (buttons[j].get() == button)
        {
            tableButtonClicked(int(j));
            return;
        }
    if (!localButtonClicked(*button))
        KOR_DEBUG_ASSERT_FALSE(); // not one of this panel's buttons
}

// ---- Refresh ----

void ScreenBase::timerCallback(int timerID)
{
    // Other ids go to the panel; forceRefresh is still true for them until a refresh tick has run.
    if (timerID != refreshTimer)
    {
        otherTimer(timerID);
        return;
    }
    refresh();
    // Cleared after the tick, so a forced refresh covers exactly one refresh tick.
    forceRefresh = false;
}

void ScreenBase::tableButtonClicked(int j)
{
    state.recordToggledParameter(buttons[size_t(j)]->getParam());
}

bool ScreenBase::buttonIsOn(int, float value) const
{
    // Any value above zero lights the button.
    return value > 0.0f;
}

void ScreenBase::refreshSliders(bool withFocus)
{
    const bool focusFlag = state.pluginFocus.load();
    const int focusGroup = int(state.focus.load());
    // A focus change only counts when the caller asks for focus handling.
    const bool focusChanged = withFocus && (lastFocus != focusGroup || lastFocusFlag != focusFlag);

    for (const auto& widget : knobs)
    {
        if (widget == nullptr)
            continue;
        const int control = widget->getParam();
        auto* parameter = state.getControl(control);
        if (parameter == nullptr)
            continue;
        const float value = parameter->getValue();
        // A tolerance of one step: a control with 4 steps gives 0.25.
        const double oneStep = 1.0 / double(controlRow(control).getNumberOfSteps());
        const bool update = forceRefresh || focusChanged || !ZCP::nearTo(value, widget->getValue(), oneStep);
        if (update)
        {
            if (withFocus)
                if (auto* knob = dynamic_cast<KnobTern*>(widget.get()))
                    knob->setDimmed(focusFlag && state.isParamDimmed(static_cast<ZemControls>(control)));
            // No notification, so sliderValueChanged does not fire and the refresh never writes
            // the value back to the host.
            widget->setValue(value, juce::dontSendNotification);
            widget->drawKnobToImage();
        }
        // The pop-up is forced on every tick the console is moving the control, whether or not the
        // value was redrawn.
        if (widget->isVisible() && state.getConsoleMove(static_cast<ZemControls>(control)))
            widget->forcePopupDisplay();
    }

    if (withFocus)
    {
        // The focus is only remembered on focus refreshes, so a refresh without focus cannot hide
        // a change from the next focus refresh.
        lastFocus = focusGroup;
        lastFocusFlag = focusFlag;
    }
}

void ScreenBase::refreshButtons()
{
    for (size_t j = 0; j < buttons.size(); ++j)
    {
        auto* button = buttons[j].get();
        if (button == nullptr)
            continue;
        auto* parameter = state.getControl(button->getParam());
        if (parameter == nullptr)
            continue;
        const bool on = buttonIsOn(int(j), parameter->getValue());
        // Only a change, or a forced tick, touches the button.
        if (forceRefresh || button->getToggleState() != on)
            button->setToggleState(on, juce::dontSendNotification);
    }
}

bool ScreenBase::applyKnobHandling(double velocitySensitivity)
{
    const auto* prefs = &state.link().preferences();
    const bool rotary = prefs->rotaryControls;
    const bool velocity = prefs->velocityControls;
    // Unchanged preferences skip the loop unless the tick is forced.
    if (!forceRefresh && rotary == lastRotary && velocity == lastVelocity)
        return false;
    lastRotary = rotary;
    lastVelocity = velocity;
    for (const auto& widget : knobs)
    {
        // Only widgets that are KnobTern take the knob style and velocity mode.
        auto* knob = dynamic_cast<KnobTern*>(widget.get());
        if (knob == nullptr)
            continue;
        // With rotary off the knob follows horizontal or vertical drags rather than circular ones.
        knob->setSliderStyle(rotary ? juce::Slider::Rotary : juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setVelocityBasedMode(velocity);
        knob->setVelocityModeParameters(velocitySensitivity, 1, 0.0, true, velocitySwapKeys);
    }
    return true;
}
