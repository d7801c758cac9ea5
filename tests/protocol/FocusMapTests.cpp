// The focus map: which control each console encoder and button addresses in a
// focus group, following the panels the console says are fitted to the channel.
#include "FocusMap.h"
#include "ZemDefs.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace ZCP;

namespace
{
// The channel whose bank gets the panels; ch + 8 falls in another bank.
constexpr int ch = 3;
constexpr int none = noFocusControl;

// A desk with the given panels fitted to the bank of `ch`.
DeskUsage fitted(std::initializer_list<ZCPanels> panels)
{
    // A default DeskUsage has no panels, so only the listed ones end up present for the bank of
    // ch.
    DeskUsage desk;
    for (auto panel : panels)
        desk.setPanelPresent(ch, panel, true);
    return desk;
}

// One lookup: the panels fitted, the focus group, the encoder or button index, and the control
// expected or noFocusControl.
struct FocusCase
{
    std::initializer_list<ZCPanels> panels;
    ZCFocus focus;
    int action;
    int expected;
};

TEST(FocusMap, FollowsTheFittedPanels)
{
    // With both EQ panels fitted the Kest mapping wins; with no EQ panel nothing is mapped, while
    // actions outside 0 to 7, such as 8 and -1, and an unknown focus group such as 6 map to
    // nothing.
    const FocusCase cases[] {
        { { panelEQTern }, focusEQFirstBands, 0, LoFreqTn },
        { { panelEQTern }, focusEQFirstBands, 3, M1LevelTn },
        { { panelEQTern }, focusEQFirstBands, 6, HiPkTn },
        { { panelEQTern }, focusEQFirstBands, 5, none },
        { { panelEQTern }, focusEQSecondBands, 2, HiFreqTn },
        { { panelEQTern }, focusEQFilter, 0, HPFFreqTn },
        { { panelEQTern }, focusEQFilter, 4, HPFTn },
        { { panelEQKest, panelEQTern }, focusEQFirstBands, 0, LoFreqKest },
        { { panelEQKest }, focusEQFirstBands, 5, HiQ },
        { { panelEQKest }, focusEQSecondBands, 1, HiLevelKest },
        { { panelEQKest }, focusEQSecondBands, 2, none },
        { { panelEQKest }, focusEQFilter, 0, none },
        { { panelEQKest }, focusEQFilter, 4, none },
        { {}, focusEQFirstBands, 0, none },
        { {}, focusCompressor, 1, CompThres }, // console not attached: dynamics always mapped
        { {}, focusGate, 0, none },
        { {}, focusGate, 7, GateFast },
        { {}, focusCompressor, 5, DynSC },
        { {}, focusNone, 0, none },
        { {}, static_cast<ZCFocus>(6), 0, none },
        { {}, focusCompressor, 8, none },
        { {}, focusCompressor, -1, none },
    };
    for (const auto& c : cases)
    {
        const auto desk = fitted(c.panels);
        // The context is the desk, the channel and whether a console is attached; false here, so
        // dynamics are mapped without a dynamics panel.
        EXPECT_EQ(focusControl(c.focus, c.action, { desk, ch, false }), c.expected)
            << "focus " << c.focus << " action " << c.action;
    }
}

TEST(FocusMap, AnAttachedConsoleMapsDynamicsOnlyWhereThePanelIsFitted)
{
    const auto bare = fitted({});
    // With a console attached, the compressor needs a dynamics panel fitted to the channel's own
    // bank.
    EXPECT_EQ(focusControl(focusCompressor, 1, { bare, ch, true }), none);
    const auto withDynamics = fitted({ panelDynamics });
    EXPECT_EQ(focusControl(focusCompressor, 1, { withDynamics, ch, true }), CompThres);
    EXPECT_EQ(focusControl(focusCompressor, 1, { withDynamics, ch + 8, true }), none) << "another bank";
}

struct DimCase
{
    ZCFocus focus;
    int control;
    bool dimmed;
};

TEST(FocusMap, OnlyTheEncoderControlsOfTheFocusGroupAreUndimmed)
{
    const auto desk = fitted({ panelEQTern });
    // Only encoder controls of the current focus group stay undimmed; focusNone and an unknown
    // group such as 6 dim nothing.
    const DimCase cases[] {
        { focusNone, LoFreqTn, false },
        { focusEQFirstBands, LoFreqTn, false },
        { focusEQFirstBands, M1LevelTn, false },
        { focusEQFirstBands, HiFreqTn, true },
        { focusEQFirstBands, LoPkTn, true }, // buttons are not encoder controls
        { focusGate, GateThres, false },
        { focusGate, CompThres, true },
        { static_cast<ZCFocus>(6), CompThres, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDimmedByFocus(c.control, c.focus, { desk, ch, false }), c.dimmed)
            << "focus " << c.focus << " control " << c.control;
}
} // namespace
