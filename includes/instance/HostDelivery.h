// Which thread makes an instance's host notifications, chosen per host and format,
// and the VST3 host's own edit interface for the audio route.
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

// The final host calls. Two ways to the host, both here: a parameter's JUCE
// listeners (ParameterEdits: the message route, and the audio route of VST2 and of
// VST3 without a handler), and the VST3 host's own edit interface (Vst3HostEdits).

// Makes host calls through the parameters' JUCE listeners, which the format wrappers
// forward to the host. On the delivering thread.
class ParameterEdits : public HostCallTarget
{
public:
    // The instance's parameters by control index (filled by the processor; not owned).
    explicit ParameterEdits(const std::vector<juce::AudioProcessorParameter*>& instanceParameters)
        : parameters(instanceParameters)
    {
    }

    void performHostCall(const HostCall& call) override;

private:
    const std::vector<juce::AudioProcessorParameter*>& parameters;
};

// Makes host calls through the VST3 host's IComponentHandler, from the audio
// thread, inside processBlock only (a host may drop the handler after deactivation).
class Vst3HostEdits : public HostCallTarget
{
public:
    Vst3HostEdits() = default;
    ~Vst3HostEdits() override;
    Vst3HostEdits(const Vst3HostEdits&) = delete;
    Vst3HostEdits& operator=(const Vst3HostEdits&) = delete;

    // Message thread or any host thread (JUCE passes the handler when it connects the
    // wrapper's halves). Holds a reference to it until replaced or destroyed. A null or
    // foreign object clears it.
    void setHandler(Steinberg::FUnknown* handler);
    bool hasHandler() const noexcept { return handler.load() != nullptr; }

    // Once, after the processor made its parameters: their VST3 ids by index.
    void setParameters(const std::vector<juce::AudioProcessorParameter*>& parameters);

    // Audio thread.
    void performHostCall(const HostCall& call) override;

private:
    std::atomic<Steinberg::Vst::IComponentHandler*> handler { nullptr };
    std::vector<uint32_t> ids;
};
