// The console controls the plug-in mirrors: one constant table of 108 rows whose
// position is the control's identity everywhere (host parameter index, wire
// parameter index, index into every per-control array), the section predicates,
// the fader name slots and the sections that can be reset together.
// Plain C++: no framework types, so the comms side and the tests can use it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Table order; every enumerator is named exactly like its host parameter id.
enum ZemControls : int
{
    // Channel strip (rows 0…49): Tern EQ
    HPFFreqTn = 0,
    LoFreqTn,
    LoLevelTn,
    M1FreqTn,
    M1LevelTn,
    M2FreqTn,
    M2LevelTn,
    HiFreqTn,
    HiLevelTn,
    HPFTn,
    LoPkTn,
    HiPkTn,
    BypassTn,
    // Kest EQ
    LoFreqKest,
    LoLevelKest,
    M1FreqKest,
    M1LevelKest,
    HiFreqKest,
    HiLevelKest,
    HiQ,
    BypassKest,
    // Dynamics
    CompRatio,
    CompThres,
    CompRel,
    CompCompMakeUp,
    CompBypass,
    CompFast,
    CompAutoMakeUp,
    DynLink,
    DynSC,
    GateRange,
    GateThres,
    GateRel,
    GateFast,
    GateExp,
    GateBypass,
    // Faders, cuts, auxes, inserts and automation
    ChFader,
    ChCut,
    MnFader,
    MnCut,
    Aux1,
    Aux2,
    Aux3,
    Aux4,
    Aux56,
    Insert1,
    Insert2,
    EqIn,
    DynIn,
    AutoCtrl,
    // Master section (rows 50…107): eight groups of fader, cut, insert, aux 1/2, aux 5/6
    MasterFader1,
    MasterCut1,
    MasterIns1,
    MasterAuxA1,
    MasterAuxB1,
    MasterFader2,
    MasterCut2,
    MasterIns2,
    MasterAuxA2,
    MasterAuxB2,
    MasterFader3,
    MasterCut3,
    MasterIns3,
    MasterAuxA3,
    MasterAuxB3,
    MasterFader4,
    MasterCut4,
    MasterIns4,
    MasterAuxA4,
    MasterAuxB4,
    MasterFader5,
    MasterCut5,
    MasterIns5,
    MasterAuxA5,
    MasterAuxB5,
    MasterFader6,
    MasterCut6,
    MasterIns6,
    MasterAuxA6,
    MasterAuxB6,
    MasterFader7,
    MasterCut7,
    MasterIns7,
    MasterAuxA7,
    MasterAuxB7,
    MasterFader8,
    MasterCut8,
    MasterIns8,
    MasterAuxA8,
    MasterAuxB8,
    // LR, master auxes, LR insert, IMR and the reverb returns
    MasterFaderLR,
    MasterCutLR,
    MasterAux1,
    MasterAux2,
    MasterAux3,
    MasterAux4,
    MasterAux5,
    MasterAux6,
    MasterLRIns,
    MasterIMR,
    MasterRev1,
    MasterRevOn1,
    MasterRev2,
    MasterRevOn2,
    MasterRev3,
    MasterRevOn3,
    MasterRev4,
    MasterRevOn4 = 107
};

// Number of rows in the control table; loops over all controls run 0 … getMaxControls() − 1.
constexpr int getMaxControls()
{
    return 108;
}
static_assert(MasterRevOn4 + 1 == getMaxControls(), "one enumerator per table row");

// One row of the control table. Values are normalised 0…1; a choice (or toggle)
// value is index ÷ (number of choices − 1).
struct ZemControlData
{
    // Continuous control: range 0…1 with `steps` distinct positions.
    ZemControlData(std::string id, std::string name, float defaultValue, float steps);
    // Two-state toggle: choices "Off", "On".
    ZemControlData(std::string id, std::string name, bool defaultOn);
    // List of named positions; `defaultIndex` is held in defaultValue as a float.
    ZemControlData(std::string id, std::string name, int defaultIndex, std::vector<std::string> choices, bool isButton);

