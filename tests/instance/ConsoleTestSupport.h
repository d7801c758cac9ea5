// Fixtures for the console-state tests: records built from the real protocol
// records, a host-side listener that remembers every notification with the
// thread it came on, and dialogs that answer at once.
#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "ZCLocalProcessorData.h"
#include "ZemlarkPluginComms.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace juce
{
// The framework's own step of its dispatch loop (its timed loop needs modal loops,
// which the plug-in turns off): dispatches one waiting message, false when none waits.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// The explicit way tests read and set the cycle's own state (private to the cycle).
struct ConsoleCycleTestSeam
{
    static std::unordered_set<ZemControls>& latchedControls(ZCLocalProcessorData& state) { return state.latchedControls; }
    static PlayPosition& positionInfo(ZCLocalProcessorData& state) { return state.positionInfo; }
    static PlayPosition& sentPositionInfo(ZCLocalProcessorData& state) { return state.sentPositionInfo; }
};

namespace consoleTest
{
// Runs the message loop until the condition holds or the time is up.
inline bool pumpMessagesUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void pumpMessagesFor(int ms)
{
    pumpMessagesUntil([] { return false; }, ms);
}

// ---- Blocks as the routing hands them to an instance ----

inline std::shared_ptr<CommsBlock> parameterBlock(int channel, int control, float value)
{
    return ZCP::makeBlock(ZCP::setParameter(channel, control, value));
}

inline std::shared_ptr<CommsBlock> touchBlock(int channel, int control, bool touch)
{
    return ZCP::makeBlock(ZCP::setParameterTouch(channel, control, touch));
}

inline std::shared_ptr<CommsBlock> commandBlock(ZCP::gCommands command, const void* data, unsigned len, int channel)
{
    return ZCP::makeBlock(ZCP::zemCommand(command, static_cast<const uint8_t*>(data), len, channel));
}

template <typename T>
std::shared_ptr<CommsBlock> commandBlock(ZCP::gCommands command, const T& value, int channel)
{
    return ZCP::makeBlock(ZCP::zemCommand(command, value, channel));
}

inline std::shared_ptr<CommsBlock> focusActionBlock(int channel, int action, int value)
{
    ZCP::FocusAction focusAction;
    focusAction.action = uint8_t(action);
    focusAction.value = value;
    return commandBlock(ZCP::pluginAction, focusAction, channel);
}

inline std::shared_ptr<CommsBlock> focusBlock(int channel, ZCP::ZCFocus group)
{
    return commandBlock(ZCP::focus, group, channel);
}

inline std::shared_ptr<CommsBlock> textBlock(ZCP::gCommands command, const std::string& text, int channel)
{
    return commandBlock(command, text.data(), unsigned(text.size()), channel);
}

// ---- What the host hears ----

struct HostEvent
{
    enum Kind
    {
        begin,
        value,
        end
    };
    Kind kind;
    int index;
    float newValue;
    bool onMessageThread;

    friend bool operator==(const HostEvent& a, const HostEvent& b)
    {
        return a.kind == b.kind && a.index == b.index && (a.kind != value || a.newValue == b.newValue);
    }
    friend std::ostream& operator<<(std::ostream& out, const HostEvent& e)
    {
        static const char* names[] { "begin", "value", "end" };
        out << names[e.kind] << " " << e.index;
        if (e.kind == value)
            out << " = " << e.newValue;
        return out;
    }
};

inline HostEvent began(int index) { return { HostEvent::begin, index, 0.0f, true }; }
inline HostEvent changed(int index, float v) { return { HostEvent::value, index, v, true }; }
inline HostEvent ended(int index) { return { HostEvent::end, index, 0.0f, true }; }

// Listens where a plug-in format's wrapper listens: on the processor.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float v) override
    {
        add({ HostEvent::value, index, v, isMessageThread() });
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        add({ HostEvent::begin, index, 0.0f, isMessageThread() });
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        add({ HostEvent::end, index, 0.0f, isMessageThread() });
    }

    std::vector<HostEvent> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        auto taken = std::move(events);
        events.clear();
        return taken;
    }

private:
    static bool isMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }
    void add(const HostEvent& e)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(e);
    }

    std::mutex lock;
    std::vector<HostEvent> events;
};

// Answers every question with `answer` at once and remembers what was asked.
class RecordingDialogs : public ConsoleDialogs
{
public:
    void askYesNo(const juce::String& message, std::function<void()> onYes) override
    {
        questions.push_back(message);
        if (answer && onYes)
            onYes();
    }
    void showConsoleMessage(const juce::String& text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        messages.push_back(text);
    }
    void showStoreQuestion(popupYesNo&, const juce::String& message, std::function<void()> load) override
    {
        storeQuestions.push_back(message);
        loadStore = std::move(load);
    }

    bool answer = true;
    std::vector<juce::String> questions;
    std::vector<juce::String> storeQuestions;
    std::function<void()> loadStore;
    std::mutex lock;
    std::vector<juce::String> messages;
};

// A real processor whose console state the test drives itself (its timers are
// stopped), with recording dialogs and a host-side listener.
class Instance
{
public:
    explicit Instance(int channel)
    {
        for (int id : { 0, 1, 2 })
            processor.stopInstanceTimer(id);
        state.setDialogs(dialogs);
        state.channel = channel;
        processor.addListener(&host);
    }
    ~Instance()
    {
        state.startCommsTimer(false);
        state.deliverHostCalls();
        processor.removeListener(&host);
    }

    juce::AudioProcessorParameter* parameter(int control) const { return state.parameters[size_t(control)]; }
    float value(int control) const { return parameter(control)->getValue(); }
    void setValue(int control, float v) { parameter(control)->setValue(v); }

    // Handles blocks on the message thread, then returns what the host heard.
    std::vector<HostEvent> handle(std::initializer_list<std::shared_ptr<CommsBlock>> blocks)
    {
        for (const auto& block : blocks)
            state.processConsoleData(block);
        return host.take();
    }

    RecordingDialogs dialogs;
    HostRecorder host;
    ZemlarkControlAudioProcessor processor;
    ZCLocalProcessorData& state = processor.consoleState;
};
} // namespace consoleTest
