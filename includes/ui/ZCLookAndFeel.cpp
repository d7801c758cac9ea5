#include "ZCLookAndFeel.h"

#include "ZCWidgets.h"

juce::Font SliderLookandFeel::getSliderPopupFont(juce::Slider&)
{
    return juce::Font(20.0f, juce::Font::bold);
}

int SliderLookandFeel::getSliderThumbRadius(juce::Slider& slider)
{
    if (auto* fader = dynamic_cast<Fader*>(&slider))
        return fader->getFaderHeight() / 2;
    return slider.getWidth() / 2;
}

void SliderLookandFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                   const juce::Rectangle<float>& body)
{
    juce::Path bubble;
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
    g.drawRoundedRectangle(alert.getLocalBounds().toFloat(), corner, 2.0f);

    if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
    {
        // In the space the window keeps left of the text, centred on the text.
        const float size = juce::jmin(52.0f, float(textArea.getX()) - 16.0f, bounds.getHeight() - 16.0f);
        const juce::Rectangle<float> sign((float(textArea.getX()) - size) / 2.0f, float(textArea.getCentreY()) - size / 2.0f,
                                          size, size);
        juce::Path triangle;
        triangle.addTriangle(sign.getCentreX(), sign.getY(), sign.getRight(), sign.getBottom(), sign.getX(),
                             sign.getBottom());
        g.setColour(juce::Colour(0xffe8a317));
        g.fillPath(triangle.createPathWithRoundedCorners(4.0f));
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font(size * 0.6f, juce::Font::bold));
        g.drawText("!", sign.withTrimmedTop(size * 0.3f), juce::Justification::centred, false);
    }
    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, textArea.toFloat());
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
