// Look and feel of the console knobs and faders: the value pop-up's font,
// bubble and placement, and the thumb size the slider maps mouse drags with.
// The widgets paint themselves from bitmaps; nothing else is drawn here.
#pragma once

#include <JuceHeader.h>

class SliderLookandFeel : public juce::LookAndFeel_V2
{
public:
    juce::Font getSliderPopupFont(juce::Slider&) override;
    // Half the cap height for a fader (so drags follow the drawn cap), half the width otherwise.
    int getSliderThumbRadius(juce::Slider& slider) override;
    void drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
};

// Message boxes with their warning sign drawn whole beside the text (the framework's
// own draws it larger than a short box and cuts it off at the corner).
class MessageBoxLook : public juce::LookAndFeel_V4
{
public:
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
};

class FaderLookandFeel : public SliderLookandFeel
{
public:
    juce::Font getSliderPopupFont(juce::Slider&) override;
    int getSliderPopupPlacement(juce::Slider&) override;
};
