/*
 * Keeps one instance's console state. It turns console records into parameter changes and hands
 * the host notifications to `hostCalls`, so the host hears them on the delivering thread in the
 * order they were posted. Each console-clock pass loads the play position the audio thread stored,
 * drains received blocks while the host-call queue has room, scans the parameters marked as
 * changed and sends changed values to the console, ends open gestures when the transport stops,
 * and reports transport and timecode from the global channel. Work that belongs to the message
 * thread (names) is posted as instance actions through `actions` and runs in performHostCall.
 * Gesture state is shared across threads through the atomic gestureActive flags and the
 * consoleGestures set kept under consoleGestureLock.
 */
#include "ZCLocalProcessorData.h"

#include "CSimKey.h"
#include "ConsoleMessageWindow.h"
#include "DebugOutput.h"
#include "KORTimer.h"
#include "TimeCode.h"
#include "UsableDesktop.h"
#include "ZemlarkPluginCommsHelper.h"
#include "popupYesNo.h"

#include <algorithm>
#include <cmath>
#include <exception>

// Thread assumptions, checked in debug builds.
#define ZC_ASSERT_MESSAGE_THREAD() jassert(HostNotifier::onMessageThread())

namespace
{
// Marks an unused slot in the focus tables; getFocusParam returns it and every caller checks for
// it before touching a parameter.
constexpr int none = ZCLocalProcessorData::noControl;

// What the cycle needs of each control, built once from the control table.
struct ControlInfo
{
    // For a choice control the table's default is a choice index, turned into its normalised float
    // at the table build below.
    float defaultValue = 0.0f; // normalised
    float numberOfSteps = 1.0f;
    bool hasChoices = false;
    bool isButton = false;
};

// Built on first call as a function-local static (initialised once even with concurrent callers)
// and indexed by control number, so zemControlsData must hold at least getMaxControls() rows.
const std::array<ControlInfo, getMaxControls()>& controlInfo()
{
    static const auto table = [] {
        std::array<ControlInfo, getMaxControls()> info {};
        const auto& rows = zemDefs::zemControlsData();
        for (int c = 0; c < getMaxControls(); ++c)
        {
            const ZemControlData& row = rows[size_t(c)];
            info[size_t(c)].hasChoices = row.hasChoices;
            info[size_t(c)].isButton = row.isButton;
            // updateConsole takes one step as 1/numberOfSteps: 100 steps give a tolerance of 0.01.
            info[size_t(c)].numberOfSteps = row.getNumberOfSteps();
            info[size_t(c)].defaultValue =
                row.hasChoices ? row.getChoiceFloat(int(row.defaultValue)) : row.defaultValue;
        }
        return info;
    }();
    return table;
}

// ---- Focus map: which controls the console's four encoders and four buttons address ----

struct FocusRow
{
    // encoders[i] answers focus action i and buttons[i] answers action 4+i; a `none` slot makes
    // that action do nothing.
    int encoders[4];
    int buttons[4];
};

// Rows for focus 1, 2 and 3 (EQ first bands, second bands, filter).
constexpr FocusRow ternRows[3] {
    { { LoFreqTn, LoLevelTn, M1FreqTn, M1LevelTn }, { LoPkTn, none, HiPkTn, none } },
    { { M2FreqTn, M2LevelTn, HiFreqTn, HiLevelTn }, { LoPkTn, none, HiPkTn, none } },
    { { HPFFreqTn, none, none, none }, { HPFTn, none, none, none } },
};
// The third Kest row is all `none`: the filter focus addresses nothing on a Kest panel.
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

// handleFocusAction treats any action outside 0..7, other than the two below, as no focus slot and
// ignores it.
constexpr int numFocusActions = 8; // encoders 0-3, buttons 4-7
// Latch switch; a non-zero value turns the latch on.
constexpr int latchAction = 8;
// Fader swap; any value above zero turns it on.
constexpr int faderSwapAction = 9;

// Only these four controls get a touch from their own value records in handleParameter; every
// other control relies on the console's separate touch records.
bool isReverbReturnLevel(int c)
{
    return c == MasterRev1 || c == MasterRev2 || c == MasterRev3 || c == MasterRev4;
}

// Room a single received block may need in the host-call queue: a latch release or a
// section reset touches every control at most once with begin, value and end.
constexpr int hostCallsPerBlock = 3 * getMaxControls() + 4;

// Console names are read into fixed slots; a channel instance has two, the master nine.
constexpr int channelNamedFaders = 2;
// Eight names are sent and reset, one per MasterFader1-8.
constexpr int masterNamedFaders = 8; // sent and reset: MasterFader1-8
// Slot 8 of the received set maps to MasterFaderLR through faderForSlot.
constexpr int masterNameSlots = 9;   // received: MasterFader1-8 and the LR fader

// Channel: slot 0 is ChFader and any other slot MnFader. Master: slots 0-7 are counted five enum
// places apart from MasterFader1, so slot 2 is MasterFader1 + 10; slot 8 and above is
// MasterFaderLR.
ZemControls faderForSlot(int slot, bool master)
{
    if (!master)
        return slot == 0 ? ChFader : MnFader;
    if (slot >= 8)
        return MasterFaderLR;
    return static_cast<ZemControls>(MasterFader1 + 5 * slot);
}

// The ConsoleDialogs used unless another is set: real framework windows, with the desktop checked
// first.
class FrameworkDialogs : public ConsoleDialogs
{
public:
    // Message thread. Without a usable desktop (no display, or no window manager: a
    // headless host, a render server) the framework cannot make the window: the
    // question goes to the log instead.
    void askYesNo(const juce::String& message, std::function<void()> onYes) override
    {
        // Checked on every question, since a display or window manager may come or go while the
        // host runs.
        if (!zcDesktop::isUsable())
        {
            korDebug::output("No desktop for the question \"" + message.toStdString() + "\": answered No");
            return;
        }
        // Yes is the first button; the callback sees a non-zero result only for it, and No or
        // closing the box runs nothing.
        juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, "Pell Zemlark", message, "Yes", "No",
                                           nullptr,
                                           juce::ModalCallbackFunction::create([onYes](int result) {
                                               // An empty onYes is allowed and simply skipped.
                                               if (result != 0 && onYes)
                                                   onYes();
                                           }));
    }

