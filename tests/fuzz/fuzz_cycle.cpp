// libFuzzer entry for what the console sends, all the way into an instance: frames go
// through the comms manager's routing (as the receive dispatch thread hands them over)
// into the channel queue of an instance that serves a group of two channels, and the
// instance's input step (what the console clock runs when a block arrives) applies them.
// One processor takes every input, as one instance does across a long session.
//
// Input: steps of eight bytes (kind, control, command, channel choice, four value bytes),
// each made into a well-formed record of the chosen kind, a general command with data
// taken from the input, or a raw frame of input bytes. Afterwards the instance still
// serves its channels, every value lies in 0..1, and it still saves and restores.
#include <JuceHeader.h>

#include "CommsManagerInterface.h"
#include "DebugOutput.h"
#include "FuzzSupport.h"
#include "FuzzProcessor.h"
#include "PluginProcessor.h"
#include "ZemlarkPluginComms.h"
#include "ZemlarkPluginCommsHelper.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages); // the framework's Linux message loop
}

namespace
{
constexpr int groupMaster = 5;
constexpr int groupSize = 2;

ZemlarkControlAudioProcessor& processor()
{
    static auto* instance = [] {
        auto* p = makeFuzzProcessor();
        if (!p->comms->lockChannel(groupMaster, groupSize, true, false))
            std::abort();
        p->consoleState.setNewChannel(groupMaster, groupSize);
        p->consoleState.setPopupHoldOffTime(0);
        return p;
    }();
    return *instance;
}

int channelFor(uint8_t choice)
{
    switch (choice % 4)
    {
        case 0: return groupMaster;
        case 1: return groupMaster + 1; // the group's second channel: routing rewrites it
        case 2: return ZCP::masterChannel;
        default: return int(int8_t(choice)); // anything, negative included
    }
}

void feed(CommsManager& comms, const uint8_t* data, size_t size)
{
    size_t offset = 0;
    while (size - offset >= 8)
    {
        const uint8_t* step = data + offset;
        offset += 8;
        const int control = int(int8_t(step[1]));
        const int channel = channelFor(step[3]);
        float value;
        std::memcpy(&value, step + 4, sizeof(value));
        std::shared_ptr<CommsBlock> block;
        switch (step[0] % 4)
        {
            case 0: block = ZCP::makeBlock(ZCP::setParameter(channel, control, value)); break;
            case 1: block = ZCP::makeBlock(ZCP::setParameterTouch(channel, control, (step[4] & 1) != 0)); break;
            case 2:
            {
                // A general command whose data is the next bytes of the input (up to 63).
                const auto len = unsigned(std::min<size_t>(step[2] >> 2, size - offset));
                const auto command = ZCP::gCommands(step[2] % 18);
                block = ZCP::makeBlock(ZCP::zemCommand(command, data + offset, len, channel));
                offset += len;
                break;
            }
            default:
            {
                // A raw frame: the step's value bytes say how many input bytes it takes.
                const auto len = unsigned(std::min<size_t>(step[4], size - offset));
                block = std::make_shared<CommsBlock>(data + offset, len);
                offset += len;
                break;
            }
        }
        comms.processingIncomming(0, block);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = processor();
    auto& state = p.consoleState;
    feed(*p.comms, data, size);

    // Each pass takes a bounded number of blocks; enough passes to empty the queue.
    for (size_t pass = 0; pass <= size / 8 / 100 + 1; ++pass)
        state.consoleInput();
    // What the input posted to the message thread (this thread) runs too, so nothing
    // piles up across inputs.
    for (int message = 0; message < 100000 && juce::dispatchNextMessageOnSystemQueue(true); ++message)
    {
    }

    FUZZ_CHECK(state.channel.load() == groupMaster && state.channelCount.load() == groupSize);
    checkInstanceAndSave(p);
    return 0;
}
