/*
 * Tests the table of control definitions: one row per ZemControls enumerator, holding its id,
 * display name, button and choice flags, choice list, range, step count and default. Helpers turn
 * rows into sorted index lists so section predicates and section membership compare as exact
 * vectors. Rows in none of continuousControls, selectorControls and choiceButtonControls are
 * expected to be Off/On toggles. Further tests fix the index/normalised-value conversions, step
 * sizes, section labels and fader name slots. They also fix the fallback that follows an assertion
 * when an index is not valid.
 */
#include "DebugCapture.h"
#include "ZemDefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

namespace
{
// at() throws std::out_of_range for a bad index, so an index past the table fails the test instead
// of reading past the end.
const ZemControlData& row(int index)
{
    return zemDefs::zemControlsData().at(static_cast<std::size_t>(index));
}

// Indices 0 to getMaxControls()-1 in ascending order, so any list filtered from it comes out
// sorted.
std::vector<int> allControls()
{
    std::vector<int> controls(static_cast<std::size_t>(getMaxControls()));
    for (int i = 0; i < getMaxControls(); ++i)
        controls[static_cast<std::size_t>(i)] = i;
    return controls;
}

std::vector<int> controlsWhere(bool (*predicate)(ZemControls))
{
    std::vector<int> result;
    for (int i : allControls())
        if (predicate(static_cast<ZemControls>(i)))
            result.push_back(i);
    return result;
}

// Both ends are included, so span(0, 12) holds 13 indices. The result is empty when first > last.
std::vector<int> span(int first, int last)
{
    std::vector<int> result;
    for (int i = first; i <= last; ++i)
        result.push_back(i);
    return result;
}

bool contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Rows with a continuous 0–1 value and no choices: Tern EQ knobs, Kest levels, compressor and gate
// knobs, every fader and the reverb returns.
const std::vector<int> continuousControls { 0,  1,  2,  3,  4,  5,  6,  7,  8,  14, 16, 18, 21, 22, 23, 24, 30, 31,
                                            32, 36, 38, 50, 55, 60, 65, 70, 75, 80, 85, 90, 100, 102, 104, 106 };
// Kest frequency selectors: choice rows that are not buttons.
const std::vector<int> selectorControls { LoFreqKest, M1FreqKest, HiFreqKest };
// Button rows whose choice list is something other than Off/On.
const std::vector<int> choiceButtonControls { LoPkTn, HiPkTn, BypassTn, BypassKest, CompBypass, DynLink, DynSC, GateBypass };
} // namespace

TEST(ControlTable, HasOneRowPerControl)
{
    // 108 is both the enumerator count and the table size. Other tests use 108 as the first index
    // that is not a control.
    EXPECT_EQ(getMaxControls(), 108);
    EXPECT_EQ(zemDefs::zemControlsData().size(), 108u);
}

