// ZCLocalProcessorData: life cycle, the processor's timers (the claim timer among
// them), the channel and its hold-off, parameters and gestures, and the instance's
// own actions. Message thread, except where a function says "any thread" (the
// parameter calls and gestures run on the console clock thread too).
#include "ZCLocalProcessorData.h"

#include "ConsoleStateTables.h"
#include "DebugOutput.h"
#include "KORTimer.h"
#include "ZemlarkPluginCommsHelper.h"

#include <cmath>

using consoleState::controlInfo;

// =====================================================================================
// Life cycle

// Any thread (LV2 hosts create and destroy instances on their own threads).
ZCLocalProcessorData::ZCLocalProcessorData()
{
    initAttachedValues(true);
    setPopupHoldOffTime(initialHoldOffMs);
}

ZCLocalProcessorData::~ZCLocalProcessorData()
{
    // First wait for a running message-thread callback and keep any later one out;
    // then the cycle, which posts to hostCalls and reads every member.
    gate->close();
    comms->consoleClock().remove(*this);
    consoleKeys.releaseAll();
    hostCalls.discardPending();
    actions.discardPending();
    popup.reset(); // see PopupDeleter
}

// =====================================================================================
// Processor timers (message thread)

void ZCLocalProcessorData::serviceTimer(int id)
{
    ZC_ASSERT_MESSAGE_THREAD();
    switch (id)
    {
        case 0:
            comms->run();
            break;

        case 1:
            if (firstTime)
            {
                // Under the assignment lock: a session restore on a host thread may be claiming too.
                const auto assignment = lockAssignment();
                claimChannel({ Claimant::claimTimer }, assignment);
                const int current = channel.load();
                if (ZCP::isValidChannel(current) && comms->consoleAttached() && comms->getGrabControls())
                    comms->sendRequestInitStates(current);
            }
            break;

        case 2:
            serviceAttachment();
            break;

        default:
            break;
    }
}

void ZCLocalProcessorData::serviceAttachment()
{
    const bool attached = comms->consoleAttached();
    const uint32_t generation = comms->getAttachGeneration();
    // A console that dropped and came back between two ticks never reads as detached
    // here; the manager's attach count still moves on, and it must be resent to all the same.
    using Change = CommsManagerInterface::AttachChange;
    const Change change =
        CommsManagerInterface::attachChangeSince(consoleAttachedSeen.load(), attachGenerationSeen, attached, generation);
    attachGenerationSeen = generation;

    switch (change)
    {
        case Change::none:
            break;
        case Change::attached:
        case Change::detached:
        case Change::reconnected:
            consoleKeys.releaseAll(); // the console that pressed them is gone
            if (ZCP::isValidChannel(channel.load()))
            {
                if (!firstTime)
                    updateAllControls();
                firstTime = false;
            }
            if (change != Change::reconnected)
            {
                consoleAttachedSeen = attached;
                startCommsTimer(attached);
            }
            initAttachedValues(true);
            break;
    }

    deskUsage.store(comms->getDeskUsageCopy());
    checkZemlarkStore();
}

void ZCLocalProcessorData::startCommsTimer(bool on)
{
    if (on)
        comms->consoleClock().add(*this);
    else
        comms->consoleClock().remove(*this);
}

bool ZCLocalProcessorData::isCycleRunning() const
{
    return comms->consoleClock().contains(*this);
}

// =====================================================================================
// Channel, attachment and hold-off

void ZCLocalProcessorData::setNewChannel(int newChannel, int count)
{
    claimedAutomatically = false;
    channel = newChannel;
    channelCount = count;
    if (ZCP::isValidChannel(newChannel))
        initAttachedValues(false);
    setPopupHoldOffTime(channelHoldOffMs);
}

void ZCLocalProcessorData::initAttachedValues(bool resetValues)
{
    const auto& info = controlInfo();
    for (size_t c = 0; c < size_t(getMaxControls()); ++c)
    {
        if (resetValues)
            lastSent[c] = info[c].defaultValue;
        forceSend[c] = true;
    }
    endConsoleGestures();
    hostChanges.markAll();
    touchLatch = false;
}

void ZCLocalProcessorData::endConsoleGestures()
{
    // Taken under the lock (their begins are queued by then), told outside it: on the
    // message thread a post calls the host at once, and a host thread may be waiting here.
    std::array<bool, getMaxControls()> ending {};
    {
        std::lock_guard<std::mutex> guard(consoleGestureLock);
        for (size_t c = 0; c < ending.size(); ++c)
        {
            ending[c] = consoleGestures[c] && gestureActive[c].exchange(false);
            consoleGestures[c] = false;
        }
    }
    for (size_t c = 0; c < ending.size(); ++c)
        if (ending[c])
            hostCalls.post({ HostCall::endGesture, 0, int16_t(c), 0.0f });
}