    int getNumChoices() const;
    // Nearest choice index for a normalised value (halves round up); 0 after a debug assertion if out of range.
    int getChoiceIndex(float value) const;
    // Normalised value of a choice index; 0.0 after a debug assertion if out of range.
    float getChoiceFloat(int index) const;
    float getNumberOfSteps() const;
    // Value interval of one position: 1/255 for ordinary continuous controls, 1 for toggles.
    float getStepSize() const;

    std::string id;       // host parameter id and session attribute name: never change
    std::string name;     // host parameter name
    bool isButton;        // operated by a push button on the console
    float minValue;
    float maxValue;
    float defaultValue;   // continuous: normalised default; otherwise the default choice index
    std::vector<std::string> choices;
    bool hasChoices;
    float numberOfSteps;  // distinct positions the console tells apart
};

namespace zemDefs
{
// Choice lists in index order. Constant-initialised so they are safe to use from any static initialiser.
inline constexpr std::array<std::string_view, 2> reverseStrings { "On", "Off" };
inline constexpr std::array<std::string_view, 2> ByPassStrings { "Off", "ByPassed" };
inline constexpr std::array<std::string_view, 5> EQKest_LFStrings { "Off", "35 Hz", "60 Hz", "110 Hz", "220 Hz" };
inline constexpr std::array<std::string_view, 7> EQKest_MFStrings { "Off", "350 Hz", "700 Hz", "1.6 KHz", "3.2 KHz", "4.8 KHz", "7.2 KHz" };
inline constexpr std::array<std::string_view, 4> EQKest_HFStrings { "Off", "16KHz", "12KHz", "10KHz" };
inline constexpr std::array<std::string_view, 3> DynLinkStatesStrings { "Off", "Local Link", "Global Link" };
inline constexpr std::array<std::string_view, 3> SCStatesStrings { "Off", "Key On", "EQ On" };

// The whole table, built on first use and never changed: safe to read from any thread.
const std::vector<ZemControlData>& zemControlsData();

// A copy of row `index`; row 0 after a debug assertion if `index` is not a control.
ZemControlData getZemDataCtrl(int index);
} // namespace zemDefs

// Console sections.
bool isEQTernCtrl(ZemControls control);         // 0…12
bool isEQKestCtrl(ZemControls control);         // 13…20
bool isEQCtrl(ZemControls control);             // 0…20
bool isDynCtrl(ZemControls control);            // 21…35
bool isAutoCtrl(ZemControls control);           // 36…49
bool isLargeFaderCtrl(ZemControls control);     // ChFader, ChCut
bool isMasterFaderSection(ZemControls control); // fader and cut of each master group and of LR
bool is8TInsSection(ZemControls control);       // insert and both aux switches of each master group
bool isMasterAuxSection(ZemControls control);   // 92…99
bool isRevSection(ZemControls control);         // 100…107
bool isFaderCtrl(ZemControls control);          // the eleven faders

// Slot of a fader in an instance's list of fader names; slot 0 after a debug assertion for a non-fader.
int getNameIndex(ZemControls control);

// Default fader name for the console channel `channel` (counted from 0), e.g. "Ch 1", "Ch10", "8T 3", "M-LR";
// "----" after a debug assertion for a control that has no name.
std::string getDefaultChannelName(ZemControls control, int channel);

// Sections that can be reset to their defaults together; 0…3 belong to a channel strip, 4…7 to the master section.
enum pluginSection : int32_t
{
    sectionEQ = 0,
    sectionDynamics,
    sectionChannelAutomation,
    sectionFader,
    sectionMasterRev,
    sectionMasterAux,
    sectionMasterIns,
    sectionMasterFader,
    sectionAll = 8
};

// Sent as resetSection command data: four bytes on the wire.
static_assert(sizeof(pluginSection) == 4, "pluginSection is wire format");

// "EQ", "Dynamics", … "ALL"; an empty text after a debug assertion for an unknown section.
std::string getSectionLabel(pluginSection section);

// True if resetting `section` resets `control`. sectionAll has a label but no members.
bool isSectionMember(pluginSection section, ZemControls control);