// Every enumerator names its row's parameter id: the position is the control's identity on the wire and in sessions.
TEST(ControlTable, RowIdsMatchTheirEnumerators)
{
// The # operator turns each enumerator into its own spelling, so every expected id is taken from
// the enum name itself.
#define ZC_ROW(control) { control, #control }
    const std::vector<std::pair<ZemControls, const char*>> ids {
        ZC_ROW(HPFFreqTn),     ZC_ROW(LoFreqTn),      ZC_ROW(LoLevelTn),     ZC_ROW(M1FreqTn),      ZC_ROW(M1LevelTn),
        ZC_ROW(M2FreqTn),      ZC_ROW(M2LevelTn),     ZC_ROW(HiFreqTn),      ZC_ROW(HiLevelTn),     ZC_ROW(HPFTn),
        ZC_ROW(LoPkTn),        ZC_ROW(HiPkTn),        ZC_ROW(BypassTn),      ZC_ROW(LoFreqKest),    ZC_ROW(LoLevelKest),
        ZC_ROW(M1FreqKest),    ZC_ROW(M1LevelKest),   ZC_ROW(HiFreqKest),    ZC_ROW(HiLevelKest),   ZC_ROW(HiQ),
        ZC_ROW(BypassKest),    ZC_ROW(CompRatio),     ZC_ROW(CompThres),     ZC_ROW(CompRel),       ZC_ROW(CompCompMakeUp),
        ZC_ROW(CompBypass),    ZC_ROW(CompFast),      ZC_ROW(CompAutoMakeUp), ZC_ROW(DynLink),      ZC_ROW(DynSC),
        ZC_ROW(GateRange),     ZC_ROW(GateThres),     ZC_ROW(GateRel),       ZC_ROW(GateFast),      ZC_ROW(GateExp),
        ZC_ROW(GateBypass),    ZC_ROW(ChFader),       ZC_ROW(ChCut),         ZC_ROW(MnFader),       ZC_ROW(MnCut),
        ZC_ROW(Aux1),          ZC_ROW(Aux2),          ZC_ROW(Aux3),          ZC_ROW(Aux4),          ZC_ROW(Aux56),
        ZC_ROW(Insert1),       ZC_ROW(Insert2),       ZC_ROW(EqIn),          ZC_ROW(DynIn),         ZC_ROW(AutoCtrl),
        ZC_ROW(MasterFader1),  ZC_ROW(MasterCut1),    ZC_ROW(MasterIns1),    ZC_ROW(MasterAuxA1),   ZC_ROW(MasterAuxB1),
        ZC_ROW(MasterFader2),  ZC_ROW(MasterCut2),    ZC_ROW(MasterIns2),    ZC_ROW(MasterAuxA2),   ZC_ROW(MasterAuxB2),
        ZC_ROW(MasterFader3),  ZC_ROW(MasterCut3),    ZC_ROW(MasterIns3),    ZC_ROW(MasterAuxA3),   ZC_ROW(MasterAuxB3),
        ZC_ROW(MasterFader4),  ZC_ROW(MasterCut4),    ZC_ROW(MasterIns4),    ZC_ROW(MasterAuxA4),   ZC_ROW(MasterAuxB4),
        ZC_ROW(MasterFader5),  ZC_ROW(MasterCut5),    ZC_ROW(MasterIns5),    ZC_ROW(MasterAuxA5),   ZC_ROW(MasterAuxB5),
        ZC_ROW(MasterFader6),  ZC_ROW(MasterCut6),    ZC_ROW(MasterIns6),    ZC_ROW(MasterAuxA6),   ZC_ROW(MasterAuxB6),
        ZC_ROW(MasterFader7),  ZC_ROW(MasterCut7),    ZC_ROW(MasterIns7),    ZC_ROW(MasterAuxA7),   ZC_ROW(MasterAuxB7),
        ZC_ROW(MasterFader8),  ZC_ROW(MasterCut8),    ZC_ROW(MasterIns8),    ZC_ROW(MasterAuxA8),   ZC_ROW(MasterAuxB8),
        ZC_ROW(MasterFaderLR), ZC_ROW(MasterCutLR),   ZC_ROW(MasterAux1),    ZC_ROW(MasterAux2),    ZC_ROW(MasterAux3),
        ZC_ROW(MasterAux4),    ZC_ROW(MasterAux5),    ZC_ROW(MasterAux6),    ZC_ROW(MasterLRIns),   ZC_ROW(MasterIMR),
        ZC_ROW(MasterRev1),    ZC_ROW(MasterRevOn1),  ZC_ROW(MasterRev2),    ZC_ROW(MasterRevOn2),  ZC_ROW(MasterRev3),
        ZC_ROW(MasterRevOn3),  ZC_ROW(MasterRev4),    ZC_ROW(MasterRevOn4),
    };
#undef ZC_ROW
    // Stops the test if the list length differs from the table, before the loop indexes row i.
    ASSERT_EQ(ids.size(), 108u);
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        // The list is in enum order, so entry i must hold enumerator value i, and row i must carry
        // that enumerator's spelling as its id.
        EXPECT_EQ(ids[i].first, static_cast<int>(i)) << ids[i].second;
        EXPECT_EQ(row(static_cast<int>(i)).id, ids[i].second) << "row " << i;
    }
}

