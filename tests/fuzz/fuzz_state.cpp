// libFuzzer entry for a session block handed to setStateInformation, as a host does on
// session load. One processor takes every input (as one instance does across a long
// session); afterwards its channel is none, the master or a console channel, every
// value lies in 0..1, it still saves, and what it saves it restores to the same bytes.
// The corpus holds a real saved block.
#include <JuceHeader.h>

#include "CommsManagerInterface.h"
#include "DebugOutput.h"
#include "FuzzSupport.h"
#include "FuzzProcessor.h"
#include "PluginProcessor.h"
#include "ZemlarkPluginComms.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
ZemlarkControlAudioProcessor& processor()
{
    static auto* instance = makeFuzzProcessor();
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = processor();
    auto& state = p.consoleState;
    p.setStateInformation(data, int(size));

    const int channel = state.channel.load();
    FUZZ_CHECK(channel == ZCP::noChannel || ZCP::isValidChannel(channel));
    const juce::MemoryBlock saved = checkInstanceAndSave(p);
    p.setStateInformation(saved.getData(), int(saved.getSize()));
    juce::MemoryBlock again;
    p.getStateInformation(again);
    FUZZ_CHECK(saved == again);

    // The next input starts from an unassigned instance, as a freshly loaded one would.
    if (ZCP::isValidChannel(channel))
        p.comms->lockChannel(channel, state.channelCount.load(), false, false);
    state.channel = ZCP::noChannel;
    return 0;
}
