// Records from the console, applied to the instance: parameter and touch records,
// focus actions and the touch latch, names, section resets and the general commands.
// Console clock thread (the input step of the cycle; tests call processConsoleData
// on the message thread).
#include "ZCLocalProcessorData.h"

#include "CSimKey.h"
#include "ConsoleStateTables.h"
#include "DebugOutput.h"
#include "FocusMap.h"
#include "ZemlarkPluginCommsHelper.h"

#include <algorithm>
#include <cmath>

using consoleState::controlInfo;

// Both sides must use the same "none" value: getFocusParam hands back ZCP::focusControl's result
// unchanged, and handleFocusAction compares it with noControl.
static_assert(ZCLocalProcessorData::noControl == ZCP::noFocusControl, "one \"none\" for the focus map");

namespace
{
// Only these four master reverb returns are recorded from value records with their own touch (or
// through the latch); every other control's touch comes from the console's touch records.
bool isReverbReturnLevel(int c)
{
    return c == MasterRev1 || c == MasterRev2 || c == MasterRev3 || c == MasterRev4;
}
} // namespace

// A press is stored in consoleGestures only when recordTouch accepts it, but a release always
// clears the slot. A release that recordTouch refuses therefore cannot leave a gesture marked
// open.
void ZCLocalProcessorData::consoleTouch(int c, bool touch, int fromChannel)
{
    if (!ZCP::validParam(c))
        return;
    std::lock_guard<std::mutex> guard(consoleGestureLock);
    if (fromChannel != channel.load())
        return; // a touch of the channel left behind: its release would never reach us
    if (recordTouch(c, touch) || !touch)
        consoleGestures[size_t(c)] = touch;
}

// =====================================================================================
// Records from the console

void ZCLocalProcessorData::processConsoleData(std::shared_ptr<CommsBlock> block)
{
    if (block == nullptr)
        return;
    // Unknown tags are dropped without a trace.
    switch (block->getTag())
    {
        case ZCP::setParameterTag:
            handleParameter(*block);
            break;
        case ZCP::setParameterTouchTag:
            handleTouch(*block);
            break;
        case ZCP::zemCommandTag:
            handleCommand(*block);
            break;
        default:
            break;
    }
}

void ZCLocalProcessorData::handleParameter(const CommsBlock& block)
{
    const auto record = block.readRecord<ZCP::setParameter>();
    // A record addressed to another channel is not this instance's, so it is ignored.
    if (record.channel != channel.load())
        return;
    // An unknown control or a NaN or infinite value trips the debug assert and is otherwise
    // ignored.
    if (!ZCP::validParam(record.control) || !std::isfinite(record.value))
    {
        KOR_DEBUG_ASSERT_FALSE();
        return;
    }
    const int c = record.control;
    auto* parameter = getControl(c);
    if (parameter == nullptr)
        return;

    // Compared as the host will hold it, so a value outside 0..1 that changes nothing is no move.
    const float value = juce::jlimit(0.0f, 1.0f, record.value);
    // For example, a record of 1.2 for a parameter already at 1.0 clamps to 1.0 and returns here,
    // with no move marked.
    if (value == parameter->getValue())
        return;

    // The move is marked before the value is recorded, whichever of the paths below records it.
    setConsoleMove(static_cast<ZemControls>(c));
    if (isReverbReturnLevel(c))
    {
        if (touchLatch)
            recordLatched(static_cast<ZemControls>(c), value, record.channel);
        else
            recordParameter(c, value, true);
    }
    else
    {
        // The touch comes from the console's own touch records.
        recordParameter(c, value, false);
    }
}

void ZCLocalProcessorData::handleTouch(const CommsBlock& block)
{
    const auto record = block.readRecord<ZCP::setParameterTouch>();
    if (record.channel != channel.load())
        return;
    if (!ZCP::validParam(record.control))
    {
        KOR_DEBUG_ASSERT_FALSE();
        return;
    }
    const auto c = static_cast<ZemControls>(record.control);
    const bool touched = record.touch != 0;

    // Under the latch, EQ and dynamics knobs keep their first touch open until the latch ends.
    if (touchLatch && !controlInfo()[size_t(c)].isButton && (isEQTernCtrl(c) || isEQKestCtrl(c) || isDynCtrl(c)))
    {
        // insert().second is false for a control already latched, so repeated presses are
        // swallowed like releases. The release is sent later by closeLatchedTouches when the latch
        // turns off.
        if (!touched || !latchedControls.insert(c).second)
            return;
    }

    korDebug::output(" Touch :" + std::to_string(int(c)) + " Touched" + (touched ? "1" : "0"));
    // consoleTouch checks the channel again under consoleGestureLock, so a channel change after
    // the test above still drops the touch.
    consoleTouch(c, touched, record.channel);
}

