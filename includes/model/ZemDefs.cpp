/*
 * Builds, once, the constant table of control rows in enumerator order, using three constructors:
 * continuous knobs, two-state toggles and named choice lists. It also converts between normalised
 * values and choice indices. Free predicates sort controls by enumerator range, or by a master
 * control's slot within its group of five. A section table maps each pluginSection to a label and
 * one of those predicates, so a reset can ask which controls belong to a section.
 */
#include "ZemDefs.h"

#include "DebugOutput.h"

#include <cmath>
#include <iterator>
#include <utility>

// A continuous row has no choice list, so getKnobString sends it to a law from TextValues instead.
ZemControlData::ZemControlData(std::string idIn, std::string nameIn, float defaultIn, float steps)
    : id(std::move(idIn)), name(std::move(nameIn)), isButton(false), minValue(0.0f), maxValue(1.0f),
      defaultValue(defaultIn), hasChoices(false), numberOfSteps(steps)
{
}

// A defaultValue of 0 or 1 is both the normalised value and the choice index, since with two
// choices the value is index ÷ 1.
ZemControlData::ZemControlData(std::string idIn, std::string nameIn, bool defaultOn)
    : id(std::move(idIn)), name(std::move(nameIn)), isButton(true), minValue(0.0f), maxValue(1.0f),
      defaultValue(defaultOn ? 1.0f : 0.0f), choices { "Off", "On" }, hasChoices(true), numberOfSteps(2.0f)
{
}

// numberOfSteps reads choices after the vector has been moved in; this holds because members
// initialise in declaration order and choices is declared before numberOfSteps.
ZemControlData::ZemControlData(std::string idIn, std::string nameIn, int defaultIndex, std::vector<std::string> choicesIn,
                               bool isButtonIn)
    : id(std::move(idIn)), name(std::move(nameIn)), isButton(isButtonIn), minValue(0.0f), maxValue(1.0f),
      defaultValue(static_cast<float>(defaultIndex)), choices(std::move(choicesIn)), hasChoices(true),
      numberOfSteps(static_cast<float>(choices.size()))
{
}

int ZemControlData::getNumChoices() const
{
    return static_cast<int>(choices.size());
}

int ZemControlData::getChoiceIndex(float value) const
{
    const int count = getNumChoices();
    // The divisor is the value step between choices: with three choices it is 0.5, so 0.74 gives a
    // quotient of 1.48 and 0.75 gives 1.5.
    const float quotient = value / (1.0f / static_cast<float>(count - 1));
    // Adding 0.5 before the truncating cast rounds halves up: 1.48 becomes 1.98 and index 1, 1.5
    // becomes 2.0 and index 2, and 1.0 with three choices gives 2.5 and index 2.
    const double rounded = 0.5 + static_cast<double>(quotient);

    // Checked before the cast: NaN or a far-off value must not reach the integer conversion.
    if (!(rounded > -1.0 && rounded < static_cast<double>(count)))
    {
        KOR_DEBUG_ASSERT_FALSE();
        return 0;
    }
    // Values a little below 0 give a rounded value between -1 and 0, which the cast truncates to
    // index 0.
    const int index = static_cast<int>(rounded);
    if (index < 0 || index >= count)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return 0;
    }
    return index;
}

float ZemControlData::getChoiceFloat(int index) const
{
    // Inverse of getChoiceIndex: index 2 of three choices gives 1.0, while index 3 would give 1.5
    // and is refused below.
    const float value = (1.0f / static_cast<float>(getNumChoices() - 1)) * static_cast<float>(index);
    if (!(value >= 0.0f && value <= 1.0f))
    {
        KOR_DEBUG_ASSERT_FALSE();
        return 0.0f;
    }
    return value;
}

float ZemControlData::getNumberOfSteps() const
{
    return numberOfSteps;
}

float ZemControlData::getStepSize() const
{
    // One step spans the gap between neighbouring positions: 256 steps give 1/255, the 49-step
    // reverb returns 1/48, and two-choice toggles 1.
    return 1.0f / (numberOfSteps - 1.0f);
}