void ZCLocalProcessorData::setPopupHoldOffTime(int ms)
{
    holdOffUntilUs = KORTimer::now() + int64_t(ms) * 1000;
}

bool ZCLocalProcessorData::holdOffExpired() const
{
    return KORTimer::now() >= holdOffUntilUs.load();
}
// =====================================================================================
// Parameters and gestures

juce::AudioProcessorParameter* ZCLocalProcessorData::getControl(int c) const
{
    if (c < 0 || size_t(c) >= parameters.size() || parameters[size_t(c)] == nullptr)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return nullptr;
    }
    return parameters[size_t(c)];
}

float ZCLocalProcessorData::getVal(int c) const
{
    auto* parameter = getControl(c);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void ZCLocalProcessorData::recordParameter(int c, float v, bool withTouch)
{
    auto* parameter = getControl(c);
    if (parameter == nullptr)
        return;
    if (!std::isfinite(v))
    {
        KOR_DEBUG_ASSERT_FALSE();
        return;
    }
    v = juce::jlimit(0.0f, 1.0f, v);

    if (withTouch)
        recordTouch(c, true);
    // Set here so this thread's scan and the screens see it at once; the host hears of
    // it on the message thread, after the touch posted before it.
    parameter->setValue(v);
    hostCalls.post({ HostCall::valueChanged, 0, int16_t(c), v });
    if (withTouch)
        recordTouch(c, false);
}

void ZCLocalProcessorData::recordToggledParameter(int c)
{
    recordParameter(c, getVal(c) <= 0.0f ? 1.0f : 0.0f, true);
}

bool ZCLocalProcessorData::recordTouch(int c, bool touch)
{
    if (getControl(c) == nullptr || !ZCP::validParam(c))
        return false;

    if (touch)
    {
        if (gestureActive[size_t(c)].exchange(true))
        {
            KOR_DEBUG_ASSERT_FALSE(); // touched twice
            return false;
        }
        hostCalls.post({ HostCall::beginGesture, 0, int16_t(c), 0.0f });
    }
    else
    {
        if (!gestureActive[size_t(c)].exchange(false))
        {
            KOR_DEBUG_ASSERT_FALSE(); // released without a touch
            return false;
        }
        hostCalls.post({ HostCall::endGesture, 0, int16_t(c), 0.0f });
    }
    return true;
}

void ZCLocalProcessorData::setConsoleMove(ZemControls c)
{
    if (ZCP::validParam(c) && holdOffExpired())
        consoleMove[size_t(c)] = true;
}

bool ZCLocalProcessorData::getConsoleMove(ZemControls c)
{
    return ZCP::validParam(c) && consoleMove[size_t(c)].exchange(false);
}


void ZCLocalProcessorData::updateAllControls()
{
    const int current = channel.load();
    if (!ZCP::isValidChannel(current))
        return;
    const bool master = current == ZCP::masterChannel;
    for (int c = master ? firstMasterControl : 0; c < (master ? getMaxControls() : firstMasterControl); ++c)
    {
        const float v = getVal(c);
        comms->sendTouchConsole(current, c, true);
        comms->sendValueConsole(current, c, v);
        comms->sendTouchConsole(current, c, false);
    }
    updateChannelNames();
}

// Message thread: the actions posted so far, in order.
void ZCLocalProcessorData::performAction(Action action)
{
    switch (action)
    {
        case adoptConsoleNames:
            adoptNames(consoleNames.load());
            break;
        case resetNamesAction:
            resetChannelNames();
            break;
        case sendNamesAction:
            updateChannelNames();
            break;
        default:
            break;
    }
}

void ZCLocalProcessorData::postAction(Action action)
{
    if (!actions.post({ HostCall::instanceAction, uint8_t(action), 0, 0.0f }))
        KOR_DEBUG_ASSERT_FALSE(); // 64 actions waiting: the message thread is stuck
}

void ZCLocalProcessorData::resetSectionLocal(pluginSection section)
{
    if (section < sectionEQ || section > sectionAll)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return;
    }
    const auto& info = controlInfo();
    for (int c = 0; c < getMaxControls(); ++c)
        if (isSectionMember(section, static_cast<ZemControls>(c)))
            recordParameter(c, info[size_t(c)].defaultValue, true);
}
