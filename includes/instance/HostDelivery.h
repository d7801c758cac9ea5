// Which thread makes an instance's host notifications, chosen per host and format,
// and the final host call (HostEdits).
//
// Ardour (and products built on it) must be called from one of its own threads:
// its automation code reads per-thread state that only Ardour's GUI, process and
// butler threads have, so a gesture or value arriving on JUCE's message thread (which
// on Linux is JUCE's own thread whenever no editor is attached to the host's loop)
// crashes the DAW as soon as it writes automation. There the calls are made from
// processBlock on the host's process thread:
// - VST2: JUCE's wrapper forwards listener calls to the host from any thread;
// - VST3: JUCE's wrapper only caches values off the message thread, so the host's
//   IComponentHandler is called directly with JUCE's parameter ids;
// - LV2: the host ignores plug-in-originated changes, so the message route stays.
// Every other host keeps the message thread. The preferences file's
// "hostCallThread" key ("auto", "audio" or "message") overrides the choice for
// hosts known under other names.
#pragma once

#include <JuceHeader.h>

#include "HostNotifier.h"
#include "Vst3ParameterIds.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace Steinberg
{
class FUnknown;
namespace Vst
{
class IComponentHandler;
}
} // namespace Steinberg

namespace zcHostDelivery
{
enum class Preference
{
    automatic,
    audioThread,
    messageThread
};

constexpr const char* preferenceKey = "hostCallThread";

// "auto" (or anything unknown, or nothing) is automatic; "audio" and "message" force.
Preference parsePreference(const juce::String& text);
const char* preferenceText(Preference preference);

// True for hosts that must be called from their own threads (by the product name
// the host reports: Ardour and products built on it).
bool hostNeedsItsOwnThreads(const juce::String& hostProductName);

HostNotifier::Route chooseRoute(Preference preference, juce::AudioProcessor::WrapperType format,
                                const juce::String& hostProductName);

// The product name from a VST3 host's IHostApplication (passed as FUnknown); empty
// when it is not one.
juce::String vst3HostName(Steinberg::FUnknown* hostApplication);
} // namespace zcHostDelivery

// The final host call: the one place a gesture begin, a value or a gesture end is
// handed to the host, by one of two ways:
// - the parameter's JUCE listeners, which the format wrappers forward to the host.
//   The message route's calls, on the message thread (JUCE's VST3 wrapper only sends
//   gestures from there), and the audio route's of VST2 (its wrapper forwards from any
//   thread) and of VST3 without a handler;
// - the VST3 host's IComponentHandler, for the audio route of VST3: called from the
//   audio thread, inside processBlock only (a host may drop the handler after
//   deactivation), since JUCE's wrapper would only cache the values there.
class HostEdits : public HostCallTarget
{
public:
    // The instance's parameters by control index (filled by the processor; not owned).
    explicit HostEdits(const std::vector<juce::AudioProcessorParameter*>& instanceParameters)
        : parameters(instanceParameters)
    {
    }
    ~HostEdits() override;
    HostEdits(const HostEdits&) = delete;
    HostEdits& operator=(const HostEdits&) = delete;

    // Once, after the processor made its parameters and before any block: their VST3
    // ids, and the format, which picks the audio route's way.
    void prepare(juce::AudioProcessor::WrapperType format);

    // Message thread or any host thread (JUCE passes the handler when it connects the
    // wrapper's halves). Holds a reference to it until replaced or destroyed. A null or
    // foreign object clears it.
    void setVst3Handler(Steinberg::FUnknown* handler);
    bool hasVst3Handler() const noexcept { return handler.load() != nullptr; }

    // Message thread, message route: through the listeners.
    void performHostCall(const HostCall& call) override;
    // Audio thread, audio route, from processBlock: VST3 through its handler, else
    // through the listeners.
    void performHostCallOnAudioThread(const HostCall& call) override;

    // True once a VST3 call on the audio route found no handler (the host then hears
    // the moves but records none); any thread.
    bool vst3HandlerWasMissing() const noexcept { return handlerMissing.load(std::memory_order_relaxed); }

private:
    void throughListeners(const HostCall& call);
    void throughVst3Handler(Steinberg::Vst::IComponentHandler& host, const HostCall& call);

    const std::vector<juce::AudioProcessorParameter*>& parameters;
    bool vst3 = false;
    std::atomic<Steinberg::Vst::IComponentHandler*> handler { nullptr };
    std::vector<uint32_t> ids;
    std::atomic<bool> handlerMissing { false };
};