    // Every instance's console messages go to one shared window for the whole process.
    void showConsoleMessage(const juce::String& text) override { ConsoleMessageWindow::shared().post(text); }

    // Reuses the instance's one popup from ensurePopup rather than making a window per question.
    void showStoreQuestion(popupYesNo& popup, const juce::String& message, std::function<void()> load) override
    {
        popup.setMessage(false, message, std::move(load));
        popup.setVisible(true);
    }
};
} // namespace

// One process-wide dialogs object with no state of its own, made on first use.
ConsoleDialogs& ConsoleDialogs::standard()
{
    static FrameworkDialogs dialogs;
    return dialogs;
}

// =====================================================================================
// Life cycle

// Any thread (LV2 hosts create and destroy instances on their own threads).
ZCLocalProcessorData::ZCLocalProcessorData()
{
    // Starts with default values and every control forced, so the first scan sends all of them.
    // The initial hold-off keeps setConsoleMove from flagging moves just after creation.
    initAttachedValues(true);
    setPopupHoldOffTime(initialHoldOffMs);
}

// Order matters: the gate first, so no message-thread callback runs on a half-destroyed object;
// then the clock, so no cycle posts behind the discards below.
ZCLocalProcessorData::~ZCLocalProcessorData()
{
    // First wait for a running message-thread callback and keep any later one out;
    // then the cycle, which posts to hostCalls and reads every member.
    gate->close();
    // Once off the console clock, consoleCycle no longer runs for this instance, so nothing new
    // reaches the queues dropped next.
    comms->consoleClock().remove(*this);
    // Keys the console held down are let go, so none stays pressed in the host after the instance
    // is gone.
    consoleKeys.releaseAll();
    // Undelivered host calls are dropped; delivering them would reach parameters of an owner that
    // is going away.
    hostCalls.discardPending();
    actions.discardPending();

    // A window belongs to the message thread: hand it there when destroyed elsewhere.
    if (popup != nullptr && !HostNotifier::onMessageThread() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        // The lambda's copy of the shared pointer owns the window, so it is deleted on the message
        // thread when that callback runs and is released.
        std::shared_ptr<popupYesNo> window(popup.release());
        if (!juce::MessageManager::callAsync([window] {}))
            KOR_DEBUG_ASSERT_FALSE(); // no message loop any more: released here after all
    }
    // Deletes the window here when already on the message thread, when there is no message
    // manager, or when the hand-over failed.
    popup.reset();
}

// The popup is made lazily on the message thread and lives until the instance is destroyed.
popupYesNo& ZCLocalProcessorData::ensurePopup()
{
    ZC_ASSERT_MESSAGE_THREAD();
    if (popup == nullptr)
        popup = std::make_unique<popupYesNo>();
    return *popup;
}

// =====================================================================================
// Processor timers (message thread)

