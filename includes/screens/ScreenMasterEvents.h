// The upper master panel: the four reverb returns with their on buttons, the six
// aux masters, the LR insert and the IMR switch. No overlay of its own: the master
// background shows through.
#pragma once

#include "ScreenBase.h"

#include <array>

namespace ScreenMasterEvents_NS
{
constexpr int numKnobs = 4;
constexpr std::array<int, numKnobs> KnobToParam { MasterRev1, MasterRev2, MasterRev3, MasterRev4 };
constexpr std::array<int, numKnobs> KnobType { 9, 9, 9, 9 }; // the traditional blue knob
constexpr std::array<int, numKnobs> knobPosX { 16, 153, 290, 427 };
constexpr std::array<int, numKnobs> knobPosY { 9, 9, 9, 9 };

constexpr int numButtons = 12;
constexpr std::array<int, numButtons> ButtonToParam { MasterRevOn1, MasterRevOn2, MasterRevOn3, MasterRevOn4,
                                                      MasterAux1,   MasterAux2,   MasterAux3,   MasterAux4,
                                                      MasterAux5,   MasterAux6,   MasterLRIns,  MasterIMR };
constexpr std::array<int, numButtons> ButtonType { 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 1, 1 };
constexpr std::array<const char*, numButtons> ButtonTexts {
    "Button_on_png",    "Button_on_png",    "Button_on_png",    "Button_on_png",
    "Button_aux_1_png", "Button_aux_2_png", "Button_aux_3_png", "Button_aux_4_png",
    "Button_aux_5_png", "Button_aux_6_png", "Button_Ins_png",   "Button_IMR_png"
};
// Each button is placed 9 pixels left of and above its table entry.
constexpr int buttonInset = 9;
constexpr std::array<int, numButtons> buttonPosX { 104, 241, 380, 516, 19, 78, 138, 196, 255, 314, 446, 505 };
constexpr std::array<int, numButtons> buttonPosY { 61, 61, 61, 61, 110, 110, 110, 110, 110, 110, 110, 110 };
} // namespace ScreenMasterEvents_NS

class ScreenMasterEvents : public ScreenBase
{
public:
    explicit ScreenMasterEvents(ZCLocalProcessorData& state);

    void resized() override;

protected:
    void refresh() override;
};
