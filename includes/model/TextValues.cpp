/*
 * Turns a normalised control value into the text a panel shows. checkValue clamps the value,
 * valueToLaw interpolates it between breakpoint tables, roundMe cuts it towards zero and toFixed
 * formats it. getTextFunction picks the law and unit for each control, and getKnobString joins
 * them, or uses the control row's choice list when it has one. Level laws show their bottom stop
 * as "Cut" and the ratio and gate-range laws show their top as "inf". The EQ laws pick entries
 * from text lookup tables instead of interpolating.
 */
#include "TextValues.h"

#include "DebugOutput.h"
#include "EQLookupTables.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace TextValues
{
namespace
{
float powerOfTen(int places)
{
    // Built by repeated multiplication, so places of 0 or less give 1.
    float scale = 1.0f;
    for (int i = 0; i < places; ++i)
        scale *= 10.0f;
    return scale;
}

// Fixed-point text with `places` decimals, halves rounded up on the magnitude. A value
// that rounds to zero gets no sign: a fader a hair below 0 dB must read "0.0", not "-0.0".
std::string toFixed(float value, int places)
{
    if (!std::isfinite(value))
    {
        KOR_DEBUG_ASSERT_FALSE();
        value = 0.0f;
    }
    const double scale = static_cast<double>(powerOfTen(places));
    // Rounding works on the magnitude in double, so halves go away from zero: 0.25 with one place
    // gives round(2.5) = 3 and reads "0.3", and -0.25 reads "-0.3".
    const double magnitude = std::round(std::fabs(static_cast<double>(value)) * scale);
    // The sign comes from the rounded magnitude: -0.04 with one place gives round(0.4) = 0 and so
    // reads "0.0".
    const bool negative = value < 0.0f && magnitude != 0.0;

    char text[64];
    std::snprintf(text, sizeof text, "%s%.*f", negative ? "-" : "", places, magnitude / scale);
    return text;
}

// Numbers are cut towards zero first, so the text never shows more than the law reached.
std::string toText(float value, int places)
{
    // Example: -2.364 with one place is first cut to -2.3 and then printed as "-2.3"; toFixed
    // alone would round it to "-2.4".
    return toFixed(roundMe(value, places), places);
}

std::string toLevelText(float value, const ValueToPos* breakpoints, int count, float offset)
{
    // Example: a fader at 0.7 lies between 0.6275 (-5) and 0.765 (0), so this gives -5 + 5 ×
    // 0.0725 / 0.1375 ≈ -2.364, which toText turns into "-2.3".
    const float dB = valueToLaw(value, breakpoints, count);
    // The test uses the raw dB before the offset, so the LR output law, 10 dB down, still reads
    // "Cut" at its bottom; a value of 0 on either law gives exactly -102.
    if (dB == static_cast<float>(cutStop))
        return "Cut";
    return toText(offset + dB, 1);
}
} // namespace

float checkValue(float value)
{
    // Each out-of-range case asserts in debug builds and is clamped in all builds, so the laws
    // only ever see values in 0…1.
    if (std::isnan(value))
    {
        KOR_DEBUG_ASSERT(!std::isnan(value));
        return 0.0f;
    }
    if (value < 0.0f)
    {
        KOR_DEBUG_ASSERT(value >= 0.0f);
        return 0.0f;
    }
    if (value > 1.0f)
    {
        KOR_DEBUG_ASSERT(value <= 1.0f);
        return 1.0f;
    }
    return value;
}

float valueToLaw(float value, const ValueToPos* breakpoints, int count)
{
    value = checkValue(value);
    // Walks the segments from the start and uses the first one whose upper position reaches the
    // value; a value on an inner breakpoint therefore gets that segment's end output.
    for (int j = 1; j < count; ++j)
    {
        const ValueToPos& from = breakpoints[j - 1];
        const ValueToPos& to = breakpoints[j];
        if (to.position >= value)
            return static_cast<float>(from.value)
                   + static_cast<float>(to.value - from.value) * (value - from.position) / (to.position - from.position);
    }
    // Reached only when count is below 2 or when no position reaches the value; the shown tables
    // all end at 1.0, which a checked value never exceeds.
    return 0.0f;
}

float valueToLaw(float value, const float* positions, const float* outputs, int count)
{
    value = checkValue(value);
    for (int j = 1; j < count; ++j)
    {
        // Same walk as above, over parallel arrays with float outputs.
        if (positions[j] >= value)
            return outputs[j - 1]
                   + (outputs[j] - outputs[j - 1]) * (value - positions[j - 1]) / (positions[j] - positions[j - 1]);
    }
    return 0.0f;
}

float roundMe(float value, int places)
{
    const float scale = powerOfTen(places);
    // trunc cuts towards zero on both sides: 2.39 and -2.39 with one place become 2.3 and -2.3.
    return std::trunc(value * scale) / scale;
}

std::string toFader(float value, float offset)
{
    return toLevelText(value, faderPos, static_cast<int>(std::size(faderPos)), offset);
}

std::string toRev(float value, float offset)
{
    return toLevelText(value, revPos, static_cast<int>(std::size(revPos)), offset);
}

std::string toComp(float value, const float* outputs, int places)
{
    const float x = valueToLaw(value, fixedPoints, outputs, static_cast<int>(std::size(fixedPoints)));
    // Exact float comparison: only a value of 1.0 lands on the last breakpoint, where (1 - 0.85) /
    // (1 - 0.85) is exactly 1, so the ratio and gate-range lists give 50; the other output lists
    // never reach 50.
    if (x == infiniteOutput)
        return "inf";
    return toText(x, places);
}

std::string todBs(float value, float range)
{
    // Maps 0…1 linearly onto -range…+range: with range 16, a value of 0.75 gives 8.0 and 0 gives
    // -16.0.
    return toText((2.0f * checkValue(value) - 1.0f) * range, 1);
}

std::string convertToText(float value, int, int count, const char* const* texts)
{
    if (count < 1 || texts == nullptr)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return {};
    }
    // Truncates rather than rounds: with count 5, a value of 0.6 gives 0.6 × 4 = 2.4 and picks
    // texts[2]; only 1.0 reaches the last text.
    const auto index = static_cast<int>(checkValue(value) * static_cast<float>(count - 1));
    return texts[index];
}

