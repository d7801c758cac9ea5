// The Tern EQ row of the channel strip: high-pass filter and four bands with their
// shelf/peak and bypass switches.
#pragma once

#include "ScreenBase.h"

#include <array>

namespace ScreenEQTern_NS
{
constexpr int numKnobs = 9;
constexpr std::array<int, numKnobs> KnobToParam { HPFFreqTn, LoFreqTn, LoLevelTn, M1FreqTn, M1LevelTn,
                                                  M2FreqTn,  M2LevelTn, HiFreqTn, HiLevelTn };
constexpr std::array<int, numKnobs> KnobType { 1, 0, 0, 1, 1, 2, 2, 3, 3 }; // dark blue, black, medium, light blue
constexpr std::array<int, numKnobs> knobPosX { 28, 140, 194, 276, 330, 412, 466, 550, 604 };
constexpr std::array<int, numKnobs> knobPosY { 9, 9, 57, 9, 57, 9, 57, 9, 57 };

constexpr int numButtons = 4;
constexpr std::array<int, numButtons> ButtonToParam { HPFTn, LoPkTn, HiPkTn, BypassTn };
constexpr std::array<int, numButtons> ButtonType { 4, 4, 4, 1 };
constexpr std::array<const char*, numButtons> ButtonTexts { "Button_HP_filter_png", "Button_HP_shelf_png",
                                                            "Button_LP_shelf_png", "Button_bypass_png" };
constexpr std::array<int, numButtons> buttonPosX { 32, 145, 554, 626 };
constexpr std::array<int, numButtons> buttonPosY { 64, 64, 64, -3 };
} // namespace ScreenEQTern_NS

class ScreenEQTern : public ScreenBase
{
public:
    explicit ScreenEQTern(ZCLocalProcessorData& state);

    void resized() override;

protected:
    void refresh() override;
    // The shelf buttons read "On" at 0: lit when their parameter is 0.
    bool buttonIsOn(int j, float value) const override;
};
