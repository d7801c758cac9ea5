// The console side of one plug-in instance: its console channel, the mirror of
// the channel's controls between the host parameters and the console, channel
// names, section resets, the store question, and the 40 ms console cycle that
// drains the instance's receive queue and sends DAW-side changes.
//
// One class, defined by role and thread in several files: ZCLocalProcessorData.cpp
// (life cycle, timers, channel, parameters and gestures), ChannelClaim.cpp (claiming
// a channel), ConsoleCycle.cpp (the
// cycle), ConsoleRecords.cpp (records from the console), FaderNames.cpp (names) and
// UserQuestions.cpp (resets, the store question, the framework's dialogs); the focus
// map is protocol/FocusMap.
//
// Threads (hosts call from their own threads; JUCE's message thread on Linux is
// often not the host's GUI thread):
// - JUCE's message thread: the processor's timers (serviceTimer), the editor, the
//   delivery of instance actions and (message route) of host calls, dialogs;
// - the process's console clock thread (one for every instance): the 40 ms cycle
//   (consoleCycle) and the input step run when a block arrives (consoleInput,
//   processConsoleData); one instance's passes never overlap;
// - the audio thread: setTimecodeInfo (a wait-free snapshot store) and, on the
//   audio route, deliverHostCallsOnAudioThread;
// - host threads: session save and restore (any format), and creation and
//   destruction (LV2 always; others as the host chooses).
// Hand-overs: flags and values both sides touch are atomics. `names` and
// `savedStoreName` are read and written by the message thread and by host threads
// (save, restore) under `stateLock`, never held across another call. A channel is
// claimed only under `assignmentLock` (the claim timer and a session restore), and
// published after its claim succeeded. `latchedControls`, `lastPlaying`,
// `positionInfo`, `sentPositionInfo` and `lastTimecode` belong to the cycle (private;
// tests reach them through ConsoleCycleTestSeam).
// Console moves set the parameter on the cycle thread and post the host's listener
// calls (gesture begin, value, gesture end) in order to `hostCalls`, which makes
// them on the thread the host needs (HostNotifier) through `hostEdits`, the final
// host call (HostDelivery.h); name changes that arrive from
// the console are posted to the message thread as actions. Every message-thread
// callback runs through `gate`, which the destructor closes first.
#pragma once

#include <JuceHeader.h>

#include "CallbackGate.h"
#include "CommsBlock.h"
#include "CommsManagerInterface.h"
#include "ConsoleClock.h"
#include "HostChangeFlags.h"
#include "HostDelivery.h"
#include "HostNotifier.h"
#include "HeldKeys.h"
#include "PlayPositionExchange.h"
#include "WindowLink.h"
#include "ZemDefs.h"
#include "ZemlarkPluginComms.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

class DataQ;
class popupYesNo;

// Names as the console sent them (channelNames in), handed from the cycle to the message thread.
struct ConsoleNames
{
    static constexpr int maxNames = 9;
    uint8_t count = 0;
    char text[maxNames][ZCP::channelNameBytes + 1] = {};
};

// Questions and messages the console state puts to the user. The default one
// uses the framework's asynchronous alert windows; tests install a recording one.
class ConsoleDialogs
{
public:
    virtual ~ConsoleDialogs() = default;

    // Yes/No question titled "Pell Zemlark" without icon. Message thread. onYes runs on
    // the message thread if the user answers Yes (never after the asking instance is gone).
    virtual void askYesNo(const juce::String& message, std::function<void()> onYes) = 0;

    // The console's message box ("Zemlark Console Message:"); any thread, never waits.
    virtual void showConsoleMessage(const juce::String& text) = 0;

    // The store question on the instance's popup. Message thread.
    virtual void showStoreQuestion(popupYesNo& popup, const juce::String& message, std::function<void()> load) = 0;

    // The framework's dialogs.
    static ConsoleDialogs& standard();
};

class ZCLocalProcessorData : public ConsoleClock::Client
{
public:
    static constexpr int noControl = 108; // getFocusParam's "none"
    static constexpr int maxBlocksPerCycle = 200;
    static constexpr int firstMasterControl = 50;
    static constexpr int initialHoldOffMs = 10000;
    static constexpr int channelHoldOffMs = 3000;

    ZCLocalProcessorData();
    ~ZCLocalProcessorData() override;

    ZCLocalProcessorData(const ZCLocalProcessorData&) = delete;
    ZCLocalProcessorData& operator=(const ZCLocalProcessorData&) = delete;

    // ---- Driven by the processor (message thread unless stated) ----

    // One tick of the processor's timer 0 (start the comms manager), 1 (claim a channel
    // while firstTime) or 2 (follow attachment, desk usage, store countdown).
    void serviceTimer(int id);

