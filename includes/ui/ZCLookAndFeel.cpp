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

juce::Font FaderLookandFeel::getSliderPopupFont(juce::Slider&)
{
    return juce::Font(14.0f, juce::Font::bold);
}

int FaderLookandFeel::getSliderPopupPlacement(juce::Slider&)
{
    return juce::BubbleComponent::above;
}
