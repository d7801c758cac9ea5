/*
 * Supplies the drawing hooks that the console's sliders and alert windows call: the pop-up fonts
 * and placement, the thumb radius the slider maps mouse drags with, the value bubble, and a
 * rounded alert box that draws its own warning sign. FaderLookandFeel keeps the bubble and thumb
 * radius of SliderLookandFeel and changes only the font and the placement. The thumb radius asks a
 * Fader for its cap height, so drags follow the drawn cap only on sliders that are Fader objects.
 */
#include "ZCLookAndFeel.h"

#include "ZCWidgets.h"

juce::Font SliderLookandFeel::getSliderPopupFont(juce::Slider&)
{
    return juce::Font(20.0f, juce::Font::bold);
}

int SliderLookandFeel::getSliderThumbRadius(juce::Slider& slider)
{
    // A Fader without a valid cap image reports a height of 0, so its thumb radius is 0.
    if (auto* fader = dynamic_cast<Fader*>(&slider))
        return fader->getFaderHeight() / 2;
    return slider.getWidth() / 2;
}

void SliderLookandFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                   const juce::Rectangle<float>& body)
{
    juce::Path bubble;
    // The union of the body and a 1-pixel box at the tip gives addBubble room for the arrow; the
    // corner is at most 15 and at most a fifth of either side, e.g. a 60 by 30 body gives jmin(15,
    // 12, 6) = 6.
    bubble.addBubble(body.reduced(0.5f), body.getUnion(juce::Rectangle<float>(tip.x, tip.y, 1.0f, 1.0f)), tip, 5.0f,
                     juce::jmin(15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));
    g.setColour(juce::Colour(0xff24343f));
    g.fillPath(bubble);
    g.setColour(juce::Colours::antiquewhite);
    g.strokePath(bubble, juce::PathStrokeType(1.0f));
}

void MessageBoxLook::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                  juce::TextLayout& textLayout)
{
    constexpr float corner = 4.0f;
    const auto bounds = alert.getLocalBounds().reduced(1).toFloat();
    g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds, corner);
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    // The fill is inset by 1 pixel and the 2-pixel outline runs on the full bounds, so the stroke
    // covers the fill's edge.
    g.drawRoundedRectangle(alert.getLocalBounds().toFloat(), corner, 2.0f);

    auto textBox = textArea.toFloat();
    if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
    {
        // At the left of the text (which the window made room for), level with it.
        const float size = juce::jmin(44.0f, textBox.getHeight() - 8.0f, float(alert.getHeight()) - 24.0f);
        // Centred on the laid-out text's height, but never placed above the top of the text box.
        const juce::Rectangle<float> sign(textBox.getX(), textBox.getY() + juce::jmax(0.0f, (textLayout.getHeight() - size) / 2.0f),
                                          size, size);
        juce::Path triangle;
        triangle.addTriangle(sign.getCentreX(), sign.getY(), sign.getRight(), sign.getBottom(), sign.getX(),
                             sign.getBottom());
        g.setColour(juce::Colour(0xffe8a317));
        g.fillPath(triangle.createPathWithRoundedCorners(4.0f));
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font(size * 0.6f, juce::Font::bold));
        // The glyph is drawn in the lower 70 % of the sign, where the triangle is wide enough to
        // hold it.
        g.drawText("!", sign.withTrimmedTop(size * 0.3f), juce::Justification::centred, false);
        // The text then starts after the sign plus a 16-pixel gap.
        textBox.removeFromLeft(size + 16.0f);
    }
    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, textBox);
}

juce::Font FaderLookandFeel::getSliderPopupFont(juce::Slider&)
{
    return juce::Font(14.0f, juce::Font::bold);
}

int FaderLookandFeel::getSliderPopupPlacement(juce::Slider&)
{
    // Beside the fader: above it sits the fader's name display.
    return juce::BubbleComponent::left | juce::BubbleComponent::right;
}
