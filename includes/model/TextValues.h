// Laws that turn a normalised control value (0…1) into the text the console
// marks it with (dB, Hz, ratio, seconds), and the dispatch that picks a law and
// a unit label for each control. Every law is a pure function over constant
// tables: safe from any thread, no state.
#pragma once

#include "ZemDefs.h"

#include <cstdint>
#include <functional>
#include <string>

namespace TextValues
{
// A breakpoint of a law whose outputs are whole numbers.
struct ValueToPos
{
    float position;
    int32_t value;
};

// Fader law in dB; −102 is the bottom stop and shows as "Cut".
inline constexpr ValueToPos faderPos[9] {
    { 0.0f, -102 }, { 0.1451f, -40 }, { 0.2667f, -30 }, { 0.3843f, -20 }, { 0.5059f, -10 },
    { 0.6275f, -5 }, { 0.765f, 0 },   { 0.882f, 5 },    { 1.0f, 10 },
};
// Reverb return law in dB.
inline constexpr ValueToPos revPos[5] { { 0.0f, -102 }, { 0.21f, -30 }, { 0.5f, -15 }, { 0.792f, -5 }, { 1.0f, 0 } };
inline constexpr int32_t cutStop = -102;

// Seven-point laws of the compressor and gate: shared positions, one output list each.
inline constexpr float fixedPoints[7] { 0.0f, 0.165f, 0.33f, 0.5f, 0.65f, 0.85f, 1.0f };
inline constexpr float CompRatioPositions[7] { 1.0f, 2.0f, 3.0f, 5.0f, 8.0f, 20.0f, 50.0f };
inline constexpr float CompThreshPositions[7] { 10.0f, 5.0f, 0.0f, -5.0f, -10.0f, -15.0f, -20.0f };
inline constexpr float CompRelPositions[7] { 0.1f, 0.15f, 0.2f, 0.4f, 1.0f, 2.0f, 4.0f };
inline constexpr float GateRangePositions[7] { 0.0f, 5.0f, 10.0f, 20.0f, 30.0f, 35.0f, 50.0f };
inline constexpr float GateThreshPositions[7] { -30.0f, -25.0f, -20.0f, -12.0f, -4.0f, 5.0f, 10.0f };
inline constexpr float GateRelPositions[7] { 0.1f, 0.15f, 0.2f, 0.4f, 1.0f, 2.0f, 4.0f };
// The top of the ratio and gate-range laws shows as "inf".
inline constexpr float infiniteOutput = 50.0f;

// Fader drawn as a knob: fader values and the knob positions they are drawn at (0 dB at 0.698).
inline constexpr float sfLawValues[7] { 0.0f, 0.41f, 0.655f, 0.765f, 0.91f, 0.953f, 1.0f };
inline constexpr float sfLawPositions[7] { 0.0f, 0.502f, 0.596f, 0.698f, 0.8f, 0.902f, 1.0f };

// (value, maximum length) → text; every law ignores the maximum length.
using TextFunction = std::function<std::string(float value, int maximumStringLength)>;

// Clamps to 0…1; anything outside (NaN included, which becomes 0) raises a debug assertion.
float checkValue(float value);

// Piecewise-linear law; a value on a breakpoint yields that breakpoint's output exactly.
float valueToLaw(float value, const ValueToPos* breakpoints, int count);
float valueToLaw(float value, const float* positions, const float* outputs, int count);

// Cuts `value` to `places` decimals towards zero.
float roundMe(float value, int places);

std::string toFader(float value, float offset);
std::string toRev(float value, float offset);
std::string toComp(float value, const float* outputs, int places);
std::string todBs(float value, float range);
// texts[integer part of value × (count − 1)]; the second argument is not used.
std::string convertToText(float value, int ignored, int count, const char* const* texts);

// The laws, usable wherever a TextFunction is wanted.
std::string toFaderText(float value, int maximumStringLength);
std::string toFaderOuput(float value, int maximumStringLength); // LR output: the fader law 10 dB down
std::string toRevText(float value, int maximumStringLength);
std::string toCompRatioText(float value, int maximumStringLength);
std::string toCompThreshText(float value, int maximumStringLength);
std::string toCompRelText(float value, int maximumStringLength);
std::string toGateRangeText(float value, int maximumStringLength);
std::string toGateThreshText(float value, int maximumStringLength);
std::string toGateRelText(float value, int maximumStringLength);
std::string getDb16Text(float value, int maximumStringLength);
std::string getDb12Text(float value, int maximumStringLength);
std::string getDb12_18Text(float value, int maximumStringLength);
std::string getEQ4LevelText(float value, int maximumStringLength);
std::string getEQ4HPFreqText(float value, int maximumStringLength);
std::string getEQ4LoFreqText(float value, int maximumStringLength);
std::string getEQ4M1FreqText(float value, int maximumStringLength);
std::string getEQ4M2FreqText(float value, int maximumStringLength);
std::string getEQ4HiFreqText(float value, int maximumStringLength);

// The control's law, or an empty function for toggles and choice controls (their texts are
// their choices). Sets `label` to the control's unit ("dB", "Hz", "S") where it has one and
// leaves it unchanged otherwise.
TextFunction getTextFunction(ZemControls control, std::string& label);

// The text a widget shows: the choice text, or the law's text followed by a space and the
// unit ("Cut" stays bare).
std::string getKnobString(ZemControls control, double value);

// Knob position at which a fader value is drawn; `control` is not used.
float toSFKnobValue(int control, float value);
} // namespace TextValues
