#include "ScreenEQKest.h"

#include "ZemDefsDisplay.h"

using namespace ScreenDyn_EQKest;

ScreenEQKest::ScreenEQKest(ZCLocalProcessorData& consoleState) : ScreenBase(consoleState, "Silk_Kest_png", 562, 121)
{
    for (int i = 0; i < numKnobs; ++i)
    {
        const int type = KnobType[size_t(i)];
        // Each knob keeps the size of its own face.
        const juce::Image face = zemDefs::getImage(zemDefs::knobImagesData[size_t(type)].face);
        knobSizes[size_t(i)] = { face.getWidth(), face.getHeight() };
        // Created ring first, then cap: the cap lies on top of its ring.
        if (auto* knob = addKnob(i, KnobToParam[size_t(i)], type,
                                 faceLayer | shadowLayer | extraShadowLayer | notInFocusLayer))
            knob->setRotaryAngles(juce::degreesToRadians(float(KnobArcs[size_t(i)].first)),
                                  juce::degreesToRadians(float(KnobArcs[size_t(i)].second)), true);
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
    applyKnobHandling(1.0);
}
