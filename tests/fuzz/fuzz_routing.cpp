// libFuzzer entry for the comms manager's routing: no socket, the frames go straight
// into processingIncomming as the receive dispatch thread hands them over. The input
// opens with a few claims (count byte, then channel and group size per claim), then
// carries length-prefixed frames. Afterwards every queued block must be one an
// instance can take as it is: a parameter, touch or general command for a claimed
// group master, with its channel field rewritten to that master, a valid control and
// a finite value, and command data that lies inside the frame. Anything else aborts.
#include "CommsManagerInterface.h"
#include "DebugOutput.h"
#include "FuzzSupport.h"
#include "ZemlarkPluginCommsHelper.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// A never-run manager: no port is opened, routing needs none.
struct RoutingManager : CommsManagerInterface
{
    RoutingManager() : CommsManagerInterface(quietSettings()) {}
    static Settings quietSettings()
    {
        Settings settings;
        settings.port = 0;
        return settings;
    }
};

void checkQueued(RoutingManager& comms, const ZCP::ChannelUsageData& usage)
{
    for (int channel = 0; channel < ZCP::numChannels; ++channel)
    {
        while (auto block = comms.serviceFromConsoleQ(channel))
        {
            FUZZ_CHECK(usage.inUse.test(channel) && usage.owner[channel] == channel);
            FUZZ_CHECK(block->readInt32At(ZCP::channelFieldOffset) == channel);
            const int32_t tag = block->getTag();
            FUZZ_CHECK(tag == ZCP::setParameterTag || tag == ZCP::setParameterTouchTag || tag == ZCP::zemCommandTag);
            if (tag == ZCP::zemCommandTag)
            {
                const auto dataSize = uint32_t(block->readInt32At(offsetof(ZCP::zemCommand, dataSize)));
                FUZZ_CHECK(block->getPayloadLen() >= ZCP::zemCommand::headSize - CommsBlock::prefixBytes);
                FUZZ_CHECK(dataSize == ZCP::commandDataSize(*block));
                continue;
            }
            FUZZ_CHECK(block->getPayloadLen() >= sizeof(ZCP::setParameter) - CommsBlock::prefixBytes);
            const auto record = block->readRecord<ZCP::setParameter>();
            FUZZ_CHECK(ZCP::validParam(record.control));
            if (tag == ZCP::setParameterTag)
                FUZZ_CHECK(std::isfinite(record.value));
        }
    }
}

uint32_t readLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    korDebug::setSink(quietSink);
    RoutingManager comms;

    size_t offset = 0;
    if (size > 0)
    {
        const int claims = data[offset++] % 8;
        for (int i = 0; i < claims && size - offset >= 2; ++i, offset += 2)
            comms.lockChannel(data[offset] % 70, 1 + data[offset + 1] % 4, true, false);
    }
    const ZCP::ChannelUsageData usage = comms.getChannelUsageCopy();

    while (size - offset >= CommsBlock::prefixBytes)
    {
        const uint32_t announced = readLE32(data + offset);
        offset += CommsBlock::prefixBytes;
        const auto length = unsigned(announced < size - offset ? announced : size - offset);
        comms.processingIncomming(0, std::make_shared<CommsBlock>(data + offset, length));
        offset += length;
    }
    checkQueued(comms, usage);
    FUZZ_CHECK(comms.getChannelUsageCopy() == usage); // received frames never change the claims
    return 0;
}
