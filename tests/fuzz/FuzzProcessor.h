// Shared by the fuzz targets that drive the plug-in: the framework running for the whole
// run (never shut down: its own statics go first at exit), debug lines silenced, the
// console port never taken, and a processor whose timers are stopped so only the
// target drives it.
#pragma once

#include <JuceHeader.h>

#include "CommsManagerInterface.h"
#include "DebugOutput.h"
#include "FuzzSupport.h"
#include "PluginProcessor.h"

#include <cmath>

inline ZemlarkControlAudioProcessor* makeFuzzProcessor()
{
    static auto* const juceRunning = new juce::ScopedJuceInitialiser_GUI();
    (void)juceRunning;
    static const bool ready = [] {
        korDebug::setSink(quietSink);
        auto settings = CommsManagerInterface::getDefaultSettings();
        settings.port = 0; // never the console's port (it is not run here anyway)
        CommsManagerInterface::setDefaultSettings(settings);
        return true;
    }();
    (void)ready;
    auto* p = new ZemlarkControlAudioProcessor();
    for (int id : { 0, 1, 2 })
        p->stopInstanceTimer(id);
    return p;
}

// What must hold after any input: names within their count, every value finite and in
// 0..1, and the instance still saves. Returns what it saved.
inline juce::MemoryBlock checkInstanceAndSave(ZemlarkControlAudioProcessor& p)
{
    FUZZ_CHECK(p.consoleState.getNames().size() <= 16);
    for (auto* parameter : p.consoleState.parameters)
    {
        const float value = parameter->getValue();
        FUZZ_CHECK(std::isfinite(value) && value >= 0.0f && value <= 1.0f);
    }
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    FUZZ_CHECK(saved.getSize() > 0);
    return saved;
}