TEST(ControlTable, ParameterIdsAndNamesAreUnique)
{
    std::set<std::string> ids;
    std::set<std::string> names;
    for (const ZemControlData& data : zemDefs::zemControlsData())
    {
        // insert reports false in .second when the key is already present, which flags a
        // duplicate.
        EXPECT_TRUE(ids.insert(data.id).second) << data.id;
        EXPECT_TRUE(names.insert(data.name).second) << data.name;
    }
}

TEST(ControlTable, KeepsTheNamesHostsAlreadyShow)
{
    // A sample of display names compared character for character, spellings such as "Aut On" and
    // "Master Aux1.2 3" included.
    const std::vector<std::pair<int, std::string>> names {
        { HPFFreqTn, "Tern HP Filter Frequency" }, { HiQ, "Kest High Q" },     { CompThres, "Compressor Threshold" },
        { CompCompMakeUp, "Compressor MakeUp Gain" }, { DynSC, "SideChain" },   { GateExp, "Expander Mode" },
        { AutoCtrl, "Aut On" },                    { MasterAuxA3, "Master Aux1.2 3" }, { MasterAuxB8, "Master Aux5.6 8" },
        { MasterFaderLR, "Master Fader LR" },       { MasterIMR, "Master IMR" },  { MasterRev3, "Master Rev 3" },
        { MasterRevOn4, "Master Rev On 4" },
    };
    for (const auto& [index, name] : names)
        EXPECT_EQ(row(index).name, name) << "row " << index;
    // Checked by raw index, tying the HiQ id to position 19 independently of the enum.
    EXPECT_EQ(row(19).id, "HiQ");
}

TEST(ControlTable, ContinuousRowsSpanZeroToOneWithoutChoices)
{
    for (int index : continuousControls)
    {
        const ZemControlData& data = row(index);
        SCOPED_TRACE(data.id);
        EXPECT_FALSE(data.isButton);
        EXPECT_FALSE(data.hasChoices);
        EXPECT_TRUE(data.choices.empty());
        EXPECT_EQ(data.getNumChoices(), 0);
        EXPECT_EQ(data.minValue, 0.0f);
        EXPECT_EQ(data.maxValue, 1.0f);
        // Reverb returns have 49 steps, and every other continuous row has 256.
        EXPECT_EQ(data.getNumberOfSteps(), isRevSection(static_cast<ZemControls>(index)) ? 49.0f : 256.0f);
    }
}

TEST(ControlTable, ToggleRowsAreOffOnButtons)
{
    for (int index : allControls())
    {
        // The three lists are skipped. Each remaining row must be a two-step Off/On button
        // defaulting to 0, except CompAutoMakeUp, which defaults to 1 (On).
        if (contains(continuousControls, index) || contains(selectorControls, index) || contains(choiceButtonControls, index))
            continue;
        const ZemControlData& data = row(index);
        SCOPED_TRACE(data.id);
        EXPECT_TRUE(data.isButton);
        EXPECT_TRUE(data.hasChoices);
        EXPECT_EQ(data.choices, (std::vector<std::string> { "Off", "On" }));
        EXPECT_EQ(data.getNumberOfSteps(), 2.0f);
        EXPECT_EQ(data.defaultValue, index == CompAutoMakeUp ? 1.0f : 0.0f);
    }
}