namespace zemDefs
{
namespace
{
template <std::size_t N>
std::vector<std::string> toList(const std::array<std::string_view, N>& texts)
{
    // Copies each view into a std::string, because the rows hold their own texts.
    return { texts.begin(), texts.end() };
}

ZemControlData knob(const char* id, const char* name, float defaultValue = 0.5f, float steps = 256.0f)
{
    // Knobs default to mid-travel with 256 positions unless told otherwise.
    return { id, name, defaultValue, steps };
}

ZemControlData toggle(const char* id, const char* name, bool defaultOn = false)
{
    return { id, name, defaultOn };
}

template <std::size_t N>
ZemControlData button(const char* id, const char* name, int defaultIndex, const std::array<std::string_view, N>& texts)
{
    // The stored default is an index into texts: 1 on the peak switches picks "Off" from
    // reverseStrings.
    return { id, name, defaultIndex, toList(texts), true };
}

// Rotary selectors: positions with names, but not push buttons.
template <std::size_t N>
ZemControlData selector(const char* id, const char* name, const std::array<std::string_view, N>& texts)
{
    // Selectors always start at their first text, which in each shown list is "Off".
    return { id, name, 0, toList(texts), false };
}

constexpr float faderDefault = 0.765f; // 0 dB on the fader law
constexpr float revSteps = 49.0f;      // the reverb returns have a coarser encoder

// Hosts keep automation by a row's id and index, never by its name: names may be corrected,
// ids and order stay as they are.
std::vector<ZemControlData> buildTable()
{
    // Fills rows 0…49 in the enumerator's order; inserting or moving a row here shifts the
    // identity of every later control.
    std::vector<ZemControlData> rows {
        knob("HPFFreqTn", "Tern HP Filter Frequency"),
        knob("LoFreqTn", "Tern Low Frequency"),
        knob("LoLevelTn", "Tern Low Level"),
        knob("M1FreqTn", "Tern Mid1 Frequency"),
        knob("M1LevelTn", "Tern Mid1 Level"),
        knob("M2FreqTn", "Tern Mid2 Frequency"),
        knob("M2LevelTn", "Tern Mid2 Level"),
        knob("HiFreqTn", "Tern High Frequency"),
        knob("HiLevelTn", "Tern High Level"),
        toggle("HPFTn", "Tern HPF On"),
        button("LoPkTn", "Tern Low Peak", 1, reverseStrings),
        button("HiPkTn", "Tern High Peak", 1, reverseStrings),
        button("BypassTn", "Tern EQ Bypass", 0, ByPassStrings),

        selector("LoFreqKest", "Kest Low Frequency", EQKest_LFStrings),
        knob("LoLevelKest", "Kest Low Level"),
        selector("M1FreqKest", "Kest Mid Frequency", EQKest_MFStrings),
        knob("M1LevelKest", "Kest Mid Level"),
        selector("HiFreqKest", "Kest High Frequency", EQKest_HFStrings),
        knob("HiLevelKest", "Kest High Level"),
        toggle("HiQ", "Kest High Q"),
        button("BypassKest", "Kest Bypass", 0, ByPassStrings),

        knob("CompRatio", "Compressor Ratio"),
        knob("CompThres", "Compressor Threshold"),
        knob("CompRel", "Compressor Release"),
        knob("CompCompMakeUp", "Compressor MakeUp Gain"),
        button("CompBypass", "Compressor Bypass", 0, ByPassStrings),
        toggle("CompFast", "Compressor Fast"),
        toggle("CompAutoMakeUp", "Compressor Auto MakeUp Gain", true),
        button("DynLink", "Dynamics Linking", 0, DynLinkStatesStrings),
        button("DynSC", "SideChain", 0, SCStatesStrings),
        knob("GateRange", "Gate Range"),
        knob("GateThres", "Gate Threshold"),
        knob("GateRel", "Gate Release"),
        toggle("GateFast", "Gate Fast"),
        toggle("GateExp", "Expander Mode"),
        button("GateBypass", "Gate Bypass", 0, ByPassStrings),

        knob("ChFader", "Channel Fader", faderDefault),
        toggle("ChCut", "Channel Cut"),
        knob("MnFader", "Monitor Fader", faderDefault),
        toggle("MnCut", "Monitor Cut"),
        toggle("Aux1", "Aux 1 On"),
        toggle("Aux2", "Aux 2 On"),
        toggle("Aux3", "Aux 3 On"),
        toggle("Aux4", "Aux 4 On"),
        toggle("Aux56", "Aux 5/6 On"),
        toggle("Insert1", "Insert 1 On"),
        toggle("Insert2", "Insert 2 On"),
        toggle("EqIn", "EQ On"),
        toggle("DynIn", "Dyn On"),
        toggle("AutoCtrl", "Aut On"),
    };

    // The eight master groups repeat one pattern: fader, cut, insert, aux 1/2 switch, aux 5/6 switch.
    for (int group = 1; group <= 8; ++group)
    {
        const std::string g = std::to_string(group);
        // Group g starts at row 50 + 5 × (g - 1), matching MasterFader1 … MasterAuxB8. The fader
        // uses the continuous constructor and the four switches use the toggle one, all off.
        rows.emplace_back("MasterFader" + g, "Master Fader " + g, faderDefault, 256.0f);
        rows.emplace_back("MasterCut" + g, "Master Cut " + g, false);
        rows.emplace_back("MasterIns" + g, "Master Ins " + g, false);
        rows.emplace_back("MasterAuxA" + g, "Master Aux1.2 " + g, false);
        rows.emplace_back("MasterAuxB" + g, "Master Aux5.6 " + g, false);
    }

    // Rows 90…107, appended after the 40 group rows so that the total is 108. MasterFaderLR
    // defaults to 1.0, which the LR law 10 dB down reads as 0 dB, and the reverb returns default
    // to 1.0, which is 0 dB on their law.
    const std::vector<ZemControlData> tail {
        knob("MasterFaderLR", "Master Fader LR", 1.0f),
        toggle("MasterCutLR", "Master Cut LR"),
        toggle("MasterAux1", "Master Aux 1"),
        toggle("MasterAux2", "Master Aux 2"),
        toggle("MasterAux3", "Master Aux 3"),
        toggle("MasterAux4", "Master Aux 4"),
        toggle("MasterAux5", "Master Aux 5"),
        toggle("MasterAux6", "Master Aux 6"),
        toggle("MasterLRIns", "Master LR Ins"),
        toggle("MasterIMR", "Master IMR"),
        knob("MasterRev1", "Master Rev 1", 1.0f, revSteps),
        toggle("MasterRevOn1", "Master Rev On 1"),
        knob("MasterRev2", "Master Rev 2", 1.0f, revSteps),
        toggle("MasterRevOn2", "Master Rev On 2"),
        knob("MasterRev3", "Master Rev 3", 1.0f, revSteps),
        toggle("MasterRevOn3", "Master Rev On 3"),
        knob("MasterRev4", "Master Rev 4", 1.0f, revSteps),
        toggle("MasterRevOn4", "Master Rev On 4"),
    };
    rows.insert(rows.end(), tail.begin(), tail.end());
    return rows;
}

bool isControl(int index)
{
    return index >= 0 && index < getMaxControls();
}
} // namespace

const std::vector<ZemControlData>& zemControlsData()
{
    // A function-local static is built on the first call only, and C++ makes that initialisation
    // thread-safe.
    static const std::vector<ZemControlData> table = buildTable();
    return table;
}

ZemControlData getZemDataCtrl(int index)
{
    if (!isControl(index))
    {
        KOR_DEBUG_ASSERT_FALSE();
        // Falling back to row 0 keeps the index below in range in release builds.
        index = 0;
    }
    return zemControlsData()[static_cast<std::size_t>(index)];
}
} // namespace zemDefs

