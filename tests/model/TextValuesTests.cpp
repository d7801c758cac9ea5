/*
 * Tests the display laws that turn a normalised 0–1 value into the text a host shows, along with
 * their arithmetic helpers and the per-control dispatch. A DebugCapture is created just before a
 * call and read afterwards for the number of assertions the call raised. In-range inputs must
 * raise none. Bad inputs (out of range, infinite, NaN, or not a control) must raise at least one
 * and then behave as the clamped value. allLaws lets cross-law properties run in one loop, and
 * targetOf unwraps a TextFunction so it can be compared with a plain function pointer.
 */
#include "DebugCapture.h"
#include "EQLookupTables.h"
#include "TextValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TextValues;

namespace
{
using Law = std::string (*)(float, int);

// Pairs a law with its name so a failure says which law broke.
struct NamedLaw
{
    const char* name;
    Law law;
};

// Each listed law takes (value, maximum length). IgnoreTheMaximumLength relies on this list to
// cover the laws.
const std::vector<NamedLaw> allLaws {
    { "toFaderText", toFaderText },         { "toFaderOuput", toFaderOuput },
    { "toRevText", toRevText },             { "toCompRatioText", toCompRatioText },
    { "toCompThreshText", toCompThreshText }, { "toCompRelText", toCompRelText },
    { "toGateRangeText", toGateRangeText }, { "toGateThreshText", toGateThreshText },
    { "toGateRelText", toGateRelText },     { "getDb16Text", getDb16Text },
    { "getDb12Text", getDb12Text },         { "getDb12_18Text", getDb12_18Text },
    { "getEQ4LevelText", getEQ4LevelText }, { "getEQ4HPFreqText", getEQ4HPFreqText },
    { "getEQ4LoFreqText", getEQ4LoFreqText }, { "getEQ4M1FreqText", getEQ4M1FreqText },
    { "getEQ4M2FreqText", getEQ4M2FreqText }, { "getEQ4HiFreqText", getEQ4HiFreqText },
};

// std::function::target<Law>() gives a pointer only when the stored callable is exactly a Law
// function pointer. For an empty function or any other callable this returns nullptr, which then
// fails the comparison with the expected law.
Law targetOf(const TextFunction& function)
{
    const Law* target = function.target<Law>();
    return target ? *target : nullptr;
}

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

// Exact texts with no assertion. For example, the fader reads "Cut" at 0, "0.0" at 0.765 and
// "10.0" at the top, while compressor ratio and gate range reach "inf" at 1.0.
TEST(DisplayLaws, ShowTheConsoleMarkings)
{
    struct Case
    {
        Law law;
        float value;
        const char* text;
    };
    const std::vector<Case> cases {
        { toFaderText, 0.0f, "Cut" },       { toFaderText, 0.1451f, "-40.0" }, { toFaderText, 0.5f, "-10.4" },
        { toFaderText, 0.765f, "0.0" },     { toFaderText, 0.9f, "5.7" },      { toFaderText, 1.0f, "10.0" },
        { toFaderOuput, 0.0f, "Cut" },      { toFaderOuput, 0.765f, "-10.0" }, { toFaderOuput, 1.0f, "0.0" },
        { toRevText, 0.0f, "Cut" },         { toRevText, 0.5f, "-15.0" },      { toRevText, 0.765f, "-5.9" },
        { toRevText, 1.0f, "0.0" },         { toCompRatioText, 0.0f, "1.0" },  { toCompRatioText, 0.1f, "1.6" },
        { toCompRatioText, 0.5f, "5.0" },   { toCompRatioText, 0.9f, "29.9" }, { toCompRatioText, 1.0f, "inf" },
        { toCompThreshText, 0.0f, "10.0" }, { toCompThreshText, 0.5f, "-5.0" }, { toCompThreshText, 1.0f, "-20.0" },
        { toCompRelText, 0.0f, "0.100" },   { toCompRelText, 0.5f, "0.400" },  { toCompRelText, 0.9f, "2.666" },
        { toCompRelText, 1.0f, "4.000" },   { toGateRangeText, 0.0f, "0.0" },  { toGateRangeText, 0.5f, "20.0" },
        { toGateRangeText, 1.0f, "inf" },   { toGateThreshText, 0.0f, "-30.0" }, { toGateThreshText, 0.75f, "0.5" },
        { toGateThreshText, 1.0f, "10.0" }, { toGateRelText, 0.5f, "0.400" },  { getDb16Text, 0.0f, "-16.0" },
        { getDb16Text, 0.5f, "0.0" },       { getDb16Text, 0.51f, "0.3" },     { getDb16Text, 1.0f, "16.0" },
        { getDb12Text, 0.0f, "-12.0" },     { getDb12Text, 1.0f, "12.0" },
        { getDb12_18Text, 1.0f, "12.0 / HQ:18.0" }, { getDb12_18Text, 0.0f, "-12.0 / HQ:-18.0" },
        { getEQ4LevelText, 0.5f, "    0" }, { getEQ4LevelText, 1.0f, "+18.0" }, { getEQ4LevelText, 0.0f, "-18.0" },
        { getEQ4HPFreqText, 0.0f, " 32" },  { getEQ4LoFreqText, 1.0f, "  340" }, { getEQ4M1FreqText, 1.0f, "1.47K" },
        { getEQ4M2FreqText, 0.0f, "1.35K" }, { getEQ4HiFreqText, 1.0f, "18.8K" },
    };
    for (const Case& c : cases)
    {
        // A fresh capture per case, so the zero-assertion check covers only this one call.
        DebugCapture capture;
        // 25 is the maximum-length argument, which the laws do not use (see
        // IgnoreTheMaximumLength).
        EXPECT_EQ(c.law(c.value, 25), c.text) << "value " << c.value;
        EXPECT_EQ(capture.assertions(), 0);
    }
}

// A host snaps the fader's default 0.765 to the 1/255 grid (195/255, a hair below 0 dB):
// the text must still read 0.0, never "-0.0".
TEST(DisplayLaws, AValueThatCutsToZeroFromBelowHasNoMinusSign)
{
    // 195/255 ≈ 0.7647 lies just under 0.765, so the fader gives a tiny negative dB that is cut
    // toward zero and must not keep its sign.
    EXPECT_EQ(toFaderText(195.0f / 255.0f, 25), "0.0");
    // getDb16Text runs from -16 at 0 through 0 at 0.5, so 0.499 gives about -0.03, which truncates
    // to zero.
    EXPECT_EQ(getDb16Text(0.499f, 25), "0.0");
    // A value that does not truncate to zero keeps its minus. 0.4999 gives about -4.997 on this
    // law (10 at 0, -5 at 0.5), shown cut to "-4.9" rather than rounded to "-5.0".
    EXPECT_EQ(toCompThreshText(0.4999f, 25), "-4.9");
}

TEST(DisplayLaws, IgnoreTheMaximumLength)
{
    // A law that trimmed its text to the limit would give different results for 1 and 100.
    for (const NamedLaw& l : allLaws)
        EXPECT_EQ(l.law(0.3f, 1), l.law(0.3f, 100)) << l.name;
}

TEST(DisplayLaws, FaderAsKnobDrawsZeroDecibelsAtItsMark)
{
    // Fader-to-knob mapping: the 0 dB fader mark 0.765 lands at knob 0.698, 0.41 maps to 0.502,
    // and both ends stay put.
    const std::vector<std::pair<float, float>> cases { { 0.0f, 0.0f }, { 0.41f, 0.502f }, { 0.765f, 0.698f }, { 1.0f, 1.0f } };
    for (const auto& [fader, knob] : cases)
        EXPECT_FLOAT_EQ(toSFKnobValue(ChFader, fader), knob) << fader;
    // The expected MnFader value interpolates linearly between knob points 0.502 and 0.596 across
    // a fader span of 0.245 starting at 0.41. That puts 0.5 at 0.09/0.245 ≈ 0.367 of the way,
    // about 0.537.
    EXPECT_NEAR(toSFKnobValue(MnFader, 0.5f), 0.502f + (0.596f - 0.502f) * (0.09f / 0.245f), 1e-6f);
}

// Each pair is a bad input and the in-range value it must behave like. Both infinities and -1e30
// map to the nearer end.
TEST(DisplayLaws, EveryLawClampsBadInputAfterAnAssertion)
{
    // NaN is treated like the bottom of the range.
    const std::vector<std::pair<float, float>> badInputs { { -0.5f, 0.0f }, { 1.5f, 1.0f }, { -infinity, 0.0f },
                                                           { infinity, 1.0f },   { notANumber, 0.0f },  { -1e30f, 0.0f } };
    for (const NamedLaw& l : allLaws)
        for (const auto& [bad, clamped] : badInputs)
        {
            DebugCapture capture;
            // Each law must assert at least once and write debug output, then return exactly the
            // text of the clamped input, never a "nan".
            const std::string text = l.law(bad, 25);
            EXPECT_GE(capture.assertions(), 1) << l.name << " at " << bad;
            EXPECT_FALSE(capture.output().empty());
            EXPECT_EQ(text, l.law(clamped, 25)) << l.name << " at " << bad;
            EXPECT_EQ(text.find("nan"), std::string::npos) << l.name;
        }

    for (const auto& [bad, clamped] : badInputs)
    {
        DebugCapture capture;
        // toSFKnobValue returns the clamped number itself and asserts exactly once, not merely at
        // least once.
        EXPECT_EQ(toSFKnobValue(0, bad), clamped) << bad;
        EXPECT_EQ(capture.assertions(), 1);
    }
}

// Covers every control, including choice controls, with doubles such as 1e300 that are beyond
// float range, plus NaN. The text must be non-empty, must not contain "nan", and must follow at
// least one assertion.
TEST(DisplayLaws, KnobStringsOfBadInputNeverShowNan)
{
    for (int control = 0; control < getMaxControls(); ++control)
        for (double bad : { -2.0, 2.0, 1e300, -1e300, static_cast<double>(infinity), static_cast<double>(notANumber) })
        {
            DebugCapture capture;
            const std::string text = getKnobString(static_cast<ZemControls>(control), bad);
            EXPECT_EQ(text.find("nan"), std::string::npos) << control;
            EXPECT_FALSE(text.empty());
            EXPECT_GE(capture.assertions(), 1) << control << " at " << bad;
        }
}

TEST(LawArithmetic, CheckValueClampsToZeroToOne)
{
    const std::vector<std::pair<float, float>> cases { { 0.0f, 0.0f }, { 0.3f, 0.3f }, { 1.0f, 1.0f },
                                                       { -0.1f, 0.0f }, { 1.1f, 1.0f }, { notANumber, 0.0f } };
    for (const auto& [in, out] : cases)
    {
        DebugCapture capture;
        EXPECT_EQ(checkValue(in), out) << in;
        // NaN fails both comparisons, so it also expects exactly one assertion while returning 0.
        EXPECT_EQ(capture.assertions(), (in >= 0.0f && in <= 1.0f) ? 0 : 1) << in;
    }
}

TEST(LawArithmetic, RoundMeCutsTowardsZero)
{
    struct Case
    {
        float value;
        int places;
        float result;
    };
    const std::vector<Case> cases { { -5.92f, 1, -5.9f }, { 2.6667f, 3, 2.666f }, { 5.76f, 1, 5.7f },
                                    { -10.485f, 1, -10.4f }, { 7.0f, 0, 7.0f },  { 0.04f, 1, 0.0f } };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(roundMe(c.value, c.places), c.result) << c.value;
}

TEST(LawArithmetic, PiecewiseLawsHitBreakpointsExactlyAndGiveZeroBeyondTheLast)
{
    // At each of the 9 fader breakpoints the law must return the point's value exactly, with no
    // interpolation error.
    for (const ValueToPos& point : faderPos)
        EXPECT_EQ(valueToLaw(point.position, faderPos, 9), static_cast<float>(point.value)) << point.position;
    // This overload takes positions and values as separate arrays of 7.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(valueToLaw(fixedPoints[i], fixedPoints, GateRangePositions, 7), GateRangePositions[i]);

    // Two points, (0, 0) and (0.5, 10): halfway gives 5. Past the last position the result is 0,
    // not the last value 10.
    const ValueToPos shortLaw[2] { { 0.0f, 0 }, { 0.5f, 10 } };
    EXPECT_EQ(valueToLaw(0.25f, shortLaw, 2), 5.0f);
    EXPECT_EQ(valueToLaw(0.8f, shortLaw, 2), 0.0f);
}

TEST(LawArithmetic, ConvertToTextIndexesByTheIntegerPartOfTheScaledValue)
{
    const char* const texts[4] { "a", "b", "c", "d" };
    // With 4 texts the value is scaled by the last index 3 and truncated: 0.33×3 = 0.99 gives "a",
    // 0.34×3 = 1.02 gives "b", 0.99×3 = 2.97 gives "c", and only 1.0 reaches "d".
    const std::vector<std::pair<float, const char*>> cases { { 0.0f, "a" }, { 0.33f, "a" }, { 0.34f, "b" },
                                                             { 0.99f, "c" }, { 1.0f, "d" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(convertToText(value, 0, 4, texts), text) << value;
    // The same rule on an EQ table sends 0.5 to index 127 and 1.0 to index 255.
    EXPECT_EQ(convertToText(0.5f, 0, eqLookupSize, EQ4LoFreqLookup), EQ4LoFreqLookup[127]);
    EXPECT_EQ(convertToText(1.0f, 0, eqLookupSize, EQ4LoFreqLookup), EQ4LoFreqLookup[255]);
}

// Controls that share a law, and the unit label written into the caller's string. A nullptr label
// (ratio, gate range) means the caller's text must be left untouched.
TEST(Dispatch, EachContinuousControlHasItsLawAndUnit)
{
    struct Case
    {
        std::vector<ZemControls> controls;
        Law law;
        const char* label; // nullptr: the caller's label is left alone
    };
    const std::vector<Case> cases {
        { { HPFFreqTn }, getEQ4HPFreqText, "Hz" },
        { { LoFreqTn }, getEQ4LoFreqText, "Hz" },
        { { LoLevelTn, M1LevelTn, M2LevelTn, HiLevelTn }, getEQ4LevelText, "dB" },
        { { M1FreqTn }, getEQ4M1FreqText, "Hz" },
        { { M2FreqTn }, getEQ4M2FreqText, "Hz" },
        { { HiFreqTn }, getEQ4HiFreqText, "Hz" },
        { { LoLevelKest, HiLevelKest }, getDb16Text, "dB" },
        { { M1LevelKest }, getDb12_18Text, "dB" },
        { { CompRatio }, toCompRatioText, nullptr },
        { { CompThres }, toCompThreshText, "dB" },
        { { CompRel }, toCompRelText, "S" },
        { { CompCompMakeUp }, getDb12Text, "dB" },
        { { GateRange }, toGateRangeText, nullptr },
        { { GateThres }, toGateThreshText, "dB" },
        { { GateRel }, toGateRelText, "S" },
        { { ChFader, MnFader, MasterFader1, MasterFader2, MasterFader3, MasterFader4, MasterFader5, MasterFader6,
            MasterFader7, MasterFader8 },
          toFaderText, "dB" },
        { { MasterFaderLR }, toFaderOuput, "dB" },
        { { MasterRev1, MasterRev2, MasterRev3, MasterRev4 }, toRevText, "dB" },
    };
    int withLaw = 0;
    for (const Case& c : cases)
        for (ZemControls control : c.controls)
        {
            // The label is pre-filled so that a law which writes no label shows up as "caller's"
            // left in place.
            std::string label = "caller's";
            EXPECT_EQ(targetOf(getTextFunction(control, label)), c.law) << control;
            EXPECT_EQ(label, c.label ? c.label : "caller's") << control;
            ++withLaw;
        }

    // Exactly the continuous controls have a law; toggles and choices show their choices.
    int continuous = 0;
    // Every control is then checked against its hasChoices flag. A non-choice control must get a
    // law, while a choice control gets none and leaves the label empty. Matching counts mean the
    // list above names as many controls as have a law.
    for (int control = 0; control < getMaxControls(); ++control)
    {
        const bool hasChoices = zemDefs::getZemDataCtrl(control).hasChoices;
        continuous += hasChoices ? 0 : 1;
        std::string label;
        EXPECT_EQ(static_cast<bool>(getTextFunction(static_cast<ZemControls>(control), label)), !hasChoices) << control;
        EXPECT_TRUE(!hasChoices || label.empty()) << control;
    }
    EXPECT_EQ(withLaw, continuous);
}

TEST(Dispatch, AValueThatIsNotAControlHasNoLawAfterAnAssertion)
{
    DebugCapture capture;
    std::string label = "kept";
    // 108 is one past the last control. The call must return an empty function, keep the label and
    // assert once.
    EXPECT_FALSE(getTextFunction(static_cast<ZemControls>(108), label));
    EXPECT_EQ(label, "kept");
    EXPECT_EQ(capture.assertions(), 1);
}

// The host shows the law's text and the parameter label side by side.
TEST(Dispatch, HostTextAndLabelReadAsTheConsoleMarking)
{
    struct Case
    {
        ZemControls control;
        float value;
        const char* text;
        const char* label;
    };
    // Ratio and gate range expect "" because the label starts empty and their laws leave it alone.
    const std::vector<Case> cases {
        { ChFader, 0.765f, "0.0", "dB" },  { GateRange, 1.0f, "inf", "" }, { CompRatio, 1.0f, "inf", "" },
        { CompRel, 0.5f, "0.400", "S" },   { HiFreqTn, 1.0f, "18.8K", "Hz" }, { MasterFaderLR, 1.0f, "0.0", "dB" },
    };
    for (const Case& c : cases)
    {
        std::string label;
        const TextFunction law = getTextFunction(c.control, label);
        // ASSERT ends this test on a missing law, since calling an empty std::function throws
        // std::bad_function_call.
        ASSERT_TRUE(law) << c.control;
        EXPECT_EQ(law(c.value, 25), c.text) << c.control;
        EXPECT_EQ(label, c.label) << c.control;
    }
    // The fader case above uses 0.765 because that is the channel fader's default, so a freshly
    // loaded fader reads "0.0 dB".
    EXPECT_EQ(zemDefs::getZemDataCtrl(ChFader).defaultValue, 0.765f);
}

// For a continuous control the law's text is followed by a space and the unit. Unitless laws keep
// that space ("5.0 ", "inf "), and "Cut" shows no unit. A choice control shows its choice text
// instead: LoPkTn at 0.0 reads "On" because its list starts with "On", and DynSC at 0.5 picks
// index 1, "Key On".
TEST(KnobStrings, JoinTextAndUnitOrShowTheChoice)
{
    struct Case
    {
        ZemControls control;
        double value;
        const char* text;
    };
    const std::vector<Case> cases {
        { ChFader, 0.765, "0.0 dB" },    { ChFader, 0.0, "Cut" },         { CompRel, 0.5, "0.400 S" },
        { LoFreqKest, 1.0, "220 Hz" },   { LoPkTn, 0.0, "On" },           { LoPkTn, 1.0, "Off" },
        { CompRatio, 0.5, "5.0 " },      { GateRange, 1.0, "inf " },      { MasterRev1, 0.0, "Cut" },
        { LoLevelTn, 0.5, "    0 dB" },  { M1FreqKest, 1.0, "7.2 KHz" },  { DynSC, 0.5, "Key On" },
        { HPFTn, 1.0, "On" },            { M1LevelKest, 1.0, "12.0 / HQ:18.0 dB" },
    };
    for (const Case& c : cases)
    {
        DebugCapture capture;
        EXPECT_EQ(getKnobString(c.control, c.value), c.text) << c.control << " at " << c.value;
        EXPECT_EQ(capture.assertions(), 0);
    }
}