TEST(ControlTable, ChoiceRowsCarryTheirListsAndDefaultIndex)
{
    struct Case
    {
        ZemControls control;
        bool isButton;
        float defaultIndex;
        std::vector<std::string> choices;
    };
    // Step count equals list length, e.g. 7 for M1FreqKest. The peak switches default to index 1,
    // which is "Off" because their lists start with "On".
    const std::vector<Case> cases {
        { LoPkTn, true, 1, { "On", "Off" } },
        { HiPkTn, true, 1, { "On", "Off" } },
        { BypassTn, true, 0, { "Off", "ByPassed" } },
        { LoFreqKest, false, 0, { "Off", "35 Hz", "60 Hz", "110 Hz", "220 Hz" } },
        { M1FreqKest, false, 0, { "Off", "350 Hz", "700 Hz", "1.6 KHz", "3.2 KHz", "4.8 KHz", "7.2 KHz" } },
        { HiFreqKest, false, 0, { "Off", "16KHz", "12KHz", "10KHz" } },
        { BypassKest, true, 0, { "Off", "ByPassed" } },
        { CompBypass, true, 0, { "Off", "ByPassed" } },
        { DynLink, true, 0, { "Off", "Local Link", "Global Link" } },
        { DynSC, true, 0, { "Off", "Key On", "EQ On" } },
        { GateBypass, true, 0, { "Off", "ByPassed" } },
    };
    for (const Case& c : cases)
    {
        const ZemControlData& data = row(c.control);
        SCOPED_TRACE(data.id);
        EXPECT_EQ(data.isButton, c.isButton);
        EXPECT_TRUE(data.hasChoices);
        EXPECT_EQ(data.choices, c.choices);
        EXPECT_EQ(data.defaultValue, c.defaultIndex);
        EXPECT_EQ(data.getNumberOfSteps(), static_cast<float>(c.choices.size()));
    }
}

TEST(ControlTable, FadersDefaultToZeroDecibelsAndLRAndReverbReturnsToFullLevel)
{
    // Every fader defaults to 0.765, which the display laws show as 0.0 dB, except MasterFaderLR
    // at 1.0. The reverb returns also default to 1.0, and the remaining continuous rows default to
    // the centre 0.5.
    for (int index : controlsWhere(isFaderCtrl))
        EXPECT_EQ(row(index).defaultValue, index == MasterFaderLR ? 1.0f : 0.765f) << row(index).id;
    for (ZemControls rev : { MasterRev1, MasterRev2, MasterRev3, MasterRev4 })
        EXPECT_EQ(row(rev).defaultValue, 1.0f) << row(rev).id;
    for (int index : continuousControls)
    {
        if (isFaderCtrl(static_cast<ZemControls>(index)) || isRevSection(static_cast<ZemControls>(index)))
            continue;
        EXPECT_EQ(row(index).defaultValue, 0.5f) << row(index).id;
    }
}

// A section reset writes defaultValue straight into the normalised parameter; for every choice row
// the default index must already be that normalised value.
TEST(ControlTable, ChoiceDefaultsAreAlsoTheirNormalisedValues)
{
    for (const ZemControlData& data : zemDefs::zemControlsData())
    {
        if (!data.hasChoices)
            continue;
        // getChoiceFloat gives i/(n−1), so an index equals its own normalised value only for index
        // 0, or for index 1 of a two-item list. The defaults checked above are of those kinds.
        EXPECT_EQ(data.defaultValue, data.getChoiceFloat(static_cast<int>(data.defaultValue))) << data.id;
    }
}

TEST(ControlTable, GetZemDataCtrlHandsOutACopyOfTheRow)
{
    // The test reads id and name from its own local object.
    const ZemControlData copy = zemDefs::getZemDataCtrl(GateRange);
    EXPECT_EQ(copy.id, "GateRange");
    EXPECT_EQ(copy.name, "Gate Range");
}

TEST(ControlTable, GetZemDataCtrlFallsBackToRowZeroForAnIndexThatIsNotAControl)
{
    // One below the first row, one past the last, and a far index each fall back to row 0, whose
    // id is "HPFFreqTn", with exactly one assertion per call.
    for (int index : { -1, 108, 100000 })
    {
        DebugCapture capture;
        EXPECT_EQ(zemDefs::getZemDataCtrl(index).id, "HPFFreqTn") << index;
        EXPECT_EQ(capture.assertions(), 1) << index;
    }
}