std::string toFaderText(float value, int)
{
    return toFader(value, 0.0f);
}

std::string toFaderOuput(float value, int)
{
    return toFader(value, -10.0f);
}

std::string toRevText(float value, int)
{
    return toRev(value, 0.0f);
}

std::string toCompRatioText(float value, int)
{
    return toComp(value, CompRatioPositions, 1);
}

std::string toCompThreshText(float value, int)
{
    return toComp(value, CompThreshPositions, 1);
}

std::string toCompRelText(float value, int)
{
    return toComp(value, CompRelPositions, 3);
}

std::string toGateRangeText(float value, int)
{
    return toComp(value, GateRangePositions, 1);
}

std::string toGateThreshText(float value, int)
{
    return toComp(value, GateThreshPositions, 1);
}

std::string toGateRelText(float value, int)
{
    return toComp(value, GateRelPositions, 3);
}

std::string getDb16Text(float value, int)
{
    return todBs(value, 16.0f);
}

std::string getDb12Text(float value, int)
{
    return todBs(value, 12.0f);
}

// The Kest mid band: its gain at normal and at high Q.
std::string getDb12_18Text(float value, int)
{
    return todBs(value, 12.0f) + " / HQ:" + todBs(value, 18.0f);
}

std::string getEQ4LevelText(float value, int)
{
    return convertToText(value, 0, eqLookupSize, EQ4dBLookup);
}

std::string getEQ4HPFreqText(float value, int)
{
    return convertToText(value, 0, eqLookupSize, EQ4HPFreqLookup);
}

std::string getEQ4LoFreqText(float value, int)
{
    return convertToText(value, 0, eqLookupSize, EQ4LoFreqLookup);
}

std::string getEQ4M1FreqText(float value, int)
{
    return convertToText(value, 0, eqLookupSize, EQ4M1FreqLookup);
}

