/*
 * Reads the "hostCallThread" preference, picks the message or audio route from the plug-in format
 * and the host's product name, and reads a VST3 host's name. HostEdits then performs each
 * HostCall. prepare maps control indices to VST3 parameter ids before any block runs.
 * setVst3Handler keeps one counted reference to the host's component handler, swapped atomically.
 * The audio route uses that handler for VST3 and falls back to the parameter listeners otherwise,
 * flagging a VST3 call that found no handler.
 */
#include "HostDelivery.h"

#include "DebugOutput.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

namespace zcHostDelivery
{
Preference parsePreference(const juce::String& text)
{
    // The match ignores surrounding spaces and case, so " Audio " gives audioThread; anything
    // unrecognised is automatic.
    const auto word = text.trim().toLowerCase();
    if (word == "audio")
        return Preference::audioThread;
    if (word == "message")
        return Preference::messageThread;
    return Preference::automatic;
}

const char* preferenceText(Preference preference)
{
    switch (preference)
    {
        case Preference::audioThread:
            return "audio";
        case Preference::messageThread:
            return "message";
        case Preference::automatic:
            break;
    }
    return "auto";
}

bool hostNeedsItsOwnThreads(const juce::String& hostProductName)
{
    // This is a case-insensitive substring match, so any product name containing either word
    // counts.
    return hostProductName.containsIgnoreCase("Ardour") || hostProductName.containsIgnoreCase("Mixbus");
}

HostNotifier::Route chooseRoute(Preference preference, juce::AudioProcessor::WrapperType format,
                                const juce::String& hostProductName)
{
    using Route = HostNotifier::Route;
    const bool pluginFormat = format == juce::AudioProcessor::wrapperType_VST
                              || format == juce::AudioProcessor::wrapperType_VST3
                              || format == juce::AudioProcessor::wrapperType_LV2;
    // Formats other than VST, VST3 and LV2 always take the message thread, whatever the
    // preference.
    if (!pluginFormat)
        return Route::messageThread; // a stand-alone app is its own host
    switch (preference)
    {
        case Preference::audioThread:
            return Route::audioThread;
        case Preference::messageThread:
            return Route::messageThread;
        case Preference::automatic:
            break;
    }
    const bool formatWithHostCalls =
        format == juce::AudioProcessor::wrapperType_VST || format == juce::AudioProcessor::wrapperType_VST3;
    // The automatic choice picks the audio route only for VST or VST3 in a matching host. For
    // example, LV2 in Ardour stays on the message thread.
    return formatWithHostCalls && hostNeedsItsOwnThreads(hostProductName) ? Route::audioThread : Route::messageThread;
}

juce::String vst3HostName(Steinberg::FUnknown* hostApplication)
{
    if (hostApplication == nullptr)
        return {};
    void* object = nullptr;
    // A successful queryInterface adds a reference, which is released after getName.
    if (hostApplication->queryInterface(Steinberg::Vst::IHostApplication_iid, &object) != Steinberg::kResultOk
        || object == nullptr)
        return {};
    auto* host = static_cast<Steinberg::Vst::IHostApplication*>(object);
    Steinberg::Vst::String128 name {};
    juce::String result;
    if (host->getName(name) == Steinberg::kResultOk)
    {
        // The last unit is forced to a terminator, so a host that fills all 128 units still gives
        // a bounded string.
        name[127] = 0;
        result = juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name)));
    }
    host->release();
    return result;
}
} // namespace zcHostDelivery

HostEdits::~HostEdits()
{
    // Passing null releases the held handler reference.
    setVst3Handler(nullptr);
}

void HostEdits::prepare(juce::AudioProcessor::WrapperType format)
{
    vst3 = format == juce::AudioProcessor::wrapperType_VST3;
    // Parameters that are not AudioProcessorParameterWithID keep id 0.
    ids.assign(parameters.size(), 0);
    for (size_t i = 0; i < parameters.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[i]))
            ids[i] = zcHostDelivery::vst3ParameterId(withId->getParameterID());
}

void HostEdits::setVst3Handler(Steinberg::FUnknown* object)
{
    Steinberg::Vst::IComponentHandler* found = nullptr;
    void* queried = nullptr;
    if (object != nullptr
        && object->queryInterface(Steinberg::Vst::IComponentHandler_iid, &queried) == Steinberg::kResultOk
        && queried != nullptr)
    {
        // The reference queryInterface added is kept: JUCE's wrapper hands the handler over
        // once, when the halves connect, and never tells us when its edit controller lets
        // go of it (a host's setComponentHandler, terminate), while blocks may still run.
        found = static_cast<Steinberg::Vst::IComponentHandler*>(queried);
    }
    // Replaced only as the halves connect, before any block runs, so no block holds the old one.
    if (auto* previous = handler.exchange(found))
        previous->release();
}

void HostEdits::performHostCall(const HostCall& call)
{
    throughListeners(call);
}

void HostEdits::performHostCallOnAudioThread(const HostCall& call)
{
    // Without VST3 the call goes through the listeners. VST3 uses its handler when one is held,
    // and otherwise sets the missing-handler flag and falls back to the listeners.
    if (!vst3)
    {
        throughListeners(call);
        return;
    }
    if (auto* host = handler.load())
    {
        throughVst3Handler(*host, call);
        return;
    }
    handlerMissing.store(true, std::memory_order_relaxed);
    throughListeners(call);
}

void HostEdits::throughListeners(const HostCall& call)
{
    const auto index = size_t(call.index);
    // A negative or out-of-range index, or a null parameter, trips the debug assert and the call
    // is dropped.
    if (call.index < 0 || index >= parameters.size() || parameters[index] == nullptr)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return;
    }
    auto* parameter = parameters[index];
    switch (call.kind)
    {
        case HostCall::beginGesture:
            parameter->beginChangeGesture();
            break;
        case HostCall::valueChanged:
            parameter->sendValueChangedMessageToListeners(call.value);
            break;
        case HostCall::endGesture:
            parameter->endChangeGesture();
            break;
        // Instance actions make no host call.
        case HostCall::instanceAction:
            break;
    }
}

void HostEdits::throughVst3Handler(Steinberg::Vst::IComponentHandler& host, const HostCall& call)
{
    // Unlike the listener path, an out-of-range index is dropped here without an assert.
    if (call.index < 0 || size_t(call.index) >= ids.size())
        return;
    const auto id = static_cast<Steinberg::Vst::ParamID>(ids[size_t(call.index)]);
    switch (call.kind)
    {
        case HostCall::beginGesture:
            host.beginEdit(id);
            break;
        case HostCall::valueChanged:
            host.performEdit(id, static_cast<Steinberg::Vst::ParamValue>(call.value));
            break;
        case HostCall::endGesture:
            host.endEdit(id);
            break;
        case HostCall::instanceAction:
            break;
    }
}