void ZCLocalProcessorData::handleCommand(const CommsBlock& block)
{
    DataQ data = ZCP::commandData(block);

    switch (ZCP::commandCode(block))
    {
        // The setup name goes to comms and to the store check, and then a channelHoldOffMs popup
        // hold-off is started.
        case ZCP::loadedSetupName:
        {
            const std::string name = ZCP::textFromData(data.getData(), data.getSize());
            comms->setLoadedSetupName(name);
            comms->storeCheck().consoleReported(name);
            setPopupHoldOffTime(channelHoldOffMs);
            break;
        }

        case ZCP::pluginAction:
        {
            // Both focus commands refresh pluginFocus from comms before acting.
            pluginFocus = comms->getPluginFocus();
            ZCP::FocusAction focusAction;
            // A focus action that cannot be read is dropped.
            if (ZCP::readFocusAction(data, focusAction))
                handleFocusAction(focusAction);
            break;
        }

        case ZCP::focus:
        {
            pluginFocus = comms->getPluginFocus();
            ZCP::ZCFocus received = ZCP::focusNone;
            data.getNextData(received);
            focus = received;
            break;
        }

        case ZCP::dynMeters:
        {
            uint8_t left = 0;
            uint8_t right = 0;
            data.getNextData(left);
            data.getNextData(right);
            dynMeter1 = left;
            dynMeter2 = right;
            break;
        }

        case ZCP::channelNames:
            handleChannelNamesIn(data);
            break;

        case ZCP::resetSection:
        {
            int32_t section = 0;
            data.getNextData(section);
            // The section arrives as an int32 and is cast straight to pluginSection without a
            // range check.
            resetSectionLocal(static_cast<pluginSection>(section));
            break;
        }

        case ZCP::updateAllControls:
            updateAllControls();
            break;

        case ZCP::consoleMessage:
            // The payload is decoded as UTF-8 text before it is shown.
            dialogs->showConsoleMessage(juce::String::fromUTF8(ZCP::textFromData(data.getData(), data.getSize()).c_str()));
            break;

        case ZCP::transport:
        {
            ZC_Transport keys;
            data.getNextData(keys);
            // The keys are sent together with the current playing state from positionInfo.
            CSimKey(consoleKeys).sendTransportKeys(keys.kind, keys.value, positionInfo.isPlaying);
            break;
        }

        case ZCP::keyPress:
        {
            ZC_KeyPress key;
            data.getNextData(key);
            CSimKey(consoleKeys).sendKeypress(int(key.keyCode), key.keyDown != 0);
            break;
        }

        default:
            break;
    }
}

void ZCLocalProcessorData::handleChannelNamesIn(DataQ& data)
{
    // An empty names payload means "back to defaults". resetChannelNames also sends the defaults
    // to the console.
    if (data.getSize() == 0)
    {
        resetChannelNames();
        return;
    }

    ConsoleNames received;
    const int wanted = isMaster() ? consoleState::masterNameSlots : consoleState::channelNamedFaders;
    std::string name;
    // The loop stops at the slot count (9 for the master, 2 for a channel) or at the first name
    // that cannot be read. Each name is cut to ZCP::channelNameBytes bytes.
    while (received.count < wanted && ZCP::readChannelName(data, name))
    {
        std::copy_n(name.c_str(), std::min<size_t>(name.size(), ZCP::channelNameBytes), received.text[received.count]);
        ++received.count;
    }
    // The names belong to the message thread: hand the set over and let it adopt them there.
    consoleNames.store(received);
    postAction(adoptConsoleNames);
}