std::string getEQ4M2FreqText(float value, int)
{
    return convertToText(value, 0, eqLookupSize, EQ4M2FreqLookup);
}

std::string getEQ4HiFreqText(float value, int)
{
    return convertToText(value, 0, eqLookupSize, EQ4HiFreqLookup);
}

TextFunction getTextFunction(ZemControls control, std::string& label)
{
    // Records the unit in `label` as a side effect while returning the law, so that each case
    // stays one line.
    const auto withUnit = [&label](TextFunction law, const char* unit) {
        label = unit;
        return law;
    };

    switch (control)
    {
        case HPFFreqTn: return withUnit(getEQ4HPFreqText, "Hz");
        case LoFreqTn: return withUnit(getEQ4LoFreqText, "Hz");
        case LoLevelTn:
        case M1LevelTn:
        case M2LevelTn:
        case HiLevelTn: return withUnit(getEQ4LevelText, "dB");
        case M1FreqTn: return withUnit(getEQ4M1FreqText, "Hz");
        case M2FreqTn: return withUnit(getEQ4M2FreqText, "Hz");
        case HiFreqTn: return withUnit(getEQ4HiFreqText, "Hz");
        case LoLevelKest:
        case HiLevelKest: return withUnit(getDb16Text, "dB");
        case M1LevelKest: return withUnit(getDb12_18Text, "dB");
        case CompRatio: return toCompRatioText; // a ratio has no unit
        case CompThres: return withUnit(toCompThreshText, "dB");
        case CompRel: return withUnit(toCompRelText, "S");
        case CompCompMakeUp: return withUnit(getDb12Text, "dB");
        case GateRange: return toGateRangeText; // reads "inf" at the top, so no unit
        case GateThres: return withUnit(toGateThreshText, "dB");
        case GateRel: return withUnit(toGateRelText, "S");
        case ChFader:
        case MnFader:
        case MasterFader1:
        case MasterFader2:
        case MasterFader3:
        case MasterFader4:
        case MasterFader5:
        case MasterFader6:
        case MasterFader7:
        case MasterFader8: return withUnit(toFaderText, "dB");
        case MasterFaderLR: return withUnit(toFaderOuput, "dB");
        case MasterRev1:
        case MasterRev2:
        case MasterRev3:
        case MasterRev4: return withUnit(toRevText, "dB");
        default: break;
    }
    // Toggles and choice controls show their choices; anything else is not a control at all.
    KOR_DEBUG_ASSERT(control >= 0 && control < getMaxControls());
    return {};
}

std::string getKnobString(ZemControls control, double value)
{
    // Keep a wild double inside float range so the conversion is defined; checkValue still sees it as out of range.
    const auto normalised = static_cast<float>(std::isnan(value) ? value : std::fmin(std::fmax(value, -2.0), 2.0));

    // A control outside the table comes back as row 0 after a debug assertion, so the lookup never
    // indexes past the table.
    const ZemControlData row = zemDefs::getZemDataCtrl(control);
    // getChoiceIndex rounds to the nearest choice and returns 0 for NaN or a far-off value, so the
    // index stays below the number of choices.
    if (row.hasChoices)
        return row.choices[static_cast<std::size_t>(row.getChoiceIndex(normalised))];

    std::string label;
    const TextFunction law = getTextFunction(control, label);
    // Only a control with neither choices nor a law gets here; it shows the clamped value with two
    // decimals, e.g. 0.5 as "0.50".
    if (!law)
        return toFixed(checkValue(normalised), 2);

    // 25 is passed as the maximum length, which every law ignores.
    const std::string text = law(normalised, 25);
    return text == "Cut" ? text : text + " " + label;
}

float toSFKnobValue(int, float value)
{
    // Fader values are the inputs and knob positions the outputs: 0.765 (0 dB) lands on a
    // breakpoint, where the segment fraction is exactly 1, and gives 0.596 + 0.102 = 0.698.
    return valueToLaw(value, sfLawValues, sfLawPositions, static_cast<int>(std::size(sfLawValues)));
}
} // namespace TextValues
