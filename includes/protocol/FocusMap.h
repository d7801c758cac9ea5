// The focus map: which control each of the console's four encoders and four
// buttons addresses while a focus group is selected, given the panels fitted to
// the channel. Plain C++, shared by the console state (focus actions in) and the
// window (dimming the controls the encoders do not reach).
#pragma once

#include "ZemlarkPluginComms.h"

namespace ZCP
{
constexpr int noFocusControl = 108; // "none": one past the last control
constexpr int numFocusActions = 8;  // encoders 0-3, buttons 4-7
constexpr int latchFocusAction = 8;
constexpr int faderSwapFocusAction = 9;

// What the map depends on besides the group: the console's description of the desk
// and whether a console was ever attached (before one is, the dynamics rows apply).
struct FocusPanels
{
    const DeskUsage& desk;
    int channel;
    bool consoleSeen;
};

// Control addressed by `action` (0-3 encoders, 4-7 buttons) at `focusGroup`, or noFocusControl.
int focusControl(ZCFocus focusGroup, int action, const FocusPanels& panels);

// True while a focus group (1-5) is selected and none of its encoders reaches `control`.
bool isDimmedByFocus(int control, ZCFocus focusGroup, const FocusPanels& panels);
} // namespace ZCP
