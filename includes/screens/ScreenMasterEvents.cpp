#include "ScreenMasterEvents.h"

using namespace ScreenMasterEvents_NS;

namespace
{
// The master knobs turn twice as far per drag speed as the channel's.
constexpr double masterVelocitySensitivity = 2.0;
} // namespace

ScreenMasterEvents::ScreenMasterEvents(ZCLocalProcessorData& consoleState) : ScreenBase(consoleState, nullptr, 564, 158)
{
    takeKnobSize("Blue_Trad_Disc_png");
    addKnobs(KnobToParam, KnobType, faceLayer | shadowLayer | notInFocusLayer | pointerLayer | extraShadowLayer);
    addButtons(ButtonToParam, ButtonType, ButtonTexts);
    resized(); // laid out at its own size until the main screen places it
}

void ScreenMasterEvents::resized()
{
    placeKnobs(knobPosX, knobPosY);
    placeButtons(buttonPosX, buttonPosY, buttonInset);
}

void ScreenMasterEvents::refresh()
{
    refreshSliders(false);
    refreshButtons();
    applyKnobHandling(masterVelocitySensitivity);
}
