/*
 * Builds a fixed 500 x 150 question window with a red title, a centred message and green Yes, red
 * No and dark green Ok buttons, all of which report clicks to the popup itself. setMessage chooses
 * which buttons show and stores the Yes callback. setVisible puts the window on the desktop or
 * takes it off. A click runs the callback (for Yes only) and then hides the window. paint fills
 * the background and border, then draws the warning sign at the top right only if its image loaded
 * in the constructor.
 */
#include "popupYesNo.h"

#include "DebugOutput.h"
#include "ZemDefsDisplay.h"

namespace
{
// Colours, places and shows one button and registers the listener; the popup passes itself as both
// the parent and the listener.
void setUpButton(juce::TextButton& button, juce::Colour body, juce::Rectangle<int> bounds, juce::Component& parent,
                 juce::Button::Listener& listener)
{
    button.setColour(juce::TextButton::buttonColourId, body);
    button.setBounds(bounds);
    button.addListener(&listener);
    parent.addAndMakeVisible(button);
}
} // namespace

popupYesNo::popupYesNo()
{
    setUpButton(YesButton, juce::Colours::green, { 152, 100, 72, 24 }, *this, *this);
    // Yes spans 152..224 and No spans 266..338, so the pair sits near the middle of the 500-pixel
    // width.
    setUpButton(NoButton, juce::Colours::red, { 266, 100, 72, 24 }, *this, *this);

    message.setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    message.setJustificationType(juce::Justification::centred);
    message.setEditable(false, false, false);
    message.setBounds(0, 43, 496, 42);
    addAndMakeVisible(message);

    // Ok sits at 208..280, between where Yes and No sit, so it takes the middle when okOnly hides
    // the other two.
    setUpButton(OkButton, juce::Colour(0xff007c00), { 208, 100, 72, 24 }, *this, *this);

    header.setFont(juce::Font("Arial", 20.0f, juce::Font::bold));
    header.setJustificationType(juce::Justification::centred);
    header.setColour(juce::Label::textColourId, juce::Colours::red);
    header.setBounds(0, 2, 496, 32);
    addAndMakeVisible(header);

    const juce::Image signImage = zemDefs::getImage("PellSign_png");
    if (signImage.isValid())
    {
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage(signImage);
        sign = std::move(drawable);
    }

    // Centred on the main screen at 400 x 100, then grown to 500 x 150 from the same corner.
    // Without any screen (a headless host) the window is placed at the origin.
    juce::Rectangle<int> screen;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        screen = display->userArea;
    // Example: a user area of 1920 x 1080 at the origin has its centre at (960, 540), so the
    // window starts at (760, 490), and setSize keeps that corner while growing it to 500 x 150.
    setBounds(juce::Rectangle<int>(400, 100).withCentre(screen.getCentre()));
    setSize(500, 150);

    // The text is empty, so this only clears okOnly and the callback; the label keeps its "?".
    setMessage(false, {}, {});
}

popupYesNo::~popupYesNo()
{
    if (isOnDesktop())
        removeFromDesktop();
}

void popupYesNo::setMessage(bool shouldBeOkOnly, const juce::String& text, std::function<void()> onYes)
{
    okOnly = shouldBeOkOnly;
    callback = std::move(onYes);
    if (text.isEmpty())
        return;

    message.setText(text, juce::dontSendNotification);
    YesButton.setVisible(!okOnly);
    NoButton.setVisible(!okOnly);
    OkButton.setVisible(okOnly);
}

void popupYesNo::setVisible(bool shouldBeVisible)
{
    // Without this check, a second show would call addToDesktop again on a window that is already
    // there.
    if (shouldBeVisible == isVisible())
        return;

    // Set before the component becomes visible, so the new desktop window is created always on
    // top.
    setAlwaysOnTop(true);
    juce::Component::setVisible(shouldBeVisible);
    if (shouldBeVisible)
    {
        // A window of its own (no editor needs to be open); there is nowhere to put it without a screen.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        else
            korDebug::output("popupYesNo: no screen to show the question on");
    }
    else if (isOnDesktop())
    {
        removeFromDesktop();
    }
}

void popupYesNo::buttonClicked(juce::Button* button)
{
    if (button == &YesButton && callback)
    {
        // A copy: the callback may set a new message (and callback) while it runs.
        const auto onYes = callback;
        onYes();
    }
    // This runs for every button after any callback, so No and Ok only hide the window.
    setVisible(false);
}

void popupYesNo::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1f2f3a));
    g.setColour(juce::Colours::yellow);
    g.drawRect(0, 0, 500, 150, 1);
    if (sign == nullptr)
    {
        // Reached only when the sign image could not be loaded in the constructor; outside debug
        // builds the sign is simply left out.
        KOR_DEBUG_ASSERT(sign != nullptr);
        return;
    }
    sign->drawWithin(g, { 465.0f, 15.0f, 15.0f, 12.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
}