void ZCLocalProcessorData::serviceTimer(int id)
{
    ZC_ASSERT_MESSAGE_THREAD();
    // Timer 0 runs the comms manager, timer 1 tries the first channel claim, and timer 2 follows
    // the console's attach state.
    switch (id)
    {
        case 0:
            comms->run();
            break;

        case 1:
            // Read first without the lock to skip it cheaply once set up, then again under the
            // lock, because a host-thread restore may have changed things while this tick waited.
            if (firstTime)
            {
                // Under the assignment lock: a session restore on a host thread may be claiming too.
                const auto assignment = lockAssignment();
                // A "--" the user chose stays: no channel is then chosen for them.
                if (firstTime && autoClaim && channel.load() == ZCP::noChannel)
                {
                    // When no channel is free, or the lock fails, the instance stays on noChannel
                    // and the next tick tries again while firstTime holds.
                    const int next = comms->getNextAvailableChannel();
                    if (next != ZCP::noChannel && comms->lockChannel(next, 1, true, false))
                    {
                        setNewChannel(next, 1);
                        claimedAutomatically = true; // a session restored later takes its own channel instead
                    }
                }
                const int current = channel.load();
                // Repeats on every tick while firstTime holds; only serviceAttachment clears
                // firstTime.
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
    // Both the state and the attach generation are read, so a drop and return between two ticks
    // still shows as a change.
    const bool attached = comms->consoleAttached();
    const uint32_t generation = comms->getAttachGeneration();
    // A console that dropped and came back between two ticks never reads as detached
    // here; the manager's attach count still moves on, and it must be resent to all the same.
    using Change = CommsManagerInterface::AttachChange;
    const Change change =
        CommsManagerInterface::attachChangeSince(consoleAttachedSeen.load(), attachGenerationSeen, attached, generation);
    // Taken on every tick, so each change is acted on once.
    attachGenerationSeen = generation;

    switch (change)
    {
        case Change::none:
            break;
        case Change::attached:
        case Change::detached:
        case Change::reconnected:
            // Applies to attach, detach and reconnect alike.
            consoleKeys.releaseAll(); // the console that pressed them is gone
            if (ZCP::isValidChannel(channel.load()))
            {
                // On the first change only firstTime is cleared, because timer 1 already asked the
                // console for its initial states. Later changes push every value to the console
                // again.
                if (!firstTime)
                    updateAllControls();
                firstTime = false;
            }
            // On a reconnect the seen state is already "attached" and the cycle is already on the
            // clock, so neither is touched.
            if (change != Change::reconnected)
            {
                consoleAttachedSeen = attached;
                startCommsTimer(attached);
            }
            // Keeps the old lastSent values out of play: they go back to their defaults, every
            // control is forced for the next scan, and console gestures are closed.
            initAttachedValues(true);
            break;
    }

    // Refreshed every tick; getFocusParam reads it on the clock thread to pick the panel rows.
    deskUsage.store(comms->getDeskUsageCopy());
    // A due store question is asked from here, on the message thread.
    checkZemlarkStore();
}

void ZCLocalProcessorData::startCommsTimer(bool on)
{
    // Being on the console clock is what makes consoleCycle run for this instance.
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
    // Cleared first; serviceTimer sets it again after this call when it made the claim itself.
    claimedAutomatically = false;
    channel = newChannel;
    channelCount = count;
    // With noChannel nothing is forced; with a real channel every control is forced but lastSent
    // is kept.
    if (ZCP::isValidChannel(newChannel))
        initAttachedValues(false);
    // For channelHoldOffMs after the change, setConsoleMove flags no console moves.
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
    // Gestures opened by console touches are ended toward the host, because the releases that
    // would close them may never arrive.
    endConsoleGestures();
    // Every control reads as changed to the next scan, so each is compared and, being forced,
    // sent.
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
            // Only controls whose gesture came from a console touch and is still open. Clearing
            // gestureActive here means a later release of that control is refused by recordTouch
            // instead of ending the gesture twice.
            ending[c] = consoleGestures[c] && gestureActive[c].exchange(false);
            consoleGestures[c] = false;
        }
    }
    for (size_t c = 0; c < ending.size(); ++c)
        if (ending[c])
            hostCalls.post({ HostCall::endGesture, 0, int16_t(c), 0.0f });
}

void ZCLocalProcessorData::consoleTouch(int c, bool touch, int fromChannel)
{
    // Rejects control numbers outside the parameter range before any flag is indexed.
    if (!ZCP::validParam(c))
        return;
    // Held with consoleGestureLock, so endConsoleGestures and followPlayState never see
    // consoleGestures out of step with the begins already posted.
    std::lock_guard<std::mutex> guard(consoleGestureLock);
    if (fromChannel != channel.load())
        return; // a touch of the channel left behind: its release would never reach us
    // A touch is recorded only when recordTouch posted its begin. A release always clears the
    // flag, even when recordTouch refused it.
    if (recordTouch(c, touch) || !touch)
        consoleGestures[size_t(c)] = touch;
}

void ZCLocalProcessorData::setPopupHoldOffTime(int ms)
{
    // Deadline in microseconds: 500 ms gives now + 500000.
    holdOffUntilUs = KORTimer::now() + int64_t(ms) * 1000;
}

bool ZCLocalProcessorData::holdOffExpired() const
{
    return KORTimer::now() >= holdOffUntilUs.load();
}

// Audio thread: no allocation and no lock, only plain stores and the exchange's wait-free store.
void ZCLocalProcessorData::setTimecodeInfo(const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    // Only the audio thread writes audioSidePosition, so a missing time keeps the last one.
    audioSidePosition.isPlaying = position.getIsPlaying();
    audioSidePosition.isRecording = position.getIsRecording();
    audioSidePosition.isLooping = position.getIsLooping();
    if (const auto seconds = position.getTimeInSeconds())
        audioSidePosition.timeInSeconds = *seconds;
    const auto rate = position.getFrameRate();
    // A missing frame rate becomes the host's unknown value rather than keeping the last one.
    audioSidePosition.frameRate = rate ? int32_t(rate->getType()) : PlayPosition::frameRateUnknown;
    // Readers on other threads get the whole struct at once, never half of an update.
    playPosition.store(audioSidePosition);
}