TEST(ChoiceValues, ChoiceIndexRoundsToTheNearestIndexWithHalvesUp)
{
    struct Case
    {
        ZemControls control;
        float value;
        int index;
    };
    // getChoiceIndex scales by the last index and rounds halves up. For DynLink (3 choices),
    // 0.25×2 = 0.5 gives 1 and 0.2499×2 = 0.4998 gives 0. For M1FreqKest, 0.5×6 = 3. For HPFTn,
    // 0.5×1 = 0.5 gives 1.
    const std::vector<Case> cases {
        { M1FreqKest, 1.0f, 6 }, { M1FreqKest, 0.0f, 0 }, { M1FreqKest, 0.5f, 3 },
        { DynLink, 0.49f, 1 },   { DynLink, 0.0f, 0 },    { DynLink, 0.2499f, 0 },
        { DynLink, 0.25f, 1 },   { DynLink, 0.7499f, 1 }, { DynLink, 0.75f, 2 },
        { DynLink, 1.0f, 2 },    { HPFTn, 0.49f, 0 },     { HPFTn, 0.5f, 1 },
        { LoPkTn, 1.0f, 1 },     { HiFreqKest, 1.0f / 3.0f, 1 },
    };
    for (const Case& c : cases)
    {
        DebugCapture capture;
        EXPECT_EQ(row(c.control).getChoiceIndex(c.value), c.index) << row(c.control).id << " at " << c.value;
        EXPECT_EQ(capture.assertions(), 0);
    }
    // The top value of M1FreqKest selects its last choice, "7.2 KHz".
    EXPECT_EQ(row(M1FreqKest).choices[static_cast<std::size_t>(row(M1FreqKest).getChoiceIndex(1.0f))], "7.2 KHz");
}

