#include "ScreenEQKest.h"

#include "ZemDefsDisplay.h"

using namespace ScreenEQKest_NS;

ScreenEQKest::ScreenEQKest(ZCLocalProcessorData& consoleState) : ScreenBase(consoleState, "Silk_Kest_png", 562, 121)
{
    for (int i = 0; i < numKnobs; ++i)
    {
        const int type = KnobType[size_t(i)];
        // Each knob keeps the size of its own face.
        const juce::Image face = zemDefs::getImage(zemDefs::knobImagesData[size_t(type)].face);
        knobSizes[size_t(i)] = { face.getWidth(), face.getHeight() };
        // Created ring first, then cap: the cap lies on top of its ring.
        // The ring's pointer layer shows which of its positions is set.
        if (auto* knob = addKnob(i, KnobToParam[size_t(i)], type,
                                 faceLayer | shadowLayer | extraShadowLayer | notInFocusLayer | pointerLayer))
        {
            const auto [start, end] = KnobArcs[size_t(i)];
            knob->setRotaryAngles(juce::degreesToRadians(float(start)), juce::degreesToRadians(float(end)), true);
            if (type == outerRing)
                knob->setStraightDragOnly(true);
        }
    }
    addButtons(ButtonToParam, ButtonType, ButtonTexts);
    resized(); // laid out at its own size until the main screen places it
}

void ScreenEQKest::resized()
{
    for (int i = 0; i < numKnobs; ++i)
        if (auto* knob = getKnob(i))
        {
            knob->setBounds(knobPosX[size_t(i)], knobPosY[size_t(i)], knobSizes[size_t(i)].x, knobSizes[size_t(i)].y);
            if (KnobType[size_t(i)] == innerCap)
                knob->setCustomHitTestRect(capHitArea, true);
        }
    placeButtons(buttonPosX, buttonPosY);
}

void ScreenEQKest::refresh()
{
    refreshSliders(true);
    refreshButtons();
    if (!applyKnobHandling(1.0))
        return;
    // A ring sweeps a short arc in a few steps: a circular drag could hardly hit them, so
    // it is dragged straight, with as many pixels per degree of turn as a full knob.
    for (int i = 0; i < numKnobs; ++i)
        if (auto* knob = dynamic_cast<KnobTern*>(getKnob(i)); knob != nullptr && knob->isStraightDragOnly())
        {
            const auto [start, end] = KnobArcs[size_t(i)];
            knob->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
            knob->setMouseDragSensitivity(juce::roundToInt(fullTurnDragPixels * double(end - start) / fullKnobArc));
        }
}