    // Starts (on) or stops the console cycle on the process's console clock. Stopping
    // waits for a running pass of this instance. Any thread.
    void startCommsTimer(bool on);
    bool isCycleRunning() const;

    // The 40 ms console cycle: the input step, the scan of host-side changes, the play
    // state and the transport report (console clock thread; tests call it directly).
    void consoleCycle() override;

    // The input step alone, run by the clock as soon as a block reaches the channel's
    // queue: at most maxBlocksPerCycle blocks, in order; their host calls are handed
    // off at once (console clock thread).
    void consoleInput() override;
    int consoleChannel() const override { return channel.load(); }

    // One received record (cycle thread; tests may call it on the message thread).
    void processConsoleData(std::shared_ptr<CommsBlock> block);

    // Audio thread: the host's transport for the cycle's report. Wait-free, no allocation.
    void setTimecodeInfo(const PlayPosition& position) noexcept { playPosition.store(position); }
    void setTimecodeInfo(const juce::AudioPlayHead::PositionInfo& position) noexcept;

    // ---- Channel and attachment ----

    // Adopts a channel (-1: none): initAttachedValues(false) for a valid one, then a 3 s
    // hold-off. The channel counts as chosen, not as the claim timer's.
    void setNewChannel(int newChannel, int count);

    // Every control: lastSent = default (resetValues only), forceSend on; every gesture the
    // console opened is ended toward the host (endConsoleGestures); then the touch latch
    // off (the latched set is kept). Gestures the window opened stay open.
    void initAttachedValues(bool resetValues);

    // Ends toward the host every gesture the console opened and has not closed: the console
    // that opened it went away or the instance moved to another channel, so no release
    // would ever come. Any thread.
    void endConsoleGestures();

    // Console moves are not flagged and the store popup waits until ms from now.
    void setPopupHoldOffTime(int ms);
    bool holdOffExpired() const;

    bool isMaster() const { return channel.load() == ZCP::masterChannel; }

    // First and one-past-last control of the instance's range (0-50 or 50-108).
    int firstControl() const { return isMaster() ? firstMasterControl : 0; }
    int endControl() const { return isMaster() ? getMaxControls() : firstMasterControl; }

    // ---- Parameters and gestures (any thread; host calls reach the host on the message thread) ----

    // Element c of `parameters`; nullptr after an assertion line when there is none.
    juce::AudioProcessorParameter* getControl(int c) const;

    // The parameter's normalised value; 0 after an assertion line when there is none.
    float getVal(int c) const;

    // Sets the parameter and tells the host, inside a touch when withTouch. NaN and
    // infinity are refused (assertion line); other values are limited to 0..1.
    void recordParameter(int c, float v, bool withTouch);
    void recordParameter(ZemControls c, float v, bool withTouch) { recordParameter(int(c), v, withTouch); }

    // 1 when the value is 0 or less, else 0, inside a touch.
    void recordToggledParameter(int c);
    void recordToggledParameter(ZemControls c) { recordToggledParameter(int(c)); }

    // Opens or closes the host change gesture; a double touch or a release without a
    // touch changes nothing (assertion line). True when the host is told.
    bool recordTouch(int c, bool touch);

    // Console-move flags for the editor: set by console moves after the hold-off,
    // read-and-clear by the screens.
    void setConsoleMove(ZemControls c);
    bool getConsoleMove(ZemControls c);

    // Send decision of the cycle's scan: true (and lastSent = v, forceSend off) when
    // forced or v lies at least one step from the last value sent.
    bool updateConsole(int c, float v);

    // Touch on, value, touch off for every control of the range, then the channel names.
    void updateAllControls();

    // ---- Focus ----

    // Control the console's encoder or button `action` (0-3 encoders, 4-7 buttons)
    // addresses at `focusGroup`, or noControl.
    int getFocusParam(ZCP::ZCFocus focusGroup, int action) const;

    // True while the console's focus group (1-5) does not reach the control with an encoder.
    bool isParamDimmed(ZemControls c) const;

    // ---- Names (message thread; calls from the cycle are posted there) ----

    juce::String getChannelName(ZemControls c) const;
    void setChannelName(ZemControls c, const juce::String& name);
    void updateChannelNames();
    void resetChannelNames();

    // ---- Resets and the store question (message thread) ----

    // Asks, then resets this instance's names or (allInstances) every instance's.
    void resetNames(bool allInstances, bool unused = false);

    // Optionally asks, then resets the section here or (allInstances) on every instance.
    void resetSection(pluginSection section, bool allInstances, bool ask);

    // Every control of the section back to its default, inside a touch.
    void resetSectionLocal(pluginSection section);

    // Puts the process's store question when it is due (see StoreCheck): offers to load
    // the session's store when the console has another.
    void checkZemlarkStore();

