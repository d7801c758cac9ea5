// Helpers for headless widget tests: synthetic mouse events, simple test
// bitmaps, rendering a component into an image and reading pixels back.
#pragma once

#include <JuceHeader.h>

namespace widgetTest
{
// The same component serves as event and origin, and the same time and position serve as the event
// and the mouse-down, with one click and no drag; the tests pass a distinct time for each event.
inline juce::MouseEvent mouseEvent(juce::Component& target, juce::ModifierKeys mods, juce::Time when = juce::Time::getCurrentTime(),
                                   juce::Point<float> position = { 5.0f, 5.0f })
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, when,
                            position, when, 1, false);
}

inline juce::MouseWheelDetails wheel(float dx, float dy)
{
    juce::MouseWheelDetails details;
    details.deltaX = dx;
    details.deltaY = dy;
    // Not reversed, smooth or inertial, so the deltas reach the slider exactly as given.
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

// Sets the process-wide current modifiers for the life of the object.
struct ScopedModifiers
{
    // Saves the previous global modifiers and restores them in the destructor, so a scope inside a
    // loop leaves the next iteration and later tests unaffected.
    explicit ScopedModifiers(juce::ModifierKeys mods) : saved(juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = mods;
    }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};

inline juce::Image blankImage(int w, int h)
{
    return juce::Image(juce::Image::ARGB, w, h, true);
}

// Transparent image with one opaque filled rectangle.
inline juce::Image imageWithRect(int w, int h, juce::Rectangle<int> rect, juce::Colour colour)
{
    juce::Image image = blankImage(w, h);
    juce::Graphics g(image);
    g.setColour(colour);
    g.fillRect(rect);
    return image;
}

inline juce::Image render(juce::Component& component)
{
    // Snapshot of the whole component at scale 1, with its child components included.
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

inline bool isTransparent(const juce::Image& image)
{
    // True only if no pixel has any alpha; an image with no pixels counts as transparent.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

inline int differingPixels(const juce::Image& a, const juce::Image& b)
{
    // -1 marks differing bounds, so it cannot be mistaken for 0, which means the images are
    // identical.
    if (a.getBounds() != b.getBounds())
        return -1;
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++count;
    return count;
}

inline bool sameRegion(const juce::Image& a, juce::Rectangle<int> ra, const juce::Image& b, juce::Rectangle<int> rb)
{
    // Only equal-sized regions compare; the caller keeps each rectangle inside its own image.
    if (ra.getWidth() != rb.getWidth() || ra.getHeight() != rb.getHeight())
        return false;
    for (int y = 0; y < ra.getHeight(); ++y)
        for (int x = 0; x < ra.getWidth(); ++x)
            if (a.getPixelAt(ra.getX() + x, ra.getY() + y) != b.getPixelAt(rb.getX() + x, rb.getY() + y))
                return false;
    return true;
}
} // namespace widgetTest