namespace
{
bool inRange(ZemControls control, int first, int last)
{
    return control >= first && control <= last;
}

// Position of a master-group control within its group of five (0 = fader … 4 = aux 5/6), or −1.
int masterGroupSlot(ZemControls control)
{
    // Example: MasterIns3 is row 62, and (62 - 50) % 5 = 2; anything outside rows 50…89 gives -1.
    return inRange(control, MasterFader1, MasterAuxB8) ? (control - MasterFader1) % 5 : -1;
}
} // namespace

bool isEQTernCtrl(ZemControls control)
{
    return inRange(control, HPFFreqTn, BypassTn);
}

bool isEQKestCtrl(ZemControls control)
{
    return inRange(control, LoFreqKest, BypassKest);
}

bool isEQCtrl(ZemControls control)
{
    return isEQTernCtrl(control) || isEQKestCtrl(control);
}

bool isDynCtrl(ZemControls control)
{
    return inRange(control, CompRatio, GateBypass);
}

bool isAutoCtrl(ZemControls control)
{
    // Includes ChFader and ChCut, which the section table moves into the Fader section.
    return inRange(control, ChFader, AutoCtrl);
}

bool isLargeFaderCtrl(ZemControls control)
{
    return control == ChFader || control == ChCut;
}

bool isMasterFaderSection(ZemControls control)
{
    const int slot = masterGroupSlot(control);
    // Slots 0 and 1 are each group's fader and cut; the LR pair lies outside the groups and is
    // tested separately.
    return slot == 0 || slot == 1 || control == MasterFaderLR || control == MasterCutLR;
}

