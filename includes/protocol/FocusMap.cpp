/*
 * Maps a focus group and an encoder or button action to a control index through fixed rows. EQ
 * groups take the Kest rows over the Tern rows, depending on the panels fitted at the channel. The
 * dynamics groups share one table. isDimmedByFocus asks focusControl for each of the four
 * encoders.
 */
#include "FocusMap.h"

#include "ZemDefs.h"

namespace ZCP
{
namespace
{
constexpr int none = noFocusControl;
// Keeps the sentinel one past the last valid control index.
static_assert(noFocusControl == getMaxControls(), "none is one past the last control");

struct FocusRow
{
    int encoders[4];
    int buttons[4];
};

// Rows for focus 1, 2 and 3 (EQ first bands, second bands, filter).
constexpr FocusRow ternRows[3] {
    { { LoFreqTn, LoLevelTn, M1FreqTn, M1LevelTn }, { LoPkTn, none, HiPkTn, none } },
    { { M2FreqTn, M2LevelTn, HiFreqTn, HiLevelTn }, { LoPkTn, none, HiPkTn, none } },
    { { HPFFreqTn, none, none, none }, { HPFTn, none, none, none } },
};
constexpr FocusRow kestRows[3] {
    { { LoFreqKest, LoLevelKest, M1FreqKest, M1LevelKest }, { none, HiQ, none, none } },
    { { HiFreqKest, HiLevelKest, none, none }, { none, HiQ, none, none } },
    { { none, none, none, none }, { none, none, none, none } },
};
// Rows for focus 4 and 5 (compressor, gate).
constexpr FocusRow dynamicsRows[2] {
    { { CompRatio, CompThres, CompRel, none }, { DynLink, DynSC, CompFast, none } },
    { { none, GateRange, GateThres, GateRel }, { DynLink, DynSC, GateExp, GateFast } },
};
} // namespace

int focusControl(ZCFocus focusGroup, int action, const FocusPanels& panels)
{
    if (action < 0 || action >= numFocusActions)
        return none;

    const FocusRow* row = nullptr;
    const int group = int(focusGroup);
    if (group >= focusEQFirstBands && group <= focusEQFilter)
    {
        // A channel with both EQ panels uses the Kest row. With neither panel there is no row, so
        // every action yields none.
        if (panels.desk.getPanelPresent(panels.channel, panelEQKest))
            row = &kestRows[group - focusEQFirstBands];
        else if (panels.desk.getPanelPresent(panels.channel, panelEQTern))
            row = &ternRows[group - focusEQFirstBands];
    }
    else if (group == focusCompressor || group == focusGate)
    {
        // Until a console has been seen, the dynamics rows apply whatever the desk says.
        if (!panels.consoleSeen || panels.desk.getPanelPresent(panels.channel, panelDynamics))
            row = &dynamicsRows[group - focusCompressor];
    }

    if (row == nullptr)
        return none;
    // Buttons are actions 4-7: action 5 at focus 4 gives DynSC.
    return action < 4 ? row->encoders[action] : row->buttons[action - 4];
}

bool isDimmedByFocus(int control, ZCFocus focusGroup, const FocusPanels& panels)
{
    // focusNone and unknown groups dim nothing.
    if (focusGroup < focusEQFirstBands || focusGroup > focusGate)
        return false;
    // Only encoders count, so a control reached only by a button is still dimmed. A group with no
    // row dims every control.
    for (int encoder = 0; encoder < 4; ++encoder)
        if (focusControl(focusGroup, encoder, panels) == control)
            return false;
    return true;
}
} // namespace ZCP