    // ---- Seams for tests ----

    void setDialogs(ConsoleDialogs& newDialogs) { dialogs = &newDialogs; }
    void setKeySender(korKeys::KeySender& sender) { consoleKeys.setTarget(sender); }
    // The store question's popup, made on the message thread when first needed.
    popupYesNo* getPopup() const { return popup.get(); }

    // Message thread: makes the host calls (message route) and actions posted so far.
    void deliverHostCalls()
    {
        hostCalls.deliverPending();
        actions.deliverPending();
    }

    // ---- Host-call delivery ----

    // Most host calls made from one audio block: hosts that must be called there spend
    // 5-50 us per call, so a burst is spread over blocks.
    static constexpr int maxHostCallsPerBlock = 16;

    void setHostCallRoute(HostNotifier::Route route) { hostCalls.setRoute(route); }
    HostNotifier::Route getHostCallRoute() const { return hostCalls.getRoute(); }

    // Audio thread, from processBlock: on the audio route, makes at most
    // maxHostCallsPerBlock waiting host calls. No lock, no allocation. Returns the
    // number made.
    int deliverHostCallsOnAudioThread() { return hostCalls.deliverFromAudioThread(maxHostCallsPerBlock); }

    // The final host call, for the processor's format hooks (the VST3 handler).
    HostEdits& getHostEdits() { return hostEdits; }

    int getHostCallsWaiting() const { return hostCalls.getNumWaiting(); }
    bool hasHostCallsWaiting() const { return hostCalls.hasWaiting(); }

    // The window's handle on the console link.
    WindowLink& link() { return windowLink; }

    // Guards the instance's message-thread callbacks against its destruction.
    const std::shared_ptr<CallbackGate>& getGate() const { return gate; }

    // ---- Session state hand-over (any thread) ----

    std::vector<juce::String> getNames() const;
    void setNames(std::vector<juce::String> newNames);
    std::string getSavedStoreName() const;
    void setSavedStoreName(const std::string& name);

    // Held while a channel is chosen and claimed (claim timer, session restore, the
    // user), so two of them never both claim for one instance.
    using AssignmentLock = std::unique_lock<std::mutex>;
    AssignmentLock lockAssignment() { return AssignmentLock(assignmentLock); }

    // ---- Claiming a channel (the rules of each claimant: ChannelClaim.cpp) ----

    enum class Claimant
    {
        claimTimer, // automatic, while nobody chose; its channel argument is not used
        user,       // the window's channel list; channel -1 is "--"
        session     // a session restore
    };
    struct ChannelClaim
    {
        Claimant by;
        int channel = ZCP::noChannel;
        int count = 1;
    };
    enum class ClaimResult
    {
        unchanged, // the rules let the claimant change nothing
        claimed,   // the instance holds the channel now
        noChannel  // the instance was left without a channel
    };

    // The one way a channel is claimed; the caller holds lockAssignment() and shows it.
    ClaimResult claimChannel(const ChannelClaim& claim, const AssignmentLock& held);

    // Whether a session restore may take its channel now: over no channel or the claim
    // timer's (the user's choice stays). The restore reads its block only then.
    bool sessionMayClaim(const AssignmentLock& held) const;

    // ---- State (see the thread notes at the top) ----

    std::vector<juce::AudioProcessorParameter*> parameters; // filled by the processor; not owned
    std::atomic<bool> firstTime { true };                    // no attach seen yet
    std::atomic<bool> autoClaim { true };                    // the claim timer may choose; off once the user has
    std::atomic<bool> claimedAutomatically { false };        // the channel is the claim timer's choice
    std::atomic<int> channel { ZCP::noChannel };
    std::atomic<int> channelCount { 1 };
    std::atomic<bool> faderSwap { false };
    std::array<std::atomic<bool>, getMaxControls()> gestureActive {};
    std::array<std::atomic<float>, getMaxControls()> lastSent {};
    std::array<std::atomic<bool>, getMaxControls()> forceSend {};
    // Controls the scan must look at: set by the parameters whenever the host (or anyone)
    // sets them, and for every control by initAttachedValues (any thread, wait-free).
    HostChangeFlags hostChanges;
    std::array<std::atomic<bool>, getMaxControls()> consoleMove {};
    std::atomic<ZCP::ZCFocus> focus { ZCP::focusNone };
    std::atomic<bool> pluginFocus { false };
    std::atomic<bool> black { false };
    std::atomic<uint8_t> dynMeter1 { 0 };
    std::atomic<uint8_t> dynMeter2 { 0 };
    std::atomic<bool> consoleAttachedSeen { false };
    SnapshotExchange<ZCP::DeskUsage> deskUsage;          // written by timer 2, read anywhere
    std::atomic<bool> touchLatch { false };
    std::atomic<int> numInputChannels { 1 };
    std::atomic<int> numOutputChannels { 1 };
    juce::SharedResourcePointer<CommsManagerInterface> comms;

private:
    // Tests read and set the cycle's own state through this seam (tests/instance).
    friend struct ConsoleCycleTestSeam;