TEST(ChoiceValues, ChoiceIndexOfAValueFarOutsideZeroToOneIsZeroAfterAnAssertion)
{
    // Values well outside 0–1, both infinities and NaN give index 0 with exactly one assertion.
    for (float value : { 1.5f, -1.5f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        DebugCapture capture;
        EXPECT_EQ(row(DynSC).getChoiceIndex(value), 0) << value;
        EXPECT_EQ(capture.assertions(), 1) << value;
    }
}

TEST(ChoiceValues, ChoiceIndexOfAContinuousRowIsZeroAfterAnAssertion)
{
    DebugCapture capture;
    // A continuous row has no choices, so asking for an index returns 0 after one assertion.
    EXPECT_EQ(row(ChFader).getChoiceIndex(0.7f), 0);
    EXPECT_EQ(capture.assertions(), 1);
}

TEST(ChoiceValues, ChoiceFloatIsIndexOverLastIndex)
{
    struct Case
    {
        ZemControls control;
        int index;
        float value;
    };
    // index/(n−1): DynSC 1/2 = 0.5, LoFreqKest 2/4 = 0.5, M1FreqKest 6/6 = 1.
    const std::vector<Case> cases {
        { LoPkTn, 0, 0.0f },     { LoPkTn, 1, 1.0f },     { DynSC, 1, 0.5f },        { DynSC, 2, 1.0f },
        { M1FreqKest, 0, 0.0f }, { M1FreqKest, 6, 1.0f }, { LoFreqKest, 2, 0.5f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(row(c.control).getChoiceFloat(c.index), c.value) << row(c.control).id << " index " << c.index;

    // The peak switches count "On" first, so their default index 1 means off.
    EXPECT_EQ(row(LoPkTn).choices[static_cast<std::size_t>(row(LoPkTn).getChoiceIndex(row(LoPkTn).getChoiceFloat(1)))], "Off");
}

TEST(ChoiceValues, ChoiceFloatOfAnIndexOutsideTheListIsZeroAfterAnAssertion)
{
    // DynLink has indices 0 to 2. -1, 3 and 1000 each give 0.0 after one assertion.
    for (int index : { -1, 3, 1000 })
    {
        DebugCapture capture;
        EXPECT_EQ(row(DynLink).getChoiceFloat(index), 0.0f) << index;
        EXPECT_EQ(capture.assertions(), 1) << index;
    }
}

TEST(ChoiceValues, EveryChoiceIndexSurvivesARoundTrip)
{
    // Index to float and back must return the same index. Continuous rows report 0 choices, so the
    // inner loop does not run for them.
    for (const ZemControlData& data : zemDefs::zemControlsData())
        for (int index = 0; index < data.getNumChoices(); ++index)
            EXPECT_EQ(data.getChoiceIndex(data.getChoiceFloat(index)), index) << data.id;
}

// 1/(steps−1): 49 reverb steps give 1/48, 256 fader steps give 1/255, DynLink's 3 give 0.5, and
// each Off/On row's 2 give 1.0.
TEST(Resolution, StepSizeIsOneOverStepsLessOne)
{
    EXPECT_FLOAT_EQ(row(MasterRev1).getStepSize(), 1.0f / 48.0f);
    EXPECT_FLOAT_EQ(row(ChFader).getStepSize(), 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(row(DynLink).getStepSize(), 0.5f);
    for (const ZemControlData& data : zemDefs::zemControlsData())
    {
        if (data.choices != std::vector<std::string> { "Off", "On" })
            continue;
        EXPECT_EQ(data.getStepSize(), 1.0f) << data.id;
    }
}

TEST(Sections, PredicatesSelectTheirControls)
{
    struct Case
    {
        const char* name;
        bool (*predicate)(ZemControls);
        std::vector<int> members;
    };
    // Master groups run in fives from 50 (fader, cut, ins, aux A, aux B). The master fader section
    // takes each group's fader and cut plus the LR pair 90 and 91, and the 8T insert section takes
    // the other three of each group. isFaderCtrl includes MasterFaderLR at 90, and isAutoCtrl
    // covers 36 to 49, both large fader rows included.
    const std::vector<Case> cases {
        { "isEQTernCtrl", isEQTernCtrl, span(0, 12) },
        { "isEQKestCtrl", isEQKestCtrl, span(13, 20) },
        { "isEQCtrl", isEQCtrl, span(0, 20) },
        { "isDynCtrl", isDynCtrl, span(21, 35) },
        { "isAutoCtrl", isAutoCtrl, span(36, 49) },
        { "isLargeFaderCtrl", isLargeFaderCtrl, { 36, 37 } },
        { "isMasterFaderSection", isMasterFaderSection,
          { 50, 51, 55, 56, 60, 61, 65, 66, 70, 71, 75, 76, 80, 81, 85, 86, 90, 91 } },
        { "is8TInsSection", is8TInsSection,
          { 52, 53, 54, 57, 58, 59, 62, 63, 64, 67, 68, 69, 72, 73, 74, 77, 78, 79, 82, 83, 84, 87, 88, 89 } },
        { "isMasterAuxSection", isMasterAuxSection, span(92, 99) },
        { "isRevSection", isRevSection, span(100, 107) },
        { "isFaderCtrl", isFaderCtrl, { 36, 38, 50, 55, 60, 65, 70, 75, 80, 85, 90 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlsWhere(c.predicate), c.members) << c.name;
}

TEST(Sections, PredicatesRejectValuesThatAreNotControls)
{
    // Each listed predicate must return false for -1 and 108, one on each side of the valid
    // indices.
    for (auto predicate : { isEQTernCtrl, isEQCtrl, isAutoCtrl, isMasterFaderSection, is8TInsSection, isRevSection, isFaderCtrl })
    {
        EXPECT_FALSE(predicate(static_cast<ZemControls>(-1)));
        EXPECT_FALSE(predicate(static_cast<ZemControls>(108)));
    }
}

TEST(Sections, ResettableSectionsHaveTheirLabelsAndMembers)
{
    struct Case
    {
        pluginSection section;
        const char* label;
        std::vector<int> members;
    };
    const std::vector<Case> cases {
        { sectionEQ, "EQ", span(0, 20) },
        { sectionDynamics, "Dynamics", span(21, 35) },
        { sectionChannelAutomation, "Channel Automation", span(38, 49) },
        { sectionFader, "Fader", { 36, 37 } },
        { sectionMasterRev, "Master Rev", span(100, 107) },
        { sectionMasterAux, "Master Aux", span(92, 99) },
        { sectionMasterIns, "Master Ins", controlsWhere(is8TInsSection) },
        { sectionMasterFader, "Master Fader", controlsWhere(isMasterFaderSection) },
        { sectionAll, "ALL", {} },
    };
    // Fixes the count before the loop, which also checks that the enum values run 0 to 8 in this
    // order.
    ASSERT_EQ(cases.size(), 9u);
    for (const Case& c : cases)
    {
        // &c - cases.data() is the case's position in the list.
        EXPECT_EQ(static_cast<int>(c.section), static_cast<int>(&c - cases.data()));
        EXPECT_EQ(getSectionLabel(c.section), c.label);
        std::vector<int> members;
        for (int i : allControls())
            if (isSectionMember(c.section, static_cast<ZemControls>(i)))
                members.push_back(i);
        // sectionChannelAutomation covers 38–49 and leaves 36 and 37 to sectionFader, unlike
        // isAutoCtrl. sectionAll has no members here.
        EXPECT_EQ(members, c.members) << c.label;
    }
}

TEST(Sections, AnUnknownSectionHasNoLabelAndNoMembersAfterAnAssertion)
{
    DebugCapture capture;
    EXPECT_EQ(getSectionLabel(static_cast<pluginSection>(9)), "");
    EXPECT_FALSE(isSectionMember(static_cast<pluginSection>(-1), ChFader));
    // One assertion from the label of section 9 (one past sectionAll), and one from asking about
    // the membership of section -1.
    EXPECT_EQ(capture.assertions(), 2);
}

TEST(FaderNames, NameSlotsFollowTheFaderOrder)
{
    // ChFader and MnFader take slots 0 and 1, the same as MasterFader1 and MasterFader2.
    // MasterFaderN uses slot N−1.
    const std::vector<std::pair<ZemControls, int>> slots {
        { ChFader, 0 },      { MnFader, 1 },      { MasterFader1, 0 }, { MasterFader2, 1 }, { MasterFader3, 2 },
        { MasterFader4, 3 }, { MasterFader5, 4 }, { MasterFader6, 5 }, { MasterFader7, 6 }, { MasterFader8, 7 },
    };
    DebugCapture capture;
    for (const auto& [control, slot] : slots)
        EXPECT_EQ(getNameIndex(control), slot) << row(control).id;
    EXPECT_EQ(capture.assertions(), 0);
}

TEST(FaderNames, ANonFaderHasSlotZeroAfterAnAssertion)
{
    // Neither cut rows, MasterFaderLR nor a value past the enum has a slot, so each gives 0 after
    // one assertion.
    for (ZemControls control : { ChCut, MasterFaderLR, MasterCut1, static_cast<ZemControls>(200) })
    {
        DebugCapture capture;
        EXPECT_EQ(getNameIndex(control), 0) << control;
        EXPECT_EQ(capture.assertions(), 1) << control;
    }
}

TEST(FaderNames, DefaultNamesCarryTheChannelNumberOrTheMasterFader)
{
    struct Case
    {
        ZemControls control;
        int channel;
        const char* name;
    };
    // The channel is zero-based and printed one-based in two columns: 8 gives "Ch 9" and 9 gives
    // "Ch10". Master faders show their own number whatever the channel ("8T 5" for channel 30),
    // and MasterFaderLR gives "M-LR".
    const std::vector<Case> cases {
        { ChFader, 0, "Ch 1" },       { ChFader, 8, "Ch 9" },       { ChFader, 9, "Ch10" },
        { ChFader, 47, "Ch48" },      { MnFader, 0, "Mn 1" },       { MnFader, 9, "Mn10" },
        { MasterFader1, 0, "8T 1" },  { MasterFader5, 30, "8T 5" }, { MasterFader8, 0, "8T 8" },
        { MasterFaderLR, 5, "M-LR" },
    };
    DebugCapture capture;
    for (const Case& c : cases)
        EXPECT_EQ(getDefaultChannelName(c.control, c.channel), c.name) << row(c.control).id << " " << c.channel;
    EXPECT_EQ(capture.assertions(), 0);
}

TEST(FaderNames, AControlWithoutANameGetsDashesAfterAnAssertion)
{
    DebugCapture capture;
    // A control with no default name gets "----" after one assertion.
    EXPECT_EQ(getDefaultChannelName(ChCut, 3), "----");
    EXPECT_EQ(capture.assertions(), 1);
}
