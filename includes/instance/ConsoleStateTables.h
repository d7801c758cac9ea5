// What the parts of ZCLocalProcessorData share besides the class: the per-control
// table the cycle and the resets read, the named-fader slots, and the thread check.
// Internal to includes/instance.
#pragma once

#include "HostNotifier.h"
#include "ZemDefs.h"

#include <array>

// Thread assumptions, checked in debug builds.
#define ZC_ASSERT_MESSAGE_THREAD() jassert(HostNotifier::onMessageThread())

namespace consoleState
{
// What the cycle needs of each control, built once from the control table.
struct ControlInfo
{
    float defaultValue = 0.0f; // normalised
    float numberOfSteps = 1.0f;
    bool hasChoices = false;
    bool isButton = false;
};

inline const std::array<ControlInfo, getMaxControls()>& controlInfo()
{
    static const auto table = [] {
        std::array<ControlInfo, getMaxControls()> info {};
        const auto& rows = zemDefs::zemControlsData();
        for (int c = 0; c < getMaxControls(); ++c)
        {
            const ZemControlData& row = rows[size_t(c)];
            info[size_t(c)].hasChoices = row.hasChoices;
            info[size_t(c)].isButton = row.isButton;
            info[size_t(c)].numberOfSteps = row.getNumberOfSteps();
            info[size_t(c)].defaultValue =
                row.hasChoices ? row.getChoiceFloat(int(row.defaultValue)) : row.defaultValue;
        }
        return info;
    }();
    return table;
}

// Console names are read into fixed slots; a channel instance has two, the master nine.
constexpr int channelNamedFaders = 2;
constexpr int masterNamedFaders = 8; // sent and reset: MasterFader1-8
constexpr int masterNameSlots = 9;   // received: MasterFader1-8 and the LR fader
} // namespace consoleState