    // Owned by the cycle (console clock thread); nothing else touches them.
    std::unordered_set<ZemControls> latchedControls;      // controls whose touch the latch holds open
    bool lastPlaying = false;                             // the host's play state at the last pass
    std::string lastTimecode;                             // as last reported
    PlayPosition positionInfo;                            // latest host transport
    PlayPosition sentPositionInfo;                        // as last reported

    // Instance actions posted to the message thread (HostCall::action).
    enum Action : uint8_t
    {
        adoptConsoleNames,
        resetNamesAction,
        sendNamesAction
    };

    // The actions' own target: they come back to the instance, not to the host.
    struct ActionTarget : HostCallTarget
    {
        explicit ActionTarget(ZCLocalProcessorData& instance) : owner(instance) {}
        void performHostCall(const HostCall& call) override { owner.performAction(Action(call.action)); }
        ZCLocalProcessorData& owner;
    };

    void performAction(Action action);
    void postAction(Action action);

    void serviceAttachment();
    ClaimResult claimSessionChannel(int newChannel, int count, const AssignmentLock& held);
    void drainConsoleQueue(int currentChannel);
    void scanControls(int currentChannel);
    void followPlayState();
    void reportTransport(int currentChannel);

    void handleParameter(const CommsBlock& block);
    void handleTouch(const CommsBlock& block);
    void handleCommand(const CommsBlock& block);
    void handleFocusAction(const ZCP::FocusAction& focusAction);
    void handleChannelNamesIn(DataQ& data);

    // A touch or release from the console on `fromChannel`: the gesture is remembered as
    // the console's (see endConsoleGestures); nothing happens once the instance has left
    // that channel.
    void consoleTouch(int c, bool touch, int fromChannel);

    // Opens a latched touch (once per control) and sets the value without touch.
    void recordLatched(ZemControls c, float v, int fromChannel);
    void closeLatchedTouches(int fromChannel);

    bool hasRoomForBlock() const;
    void adoptNames(const ConsoleNames& received);
    int numNamedFaders() const;
    ZemControls namedFader(int slot) const;

    popupYesNo& ensurePopup();

    // A message-thread callback that runs only while this instance is alive.
    template <typename F>
    std::function<void()> whileAlive(F f)
    {
        std::weak_ptr<CallbackGate> weakGate = gate;
        return [weakGate, f]() mutable {
            if (auto liveGate = weakGate.lock())
                liveGate->run(f);
        };
    }

    WindowLink windowLink { comms.get() };
    mutable std::mutex stateLock;                         // names, savedStoreName
    std::vector<juce::String> names;                      // under stateLock, name-slot order
    std::string savedStoreName;                           // under stateLock
    std::mutex assignmentLock;                            // see lockAssignment()

    // Gestures the console opened and has not closed. A console touch (cycle) posts its
    // begin under this lock and the ending (message thread, host threads) takes the
    // gestures under it, so an end never overtakes the begin it closes.
    std::mutex consoleGestureLock;
    std::array<bool, getMaxControls()> consoleGestures {}; // under consoleGestureLock

    std::atomic<int64_t> holdOffUntilUs { 0 };            // KORTimer::now() clock
    uint32_t attachGenerationSeen = 0;                    // message thread
    PlayPositionExchange playPosition;                    // audio thread -> cycle
    PlayPosition audioSidePosition;                       // audio thread only
    SnapshotExchange<ConsoleNames> consoleNames;          // cycle -> message thread
    ConsoleDialogs* dialogs = &ConsoleDialogs::standard();
    korKeys::HeldKeys consoleKeys { korKeys::platformKeySender() }; // let go when the console or this instance goes
    // Hands the popup to the message thread when the instance goes elsewhere (UserQuestions.cpp).
    struct PopupDeleter
    {
        void operator()(popupYesNo* window) const;
    };
    using Popup = std::unique_ptr<popupYesNo, PopupDeleter>;
    Popup popup;                                          // message thread
    std::shared_ptr<CallbackGate> gate = CallbackGate::create();
    HostEdits hostEdits { parameters };                   // the final host call, either route
    HostNotifier hostCalls { hostEdits, HostNotifier::defaultCapacity, gate, getMaxControls() };
    ActionTarget actionTarget { *this };
    HostNotifier actions { actionTarget, 64, gate };      // instance actions: always the message thread
};
