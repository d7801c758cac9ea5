// libFuzzer entry: the input is a stream of length-prefixed frames as the console
// would send them. Each frame goes through everything a received frame touches in
// the protocol layer: block construction, tag, every record laid over the frame,
// general-command data, the claim record used for routing, and the range helpers.
// Broken invariants abort so the fuzzer reports them.
#include "ChannelUsage.h"
#include "CommsBlock.h"
#include "DebugOutput.h"
#include "FuzzSupport.h"
#include "ZemlarkPluginComms.h"
#include "ZemlarkPluginCommsHelper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace ZCP;

namespace
{
uint32_t readLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void checkUsageConsistent(const ChannelUsage& usage)
{
    const ChannelUsageData data = usage.getChannelUsageCopy();
    for (int c = 0; c < numChannels; ++c)
    {
        FUZZ_CHECK(data.owner[c] < numChannels);
        FUZZ_CHECK(data.span[c] >= 1 && data.span[c] <= numChannels);
        if (!data.inUse.test(c))
            FUZZ_CHECK(data.owner[c] == c && data.span[c] == 1);
        FUZZ_CHECK(usage.getMultiMaster(c) == data.owner[c]);
    }
    FUZZ_CHECK(data.timeStamp == 0.0);
}

// What the routing does with a record's channel field: rewrite it to the owning master.
void routeChannel(const ChannelUsage& usage, CommsBlock& block, int32_t channel)
{
    const uint8_t master = usage.getMultiMaster(channel);
    if (rangeCheck(channel, 0, masterChannel))
        FUZZ_CHECK(master < numChannels);
    else
        FUZZ_CHECK(master == ChannelUsage::invalidMaster);
    block.writeInt32At(channelFieldOffset, master);
    FUZZ_CHECK(block.readInt32At(channelFieldOffset) == master || block.getRawLen() < channelFieldOffset + 4);
    usage.isMultiChannelMaster(master);
    usage.channelInUse(master);
}

void parseCommandData(const CommsBlock& block, const zemCommand& record)
{
    const unsigned dataSize = commandDataSize(block);
    FUZZ_CHECK(dataSize <= zemCommand::maxDataSize);
    FUZZ_CHECK(dataSize == 0 || dataSize + zemCommand::headSize <= block.getRawLen());
    FUZZ_CHECK(dataSize <= record.getZemDataSize());
    FUZZ_CHECK(record.getData(int(record.getZemDataSize()) - 1) != nullptr || record.getZemDataSize() == 0);

    DataQ data = commandData(block);
    FUZZ_CHECK(data.getSize() == dataSize);
    FUZZ_CHECK(dataSize == 0 || std::memcmp(data.getData(), block.getRawData() + zemCommand::headSize, dataSize) == 0);

    switch (commandCode(block))
    {
    case loadedSetupName:
    case consoleMessage:
        FUZZ_CHECK(textFromData(data.getData(), data.getSize()).size() <= dataSize);
        break;
    case pluginAction:
    {
        FocusAction focusAction;
        readFocusAction(data, focusAction);
        break;
    }
    case focus:
    {
        ZCFocus focusValue = focusNone;
        data.getNextData(focusValue);
        break;
    }
    case dynMeters:
    {
        uint8_t meters[2] = {};
        data.getNextData(meters[0]);
        data.getNextData(meters[1]);
        break;
    }
    case channelNames:
    {
        std::string name;
        int names = 0;
        while (readChannelName(data, name))
        {
            FUZZ_CHECK(name.size() <= channelNameBytes);
            ++names;
        }
        FUZZ_CHECK(names == int(dataSize / channelNameBytes));
        break;
    }
    case resetSection:
    {
        int32_t section = 0;
        data.getNextData(section);
        break;
    }
    case transport:
    {
        ZC_Transport transportValue;
        data.getNextData(transportValue);
        break;
    }
    case keyPress:
    {
        ZC_KeyPress key;
        data.getNextData(key);
        break;
    }
    default:
        break;
    }
    FUZZ_CHECK(data.getReadPosition() <= data.getSize());

    // Echoing the data back through a writer queue and a new record keeps it intact.
    DataQ echo;
    echo.add(data.getData(), data.getSize());
    const zemCommand copy(channelNames, echo.getData(), echo.getSize(), 0);
    FUZZ_CHECK(copy.getZemDataSize() == dataSize);
    echo.flush();
    FUZZ_CHECK(echo.getSize() == 0 && echo.getFreeSpace() == echo.getCapacity());
}

void parseFrame(ChannelUsage& usage, CommsBlock& block)
{
    FUZZ_CHECK(block.readInt32At(0) == int32_t(block.getPayloadLen()));
    FUZZ_CHECK(block.getRawLen() == block.getPayloadLen() + CommsBlock::prefixBytes);

    const int32_t tag = block.getTag();
    if (!isReceivableTag(tag))
        return;

    switch (tag)
    {
    case heartbeatTag:
        block.readRecord<heartbeat>();
        break;
    case setParameterTag:
    {
        const auto record = block.readRecord<setParameter>();
        validParam(record.control);
        nearTo(record.value, 0.5, 0.01);
        // Claims and releases driven by the frame: channel, direction and group size.
        usage.lockChannel(record.channel, record.value > 0.5f, record.control);
        checkUsageConsistent(usage);
        routeChannel(usage, block, record.channel);
        break;
    }
    case setParameterTouchTag:
    {
        const auto record = block.readRecord<setParameterTouch>();
        validParam(record.control);
        routeChannel(usage, block, record.channel);
        break;
    }
    case zemCommandTag:
    {
        const auto record = block.readRecord<zemCommand>();
        if (record.channel == -1 || record.channel == -2)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                if (usage.channelInUse(c) && usage.isMultiChannelMaster(c))
                {
                    block.writeInt32At(channelFieldOffset, c);
                    if (record.channel == -2)
                        break;
                }
            }
        }
        else
        {
            routeChannel(usage, block, record.channel);
        }
        parseCommandData(block, record);
        break;
    }
    case deskUsageTag:
    {
        const DeskUsage desk = block.readRecord<deskUsageComms>().desk;
        DeskUsage copy;
        copy = desk;
        FUZZ_CHECK(copy == desk || desk.version != desk.version); // NaN versions never compare equal
        for (int c = -1; c <= numChannels; ++c)
        {
            desk.getChannelPreset(c);
            for (int panel = 0; panel < numPanelTypes; ++panel)
                desk.getPanelPresent(c, ZCPanels(panel));
        }
        usage.getNextAvailableChannel(copy);
        break;
    }
    default:
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    korDebug::setSink(quietSink);

    ChannelUsage usage;
    CommsBlock reused; // grows and keeps stale bytes beyond N, as a reader's buffer would
    size_t offset = 0;
    while (size - offset >= CommsBlock::prefixBytes)
    {
        const uint32_t announced = readLE32(data + offset);
        offset += CommsBlock::prefixBytes;
        // A frame cut short by the end of the input is taken as the bytes that are there.
        const auto length = unsigned(announced < size - offset ? announced : size - offset);

        CommsBlock fresh(data + offset, length);
        parseFrame(usage, fresh);

        reused.setData(data + offset, length);
        parseFrame(usage, reused);

        offset += length;
    }
    checkUsageConsistent(usage);
    return 0;
}