void ZCLocalProcessorData::handleFocusAction(const ZCP::FocusAction& focusAction)
{
    const int action = focusAction.action;
    const int v = focusAction.value;
    const int current = channel.load();

    if (action == ZCP::faderSwapFocusAction)
    {
        // Any positive value turns the swap on; zero or a negative value turns it off.
        faderSwap = v > 0;
        return;
    }
    if (action == ZCP::latchFocusAction)
    {
        // Only a real switch ends the latched touches; the console repeats its state.
        const bool on = v != 0;
        if (on != touchLatch.load())
        {
            // Latched touches are closed before the set is cleared; clearing first would leave
            // their gestures open in the host.
            if (!on)
                closeLatchedTouches(current);
            latchedControls.clear();
            touchLatch = on;
        }
        return;
    }
    // Actions outside 0..numFocusActions-1 are ignored. Of the rest, the first four (action < 4)
    // are treated as encoders.
    if (action < 0 || action >= ZCP::numFocusActions)
        return;

    const bool encoder = action < 4;
    const int c = getFocusParam(focus.load(), action);
    if (c == noControl)
        return;
    auto* parameter = getControl(c);
    if (parameter == nullptr)
        return;

    const ZemControlData& row = zemDefs::zemControlsData()[size_t(c)];
    const float x = parameter->getValue();
    float newValue = x;
    if (!row.hasChoices)
    {
        const int maxClicks = int(row.getNumberOfSteps());
        const int clicks = juce::jlimit(-maxClicks, maxClicks, v);
        // Each click moves 2/steps and is clamped to ±steps clicks. With 100 steps, v = 3 and x =
        // 0.5 the result is 0.5 + 3 × 0.02 = 0.56; the final clamp keeps it within 0..1.
        newValue = x + float(clicks) * (2.0f / row.getNumberOfSteps());
    }
    else
    {
        const int count = row.getNumChoices();
        int index = row.getChoiceIndex(x);
        if (encoder)
            index = juce::jlimit(0, count - 1, v < 1 ? index - 1 : index + 1);
        else
            index = index + 1 < count ? index + 1 : 0;
        newValue = row.getChoiceFloat(index);
    }
    newValue = juce::jlimit(0.0f, 1.0f, newValue);

    const auto control = static_cast<ZemControls>(c);
    // The press only opens the touch. The step, computed from the value at release time, is
    // recorded with the release (v == 0), and only then is the touch closed and the move marked.
    if (!encoder && row.hasChoices)
    {
        // A console button steps a choice on release, inside one touch.
        if (v != 0)
        {
            consoleTouch(c, true, current);
        }
        else
        {
            recordParameter(c, newValue, false);
            consoleTouch(c, false, current);
            setConsoleMove(control);
        }
    }
    else
    {
        // Knobs, and encoders on choices, record either through the latch or with a touch of their
        // own per value.
        if (touchLatch)
            recordLatched(control, newValue, current);
        else
            recordParameter(c, newValue, true);
        setConsoleMove(control);
    }

    korDebug::output("Knob actionInt " + std::to_string(c) + " k:" + std::to_string(action) + " T:" + std::to_string(v)
                     + " V:" + std::to_string(newValue) + "\n");
}

// The first value for a control during the latch opens its touch. Every value is then recorded
// without a touch of its own, and the touch stays open until closeLatchedTouches runs.
void ZCLocalProcessorData::recordLatched(ZemControls c, float v, int fromChannel)
{
    if (latchedControls.insert(c).second)
        consoleTouch(c, true, fromChannel);
    recordParameter(c, v, false);
}

// This uses the current channel so that consoleTouch's channel test lets the releases through. The
// caller clears latchedControls afterwards.
void ZCLocalProcessorData::closeLatchedTouches(int fromChannel)
{
    for (const auto c : latchedControls)
        consoleTouch(c, false, fromChannel);
}

// =====================================================================================
// Focus (any thread: the window asks too)

int ZCLocalProcessorData::getFocusParam(ZCP::ZCFocus focusGroup, int action) const
{
    const auto desk = deskUsage.load();
    // deskUsage, channel and consoleAttachedSeen are each loaded separately, not as one snapshot.
    return ZCP::focusControl(focusGroup, action, { desk, channel.load(), consoleAttachedSeen.load() });
}

bool ZCLocalProcessorData::isParamDimmed(ZemControls c) const
{
    const auto desk = deskUsage.load();
    // This builds the same context as getFocusParam, so dimming follows the same focus mapping.
    return ZCP::isDimmedByFocus(int(c), focus.load(), { desk, channel.load(), consoleAttachedSeen.load() });
}