bool is8TInsSection(ZemControls control)
{
    // Slots 2…4 pass; the -1 of controls outside the groups fails the test.
    return masterGroupSlot(control) >= 2;
}

bool isMasterAuxSection(ZemControls control)
{
    return inRange(control, MasterAux1, MasterIMR);
}

bool isRevSection(ZemControls control)
{
    return inRange(control, MasterRev1, MasterRevOn4);
}

bool isFaderCtrl(ZemControls control)
{
    return control == ChFader || control == MnFader || masterGroupSlot(control) == 0 || control == MasterFaderLR;
}

int getNameIndex(ZemControls control)
{
    if (control == ChFader)
        return 0;
    if (control == MnFader)
        return 1;
    // Master faders count from 0 by group: MasterFader3 (row 60) gives (60 - 50) / 5 = 2, so
    // MasterFader1 and MasterFader2 use slots 0 and 1, as ChFader and MnFader do.
    if (masterGroupSlot(control) == 0)
        return (control - MasterFader1) / 5;

    KOR_DEBUG_ASSERT_FALSE();
    return 0;
}

std::string getDefaultChannelName(ZemControls control, int channel)
{
    if (control == ChFader || control == MnFader)
    {
        // One-digit channel numbers are padded so the names line up on the panel.
        const std::string prefix = control == ChFader ? "Ch" : "Mn";
        // channel 0 gives "Ch 1", channel 8 gives "Ch 9" and channel 9 gives "Ch10".
        return prefix + (channel < 9 ? " " : "") + std::to_string(channel + 1);
    }
    if (masterGroupSlot(control) == 0)
        return "8T " + std::to_string(getNameIndex(control) + 1);
    if (control == MasterFaderLR)
        return "M-LR";

    KOR_DEBUG_ASSERT_FALSE();
    return "----";
}

namespace
{
struct SectionInfo
{
    const char* label;
    bool (*isMember)(ZemControls);
};

bool isChannelAutomationMember(ZemControls control)
{
    return isAutoCtrl(control) && !isLargeFaderCtrl(control);
}

bool isNothing(ZemControls)
{
    return false;
}

// Indexed by pluginSection value, so the entries must stay in enumerator order; ChFader and ChCut
// belong to Fader and are kept out of Channel Automation.
constexpr SectionInfo sections[] {
    { "EQ", isEQCtrl },
    { "Dynamics", isDynCtrl },
    { "Channel Automation", isChannelAutomationMember },
    { "Fader", isLargeFaderCtrl },
    { "Master Rev", isRevSection },
    { "Master Aux", isMasterAuxSection },
    { "Master Ins", is8TInsSection },
    { "Master Fader", isMasterFaderSection },
    { "ALL", isNothing },
};
// This checks the number of entries only, not their order.
static_assert(std::size(sections) == sectionAll + 1, "one entry per pluginSection");

const SectionInfo* findSection(pluginSection section)
{
    // Values outside 0…8 are refused before they can index the array.
    if (section < sectionEQ || section > sectionAll)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return nullptr;
    }
    return &sections[section];
}
} // namespace

std::string getSectionLabel(pluginSection section)
{
    const SectionInfo* info = findSection(section);
    return info ? info->label : "";
}

bool isSectionMember(pluginSection section, ZemControls control)
{
    const SectionInfo* info = findSection(section);
    // An unknown section has no members, and the ALL predicate returns false for every control.
    return info && info->isMember(control);
}