// =====================================================================================
// Parameters and gestures

juce::AudioProcessorParameter* ZCLocalProcessorData::getControl(int c) const
{
    // Out of range, or a slot without a parameter, gives null; callers check before use.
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

// With a touch the host gets begin, value, end in that order, all through the same queue.
void ZCLocalProcessorData::recordParameter(int c, float v, bool withTouch)
{
    auto* parameter = getControl(c);
    if (parameter == nullptr)
        return;
    // NaN or infinity is rejected instead of being clamped into range.
    if (!std::isfinite(v))
    {
        KOR_DEBUG_ASSERT_FALSE();
        return;
    }
    // A value of 1.2 becomes 1.0 and -0.1 becomes 0.0.
    v = juce::jlimit(0.0f, 1.0f, v);

    if (withTouch)
        recordTouch(c, true);
    // Set here so this thread's scan and the screens see it at once; the host hears of
    // it on the message thread, after the touch posted before it.
    parameter->setValue(v);
    // The post's result is not checked; drainConsoleQueue only takes a block while hasRoomForBlock
    // holds.
    hostCalls.post({ HostCall::valueChanged, 0, int16_t(c), v });
    if (withTouch)
        recordTouch(c, false);
}

void ZCLocalProcessorData::recordToggledParameter(int c)
{
    // Any value above 0 toggles to 0, and 0 or below toggles to 1: 0.5 becomes 0.
    recordParameter(c, getVal(c) <= 0.0f ? 1.0f : 0.0f, true);
}

// Returns true only when a begin or end was actually posted; consoleTouch relies on this.
bool ZCLocalProcessorData::recordTouch(int c, bool touch)
{
    if (getControl(c) == nullptr || !ZCP::validParam(c))
        return false;

    if (touch)
    {
        // Checks and sets the flag in one atomic step, so two threads can never both post a begin
        // for the same control.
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
    // During the hold-off the flag is left alone, but the value itself is still recorded by the
    // caller.
    if (ZCP::validParam(c) && holdOffExpired())
        consoleMove[size_t(c)] = true;
}

bool ZCLocalProcessorData::getConsoleMove(ZemControls c)
{
    // Reading clears the flag, so each move is seen once, by one reader.
    return ZCP::validParam(c) && consoleMove[size_t(c)].exchange(false);
}

bool ZCLocalProcessorData::updateConsole(int c, float v)
{
    if (!ZCP::validParam(c))
    {
        KOR_DEBUG_ASSERT_FALSE();
        return false;
    }
    const auto index = size_t(c);
    // With 200 steps a value must move more than about 0.005 (as ZCP::nearTo judges it) before it
    // is sent.
    const float oneStep = 1.0f / controlInfo()[index].numberOfSteps;
    // Consumed whether or not the value differs, so a forced control is sent once.
    const bool forced = forceSend[index].exchange(false);
    if (forced || !ZCP::nearTo(lastSent[index].load(), v, oneStep))
    {
        // lastSent moves only when a value is sent, so small drifts add up until they pass a step.
        lastSent[index] = v;
        return true;
    }
    return false;
}

void ZCLocalProcessorData::updateAllControls()
{
    const int current = channel.load();
    if (!ZCP::isValidChannel(current))
        return;
    const bool master = current == ZCP::masterChannel;
    // A master instance sends the controls from firstMasterControl up; a channel instance sends
    // those below it.
    for (int c = master ? firstMasterControl : 0; c < (master ? getMaxControls() : firstMasterControl); ++c)
    {
        // Each value is sent inside a console touch and release, as a console move would be.
        const float v = getVal(c);
        comms->sendTouchConsole(current, c, true);
        comms->sendValueConsole(current, c, v);
        comms->sendTouchConsole(current, c, false);
    }
    // Off the message thread this posts sendNamesAction instead of sending.
    updateChannelNames();
}

// Message thread: the calls the cycle posted, in order.
void ZCLocalProcessorData::performHostCall(const HostCall& call)
{
    // Instance actions carry no parameter index, so they are handled before getControl.
    if (call.kind == HostCall::instanceAction)
    {
        switch (call.action)
        {
            case adoptConsoleNames:
                // Reads the newest set at delivery time: when two sets arrived first, both actions
                // adopt the later one.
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
        return;
    }

    auto* parameter = getControl(call.index);
    if (parameter == nullptr)
        return;
    switch (call.kind)
    {
        case HostCall::beginGesture:
            parameter->beginChangeGesture();
            break;
        case HostCall::valueChanged:
            // Only tells listeners; the parameter already holds the value, set by recordParameter
            // on the posting thread.
            parameter->sendValueChangedMessageToListeners(call.value);
            break;
        case HostCall::endGesture:
            parameter->endChangeGesture();
            break;
        // Already handled above; listed so every kind has a case.
        case HostCall::instanceAction:
            break;
    }
}

void ZCLocalProcessorData::postAction(Action action)
{
    // Posted through `actions`, separate from the parameter calls.
    if (!actions.post({ HostCall::instanceAction, uint8_t(action), 0, 0.0f }))
        KOR_DEBUG_ASSERT_FALSE(); // 64 actions waiting: the message thread is stuck
}

// =====================================================================================
// The console cycle (console clock thread)

void ZCLocalProcessorData::consoleInput()
{
    // Receives console blocks without scanning or reporting. A thrown exception is logged, not let
    // out of the calling thread.
    try
    {
        drainConsoleQueue(channel.load());
    }
    catch (const std::exception& e)
    {
        korDebug::output(std::string("console input: ") + e.what());
    }
}

void ZCLocalProcessorData::drainConsoleQueue(int current)
{
    // At most maxBlocksPerCycle blocks per call, and none while the host-call queue lacks room;
    // the rest stay in the receive queue for a later pass.
    for (int i = 0; i < maxBlocksPerCycle && hasRoomForBlock(); ++i)
    {
        auto block = comms->serviceFromConsoleQ(current);
        if (block == nullptr)
            break;
        // A block with an empty payload is taken off the queue and dropped.
        if (block->getPayloadLen() > 0)
            processConsoleData(std::move(block));
    }
}

void ZCLocalProcessorData::consoleCycle()
{
    try
    {
        const int current = channel.load();
        // When the writer keeps the slot busy, positionInfo keeps the previous pass's value.
        playPosition.tryLoad(positionInfo);
        drainConsoleQueue(current);

        // Scanning follows the drain, so values received in this pass are compared against
        // lastSent before the pass ends.
        if (ZCP::isValidChannel(current))
            scanControls(current);
        followPlayState();
        // Of all the instances, only the one on a global channel reports the transport.
        if (ZCP::isValidChannel(current) && comms->isGlobalChannel(current))
            reportTransport(current);
    }
    catch (const std::exception& e)
    {
        korDebug::output(std::string("console cycle: ") + e.what());
    }
}

bool ZCLocalProcessorData::hasRoomForBlock() const
{
    // When the message thread falls behind, blocks wait in the receive queue rather
    // than host calls being lost. The audio route never refuses a call (a stopped
    // engine keeps each control's latest state instead), so the queue is never held up.
    return hostCalls.getRoute() == HostNotifier::Route::audioThread || hostCalls.getFreeSpace() >= hostCallsPerBlock;
}

void ZCLocalProcessorData::scanControls(int current)
{
    // The range comes from the channel this pass started with: a change of channel
    // meanwhile must not send master values on a channel number, or the reverse.
    // Only controls set (or forced) since the last scan can need sending.
    const bool master = current == ZCP::masterChannel;
    const int first = master ? firstMasterControl : 0;
    // Clipped to the parameters in place, so a short parameter list is never indexed past its end.
    const int end = std::min(master ? getMaxControls() : firstMasterControl, int(parameters.size()));
    hostChanges.take(first, end, [&](int c) {
        auto* parameter = parameters[size_t(c)];
        if (parameter == nullptr)
            return;
        // Read once and used both for the comparison and for the send, so the console gets the
        // value that was compared.
        const float v = parameter->getValue();
        if (updateConsole(c, v))
            comms->sendValueConsole(current, c, v);
    });
}

void ZCLocalProcessorData::followPlayState()
{
    // Acts only when the play state changes from the last pass.
    const bool playing = positionInfo.isPlaying;
    if (playing == lastPlaying)
        return;
    // Every instance follows its own view of the transport (only one reports it). A
    // gesture still open when the transport stops is ended toward the host too: a
    // flag cleared on its own would leave the host writing and refuse the release.
    if (!playing && lastPlaying && !positionInfo.isLooping)
    {
        std::lock_guard<std::mutex> guard(consoleGestureLock);
        for (int c = 0; c < getMaxControls(); ++c)
        {
            consoleGestures[size_t(c)] = false;
            // Every active gesture is ended, whether it came from the console or from recordTouch.
            if (gestureActive[size_t(c)].exchange(false))
                hostCalls.post({ HostCall::endGesture, 0, int16_t(c), 0.0f });
        }
        // The latched controls are forgotten; their gestures were ended just above.
        latchedControls.clear();
    }
    lastPlaying = playing;
}

void ZCLocalProcessorData::reportTransport(int current)
{
    // Play, record and time are each sent only when they differ from what was last reported.
    if (positionInfo.isPlaying != sentPositionInfo.isPlaying)
    {
        sentPositionInfo.isPlaying = positionInfo.isPlaying;
        ZC_Transport report;
        report.kind = positionInfo.isPlaying ? ZC_Transport::play : ZC_Transport::stop;
        comms->sendGenCommand(ZCP::transport, report, current);
    }

    if (positionInfo.isRecording != sentPositionInfo.isRecording)
    {
        sentPositionInfo.isRecording = positionInfo.isRecording;
        ZC_Transport report;
        report.kind = ZC_Transport::record;
        report.value = positionInfo.isRecording ? 1 : 0;
        comms->sendGenCommand(ZCP::transport, report, current);
    }

    // The time is compared exactly, but the text decides. At 25 fps, 10.00 s and 10.01 s give the
    // same frame, so the second sends nothing.
    if (positionInfo.timeInSeconds != sentPositionInfo.timeInSeconds)
    {
        const auto rate = TCArray::juceToVantorFrameRate(int(positionInfo.frameRate));
        const std::string text = TCArray::ConvertSecondsToHMSF(positionInfo.timeInSeconds, rate, true).GetTCString();
        if (text != lastTimecode)
        {
            lastTimecode = text;
            comms->sendGenCommand(ZCP::timecode, reinterpret_cast<const uint8_t*>(text.data()), int(text.size()),
                                  current);
        }
        // Updated even when the text did not change, so the same time is not converted again next
        // pass.
        sentPositionInfo.timeInSeconds = positionInfo.timeInSeconds;
    }
}

// =====================================================================================
// Records from the console

void ZCLocalProcessorData::processConsoleData(std::shared_ptr<CommsBlock> block)
{
    if (block == nullptr)
        return;
    // Records with any other tag are ignored.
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
    // Records for another channel are dropped; the channel may have changed since the block was
    // queued.
    if (record.channel != channel.load())
        return;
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
    // An equal value records no move and posts no host call.
    if (value == parameter->getValue())
        return;

    setConsoleMove(static_cast<ZemControls>(c));
    if (isReverbReturnLevel(c))
    {
        // Under the latch, the first latched value opens a touch that stays open until the latch
        // ends.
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
    // Dropped here and checked again under the lock in consoleTouch, since the channel may change
    // in between.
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
        // Under the latch, releases are ignored and so is a repeated touch of a control already
        // latched; only the first touch passes.
        if (!touched || !latchedControls.insert(c).second)
            return;
    }

    korDebug::output(" Touch :" + std::to_string(int(c)) + " Touched" + (touched ? "1" : "0"));
    consoleTouch(c, touched, record.channel);
}

void ZCLocalProcessorData::handleCommand(const CommsBlock& block)
{
    DataQ data = ZCP::commandData(block);

    switch (ZCP::commandCode(block))
    {
        case ZCP::loadedSetupName:
        {
            const std::string name = ZCP::textFromData(data.getData(), data.getSize());
            comms->setLoadedSetupName(name);
            // Restarts the hold-off, so the values the console sends for the loaded setup are not
            // flagged as console moves.
            comms->storeCheck().consoleReported(name);
            setPopupHoldOffTime(channelHoldOffMs);
            break;
        }

        case ZCP::pluginAction:
        {
            // Re-read from the comms manager on every focus record.
            pluginFocus = comms->getPluginFocus();
            ZCP::FocusAction focusAction;
            if (ZCP::readFocusAction(data, focusAction))
                handleFocusAction(focusAction);
            break;
        }

        case ZCP::focus:
        {
            pluginFocus = comms->getPluginFocus();
            // Starts as focusNone before the read.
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
            // Sections out of range are rejected inside resetSectionLocal.
            resetSectionLocal(static_cast<pluginSection>(section));
            break;
        }

        case ZCP::updateAllControls:
            updateAllControls();
            break;

        case ZCP::consoleMessage:
            dialogs->showConsoleMessage(juce::String::fromUTF8(ZCP::textFromData(data.getData(), data.getSize()).c_str()));
            break;

        case ZCP::transport:
        {
            ZC_Transport keys;
            data.getNextData(keys);
            // Sent as simulated keys, together with whether the host is playing.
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
    // An empty list means reset: the default names are used and sent back.
    if (data.getSize() == 0)
    {
        resetChannelNames();
        return;
    }

    ConsoleNames received;
    // At most nine names for the master and two for a channel are taken; extra ones are ignored,
    // and reading stops at the first unreadable name.
    const int wanted = isMaster() ? masterNameSlots : channelNamedFaders;
    std::string name;
    while (received.count < wanted && ZCP::readChannelName(data, name))
    {
        // Names longer than channelNameBytes are cut to that length.
        std::copy_n(name.c_str(), std::min<size_t>(name.size(), ZCP::channelNameBytes), received.text[received.count]);
        ++received.count;
    }
    // The names belong to the message thread: hand the set over and let it adopt them there.
    consoleNames.store(received);
    // If the action cannot be posted, the names stay in consoleNames until a later adopt.
    postAction(adoptConsoleNames);
}

void ZCLocalProcessorData::handleFocusAction(const ZCP::FocusAction& focusAction)
{
    const int action = focusAction.action;
    const int v = focusAction.value;
    const int current = channel.load();

    if (action == faderSwapAction)
    {
        faderSwap = v > 0;
        return;
    }
    if (action == latchAction)
    {
        // Only a real switch ends the latched touches; the console repeats its state.
        const bool on = v != 0;
        // The console repeats its latch state, so only a real change does anything.
        if (on != touchLatch.load())
        {
            // Turning the latch off closes every latched touch before the set is cleared.
            if (!on)
                closeLatchedTouches(current);
            latchedControls.clear();
            touchLatch = on;
        }
        return;
    }
    if (action < 0 || action >= numFocusActions)
        return;

    const bool encoder = action < 4;
    // Which control this action addresses depends on the current focus and the panels present.
    const int c = getFocusParam(focus.load(), action);
    if (c == none)
        return;
    auto* parameter = getControl(c);
    if (parameter == nullptr)
        return;

    const ZemControlData& row = zemDefs::zemControlsData()[size_t(c)];
    const float x = parameter->getValue();
    float newValue = x;
    if (!row.hasChoices)
    {
        // Clicks are clamped to the control's step count, and each click moves 2/steps. With 100
        // steps, v = 3 adds 0.06; v = 500 is clamped to 100, adds 2.0, and is then limited to 1.0.
        const int maxClicks = int(row.getNumberOfSteps());
        const int clicks = juce::jlimit(-maxClicks, maxClicks, v);
        newValue = x + float(clicks) * (2.0f / row.getNumberOfSteps());
    }
    else
    {
        const int count = row.getNumChoices();
        int index = row.getChoiceIndex(x);
        // An encoder value below 1 steps down and any other steps up, stopping at the first and
        // last choice.
        if (encoder)
            index = juce::jlimit(0, count - 1, v < 1 ? index - 1 : index + 1);
        else
            index = index + 1 < count ? index + 1 : 0;
        newValue = row.getChoiceFloat(index);
    }
    newValue = juce::jlimit(0.0f, 1.0f, newValue);

    const auto control = static_cast<ZemControls>(c);
    // A choice button opens its touch on press, and records the value and closes the touch on
    // release.
    if (!encoder && row.hasChoices)
    {
        // A console button steps a choice on release, inside one touch.
        if (v != 0)
        {
            // On press the value computed above is not used.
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
        if (touchLatch)
            recordLatched(control, newValue, current);
        else
            recordParameter(c, newValue, true);
        // Flagged after the value is recorded, subject to the hold-off.
        setConsoleMove(control);
    }

    korDebug::output("Knob actionInt " + std::to_string(c) + " k:" + std::to_string(action) + " T:" + std::to_string(v)
                     + " V:" + std::to_string(newValue) + "\n");
}

void ZCLocalProcessorData::recordLatched(ZemControls c, float v, int fromChannel)
{
    // Only the first value of a control opens its touch; later values are recorded without one.
    if (latchedControls.insert(c).second)
        consoleTouch(c, true, fromChannel);
    recordParameter(c, v, false);
}

void ZCLocalProcessorData::closeLatchedTouches(int fromChannel)
{
    // Closes the latched touches; the caller clears the set afterwards.
    for (const auto c : latchedControls)
        consoleTouch(c, false, fromChannel);
}

// =====================================================================================
// Focus

int ZCLocalProcessorData::getFocusParam(ZCP::ZCFocus focusGroup, int action) const
{
    if (action < 0 || action >= numFocusActions)
        return none;

    const FocusRow* row = nullptr;
    const int current = channel.load();
    const int group = int(focusGroup);
    // An EQ focus uses the Kest rows when that panel is present, even if a Tern panel is also
    // fitted; with neither panel, nothing is addressed.
    if (group >= ZCP::focusEQFirstBands && group <= ZCP::focusEQFilter)
    {
        const auto desk = deskUsage.load();
        if (desk.getPanelPresent(current, ZCP::panelEQKest))
            row = &kestRows[group - ZCP::focusEQFirstBands];
        else if (desk.getPanelPresent(current, ZCP::panelEQTern))
            row = &ternRows[group - ZCP::focusEQFirstBands];
    }
    else if (group == ZCP::focusCompressor || group == ZCP::focusGate)
    {
        // Until a console has been seen attached, the dynamics rows apply without checking the
        // desk.
        if (!consoleAttachedSeen.load() || deskUsage.load().getPanelPresent(current, ZCP::panelDynamics))
            row = &dynamicsRows[group - ZCP::focusCompressor];
    }

    if (row == nullptr)
        return none;
    // Actions 0-3 read the encoder row, and 4-7 the button row at action minus 4.
    return action < 4 ? row->encoders[action] : row->buttons[action - 4];
}

bool ZCLocalProcessorData::isParamDimmed(ZemControls c) const
{
    const ZCP::ZCFocus group = focus.load();
    // A focus outside the EQ-to-gate range dims nothing.
    if (group < ZCP::focusEQFirstBands || group > ZCP::focusGate)
        return false;
    // Only the four encoder slots count, so a control reached only by a button is dimmed.
    for (int encoder = 0; encoder < 4; ++encoder)
        if (getFocusParam(group, encoder) == int(c))
            return false;
    return true;
}

// =====================================================================================
// Names (message thread)

int ZCLocalProcessorData::numNamedFaders() const
{
    return isMaster() ? masterNamedFaders : channelNamedFaders;
}

ZemControls ZCLocalProcessorData::namedFader(int slot) const
{
    return faderForSlot(slot, isMaster());
}

std::vector<juce::String> ZCLocalProcessorData::getNames() const
{
    // Returns a copy made under the lock, so callers never hold a reference into shared state.
    std::lock_guard<std::mutex> guard(stateLock);
    return names;
}

void ZCLocalProcessorData::setNames(std::vector<juce::String> newNames)
{
    std::lock_guard<std::mutex> guard(stateLock);
    names = std::move(newNames);
}

std::string ZCLocalProcessorData::getSavedStoreName() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return savedStoreName;
}

void ZCLocalProcessorData::setSavedStoreName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(stateLock);
    savedStoreName = name;
}

juce::String ZCLocalProcessorData::getChannelName(ZemControls c) const
{
    // A slot not yet filled falls back to the fader's default name for the current channel.
    const size_t slot = size_t(getNameIndex(c));
    {
        std::lock_guard<std::mutex> guard(stateLock);
        if (slot < names.size())
            return names[slot];
    }
    return juce::String(getDefaultChannelName(c, channel.load()));
}

void ZCLocalProcessorData::setChannelName(ZemControls c, const juce::String& name)
{
    std::lock_guard<std::mutex> guard(stateLock);
    // With two names held, setting slot 3 fills slot 2 with its default name and then appends the
    // new one.
    const int slot = getNameIndex(c);
    // Slots in between get their fader's default name rather than an empty one.
    while (int(names.size()) < slot)
        names.emplace_back(getDefaultChannelName(faderForSlot(int(names.size()), isMaster()), channel.load()));
    if (int(names.size()) == slot)
        names.push_back(name);
    else
        names[size_t(slot)] = name;
}

void ZCLocalProcessorData::updateChannelNames()
{
    // Off the message thread the work is posted and done later in performHostCall.
    if (!HostNotifier::onMessageThread())
    {
        postAction(sendNamesAction);
        return;
    }
    const int current = channel.load();
    for (int slot = 0; slot < numNamedFaders(); ++slot)
    {
        const ZemControls fader = namedFader(slot);
        comms->sendChannelNames(current, fader, getChannelName(fader).toStdString());
    }
}

void ZCLocalProcessorData::resetChannelNames()
{
    // Off the message thread this posts resetNamesAction, like updateChannelNames.
    if (!HostNotifier::onMessageThread())
    {
        postAction(resetNamesAction);
        return;
    }
    const int current = channel.load();
    std::vector<juce::String> defaults;
    for (int slot = 0; slot < numNamedFaders(); ++slot)
    {
        const ZemControls fader = namedFader(slot);
        const std::string name = getDefaultChannelName(fader, current);
        defaults.emplace_back(name);
        // Each default is sent to the console and also stored, so both end up with the same names.
        comms->sendChannelNames(current, fader, name);
    }
    setNames(std::move(defaults));
}

void ZCLocalProcessorData::adoptNames(const ConsoleNames& received)
{
    std::vector<juce::String> adopted;
    // Bounded by maxNames as well as the received count.
    for (int i = 0; i < received.count && i < ConsoleNames::maxNames; ++i)
        adopted.push_back(juce::String::fromUTF8(received.text[i]));
    setNames(std::move(adopted));
}

// =====================================================================================
// Resets and the store question (message thread)

void ZCLocalProcessorData::resetNames(bool allInstances, bool)
{
    ZC_ASSERT_MESSAGE_THREAD();
    // The unnamed second argument is not used.
    const juce::String message = allInstances ? "Reset All Channels Names?" : "Reset the Channel Names?";
    dialogs->askYesNo(message, whileAlive([this, allInstances] {
        // For all instances the reset goes out through the comms manager; otherwise only this
        // instance resets.
        if (allInstances)
            comms->sendChannelNameReset(false);
        else
            resetChannelNames();
    }));
}

void ZCLocalProcessorData::resetSection(pluginSection section, bool allInstances, bool ask)
{
    auto reset = whileAlive([this, section, allInstances] {
        if (allInstances)
            comms->resetPluginSection(ZCP::noChannel, section);
        else
            resetSectionLocal(section);
    });

    // Without a question the reset runs at once, on the calling thread.
    if (!ask)
    {
        reset();
        return;
    }
    const juce::String word(getSectionLabel(section));
    const juce::String message = allInstances ? "Reset the " + word + " section for ALL Plugins?"
                                              : "Reset the " + word + " section to its Default?";
    dialogs->askYesNo(message, std::move(reset));
}

void ZCLocalProcessorData::resetSectionLocal(pluginSection section)
{
    // A section outside sectionEQ..sectionAll is rejected.
    if (section < sectionEQ || section > sectionAll)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return;
    }
    const auto& info = controlInfo();
    // Each member goes back to its default with its own touch, so the host gets begin, value and
    // end per control; this is the block that hostCallsPerBlock is sized for.
    for (int c = 0; c < getMaxControls(); ++c)
        if (isSectionMember(section, static_cast<ZemControls>(c)))
            recordParameter(c, info[size_t(c)].defaultValue, true);
}

void ZCLocalProcessorData::checkZemlarkStore()
{
    ZC_ASSERT_MESSAGE_THREAD();
    // An empty name means no question is due.
    const std::string name = comms->storeCheck().takeDueQuestion();
    if (name.empty())
        return;

    const juce::String message = "Load Zemlark Store: " + juce::String(name) + "?";
    // The callback captures the comms manager itself, not the instance.
    CommsManagerInterface* manager = &comms.get();
    dialogs->showStoreQuestion(ensurePopup(), message, whileAlive([manager, name] { manager->sendSetupLoadConsole(name); }));
}
