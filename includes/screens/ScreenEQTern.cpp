#include "ScreenEQTern.h"

using namespace ScreenEQTern_NS;

ScreenEQTern::ScreenEQTern(ZCLocalProcessorData& consoleState) : ScreenBase(consoleState, "Silk_Ternq_png", 562, 121)
{
    takeKnobSize("TernKnob_black_png");
    // The smoked not-in-focus layer too: without it a dimmed knob only loses its highlight.
    addKnobs(KnobToParam, KnobType, faceLayer | shadowLayer | extraShadowLayer | notInFocusLayer);
    addButtons(ButtonToParam, ButtonType, ButtonTexts);
    resized(); // laid out at its own size until the main screen places it
}

void ScreenEQTern::resized()
{
    placeKnobs(knobPosX, knobPosY);
    placeButtons(buttonPosX, buttonPosY);
}

bool ScreenEQTern::buttonIsOn(int j, float value) const
{
    const int control = ButtonToParam[size_t(j)];
    if (control == LoPkTn || control == HiPkTn)
        return !(value > 0.0f);
    return ScreenBase::buttonIsOn(j, value);
}

void ScreenEQTern::refresh()
{
    refreshSliders(true);
    refreshButtons();
    applyKnobHandling(1.0);
}
