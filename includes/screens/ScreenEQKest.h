// The Kest EQ row of the channel strip: three concentric knobs (a stepped frequency
// ring around a level cap), the high-Q and bypass switches.
#pragma once

#include "ScreenBase.h"

#include <array>
#include <utility>

namespace ScreenEQKest_NS
{
constexpr int numKnobs = 6;
constexpr std::array<int, numKnobs> KnobToParam { LoFreqKest, LoLevelKest, M1FreqKest,
                                                  M1LevelKest, HiFreqKest, HiLevelKest };
constexpr int outerRing = 7;
constexpr int innerCap = 8;
constexpr std::array<int, numKnobs> KnobType { outerRing, innerCap, outerRing, innerCap, outerRing, innerCap };
constexpr std::array<int, numKnobs> knobPosX { 132, 132, 295, 295, 459, 459 };
constexpr std::array<int, numKnobs> knobPosY { 19, 19, 19, 19, 19, 19 };
// Rotary arcs in degrees: a stepped ring sweeps only the arc of its positions.
constexpr std::array<std::pair<int, int>, numKnobs> KnobArcs { { { 210, 330 }, { 210, 510 }, { 210, 390 },
                                                                  { 210, 510 }, { 210, 300 }, { 210, 510 } } };
// A click inside this part of a cap moves the level; around it, the frequency ring.
// 46 x 40, centred on the cap, which the artwork draws at the knob's centre (42, 42).
inline const juce::Rectangle<int> capHitArea { 19, 22, 46, 40 };

// A full knob's 300-degree sweep takes this many pixels of straight drag (the slider's own).
constexpr double fullKnobArc = 300.0;
constexpr double fullTurnDragPixels = 250.0;

constexpr int numButtons = 2;
constexpr std::array<int, numButtons> ButtonToParam { HiQ, BypassKest };
constexpr std::array<int, numButtons> ButtonType { 4, 1 };
constexpr std::array<const char*, numButtons> ButtonTexts { "Button_hi_Q_png", "Button_bypass_png" };
constexpr std::array<int, numButtons> buttonPosX { 381, 626 };
constexpr std::array<int, numButtons> buttonPosY { 35, -3 };
} // namespace ScreenEQKest_NS

class ScreenEQKest : public ScreenBase
{
public:
    explicit ScreenEQKest(ZCLocalProcessorData& state);

    void resized() override;

protected:
    void refresh() override;

private:
    std::array<juce::Point<int>, ScreenEQKest_NS::numKnobs> knobSizes;
};
