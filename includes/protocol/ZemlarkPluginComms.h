// Message records of the console protocol. Each record is a plain image that
// starts with its commsHeader; it is sent as that image (size field replaced by
// the payload length) and read back by laying it over a received frame, so every
// offset and padding byte here is wire format. Padding is explicit and zero.
#pragma once

#include "ChannelUsage.h"
#include "CommsBlock.h"
#include "DebugOutput.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace ZCP
{
// Message tags (first payload word of every frame).
enum commsTag : int32_t
{
    heartbeatTag = 0,
    setParameterTag = 1,
    setParameterTouchTag = 2,
    zemCommandTag = 3,
    unusedTag = 4, // rejected on receipt
    deskUsageTag = 5, // console to plug-in only
    channelUsageTag = 6 // plug-in to console only, rejected on receipt
};

// Tags the plug-in accepts from the console.
inline bool isReceivableTag(int32_t tag)
{
    return tag == heartbeatTag || tag == setParameterTag || tag == setParameterTouchTag || tag == zemCommandTag
        || tag == deskUsageTag;
}

// Record offset of the channel field of tags 1, 2 and 3 (rewritten by the routing).
constexpr size_t channelFieldOffset = 8;

// General command codes (zemCommand::command).
enum gCommands : int32_t
{
    loadedSetupName = 0,
    loadSetup = 1,
    requestInitStates = 3,
    pluginAction = 4,
    focus = 5,
    dynMeters = 6,
    channelNames = 7,
    channelNameReset = 8,
    resetSection = 9,
    updateAllControls = 10,
    consoleMessage = 11,
    pluginFocusEnable = 12,
    editorClick = 13,
    transport = 14,
    keyPress = 15,
    timecode = 16,
    emptyCommand = 17 // command of a record that holds no command; never sent
};

struct heartbeat
{
    commsHeader header { heartbeatTag, 8 };
};
static_assert(sizeof(heartbeat) == 8 && offsetof(heartbeat, header) == 0, "heartbeat is wire format");

struct setParameter
{
    commsHeader header { setParameterTag, 20 };
    int32_t channel = -1; // 0-63, or 64 for the master section
    int32_t control = 0; // ZemControls index
    float value = 0.0f; // normalised 0..1

    setParameter() = default;
    setParameter(int channelIn, int controlIn, float valueIn) : channel(channelIn), control(controlIn), value(valueIn) {}
};
static_assert(sizeof(setParameter) == 20, "setParameter is wire format");
static_assert(offsetof(setParameter, header) == 0 && offsetof(setParameter, channel) == channelFieldOffset
                  && offsetof(setParameter, control) == 12 && offsetof(setParameter, value) == 16,
              "setParameter is wire format");

struct setParameterTouch
{
    commsHeader header { setParameterTouchTag, 20 };
    int32_t channel = -1;
    int32_t control = 0;
    uint8_t touch = 0; // 1 touched, 0 released
    uint8_t padding[3] = {};

    setParameterTouch() = default;
    setParameterTouch(int channelIn, int controlIn, bool touchIn)
        : channel(channelIn), control(controlIn), touch(touchIn ? 1 : 0)
    {
    }
};
static_assert(sizeof(setParameterTouch) == 20, "setParameterTouch is wire format");
static_assert(offsetof(setParameterTouch, header) == 0 && offsetof(setParameterTouch, channel) == channelFieldOffset
                  && offsetof(setParameterTouch, control) == 12 && offsetof(setParameterTouch, touch) == 16
                  && offsetof(setParameterTouch, padding) == 17,
              "setParameterTouch is wire format");

// The general command: a command code with up to 4096 data bytes.
struct zemCommand
{
    static constexpr unsigned maxDataSize = 4096;
    static constexpr unsigned headSize = 20; // bytes before the data

    commsHeader header { zemCommandTag, headSize + maxDataSize };
    int32_t channel = -1;
    int32_t command = emptyCommand;
    uint32_t dataSize = 0;
    uint8_t data[maxDataSize];

    zemCommand() { init(); }
    zemCommand(gCommands commandIn, int channelIn) { setData(commandIn, nullptr, 0, channelIn); }
    zemCommand(gCommands commandIn, const uint8_t* dataIn, unsigned len, int channelIn)
    {
        setData(commandIn, dataIn, len, channelIn);
    }

    // Data is the bytes of the value (a pluginSection, ZC_Transport, bool ...).
    template <typename T, typename = std::enable_if_t<!std::is_pointer<T>::value>>
    zemCommand(gCommands commandIn, const T& value, int channelIn)
    {
        static_assert(std::is_trivially_copyable<T>::value, "command data is a plain image");
        setData(commandIn, reinterpret_cast<const uint8_t*>(&value), unsigned(sizeof(T)), channelIn);
    }

    // Empty record: channel -1, command 17, no data, full-capacity size until data is set.
    void init()
    {
        header = commsHeader(zemCommandTag, headSize + maxDataSize);
        channel = -1;
        command = emptyCommand;
        dataSize = 0;
        std::memset(data, 0, sizeof(data));
    }

    // Data beyond 4096 bytes is cut; the record size is always 20 + the stored size.
    void setData(gCommands commandIn, const uint8_t* dataIn, unsigned len, int channelIn)
    {
        init();
        channel = channelIn;
        command = commandIn;
        if (dataIn == nullptr)
            len = 0;
        if (len > maxDataSize)
            len = maxDataSize;
        if (len > 0)
            std::memcpy(data, dataIn, len);
        dataSize = len;
        header.size = headSize + len;
    }

    // The data size, never more than the capacity: a record laid over a received
    // frame carries whatever the console wrote in this field.
    unsigned getZemDataSize() const { return dataSize < maxDataSize ? dataSize : maxDataSize; }

    const uint8_t* getData(int pos) const
    {
        if (pos < 0 || pos >= int(maxDataSize))
            return nullptr;
        return data + pos;
    }
    uint8_t* getData(int pos) { return const_cast<uint8_t*>(static_cast<const zemCommand&>(*this).getData(pos)); }
};
static_assert(sizeof(zemCommand) == 4116, "zemCommand is wire format");
static_assert(offsetof(zemCommand, header) == 0 && offsetof(zemCommand, channel) == channelFieldOffset
                  && offsetof(zemCommand, command) == 12 && offsetof(zemCommand, dataSize) == 16
                  && offsetof(zemCommand, data) == zemCommand::headSize,
              "zemCommand is wire format");

struct channelUsageComms
{
    commsHeader header { channelUsageTag, 176 };
    ChannelUsageData usage;

    channelUsageComms() = default;
    explicit channelUsageComms(const ChannelUsageData& usageIn) : usage(usageIn) {}
};
static_assert(sizeof(channelUsageComms) == 176, "channelUsageComms is wire format");
static_assert(offsetof(channelUsageComms, header) == 0 && offsetof(channelUsageComms, usage) == 8,
              "channelUsageComms is wire format");

// The desk usage record the console sends (tag 5).
struct deskUsageComms
{
    commsHeader header { deskUsageTag, 56 };
    DeskUsage desk;

    deskUsageComms() = default;
    explicit deskUsageComms(const DeskUsage& deskIn) : desk(deskIn) {}
};
static_assert(sizeof(deskUsageComms) == 56, "deskUsageComms is wire format");
static_assert(offsetof(deskUsageComms, header) == 0 && offsetof(deskUsageComms, desk) == 8,
              "deskUsageComms is wire format");

// The largest record of the protocol; the transport's frame cap and the routing's
// trimming of received frames are tied to it.
constexpr size_t largestRecordSize = sizeof(zemCommand);
static_assert(sizeof(heartbeat) <= largestRecordSize && sizeof(setParameter) <= largestRecordSize
                  && sizeof(setParameterTouch) <= largestRecordSize && sizeof(channelUsageComms) <= largestRecordSize
                  && sizeof(deskUsageComms) <= largestRecordSize,
              "largestRecordSize must be the largest record");

// Frame of an outgoing record. The size field is trusted only up to the record's
// own size: a record laid over a received frame carries the console's length there.
template <typename Record>
CommsBlockPtr makeBlock(const Record& record)
{
    static_assert(std::is_trivially_copyable<Record>::value && std::is_standard_layout<Record>::value,
                  "records are plain images");
    static_assert(offsetof(Record, header) == 0, "a record starts with its header");
    KOR_DEBUG_ASSERT(record.header.size <= sizeof(Record));
    const auto size = unsigned(std::min<size_t>(record.header.size, sizeof(Record)));
    const auto* image = reinterpret_cast<const unsigned char*>(&record);
    const unsigned prefix = CommsBlock::prefixBytes;
    return std::make_shared<CommsBlock>(image + prefix, size > prefix ? size - prefix : 0);
}

// ---- Payload types carried in general-command data ----

// Action the plug-in asks of the console (pluginAction out).
enum PluginAction : int32_t
{
    toggleFaderSwap = 9
};
static_assert(sizeof(PluginAction) == 4, "PluginAction is wire format");

// Group of controls the console's encoders and buttons address.
enum ZCFocus : int32_t
{
    focusNone = 0,
    focusEQFirstBands = 1,
    focusEQSecondBands = 2,
    focusEQFilter = 3,
    focusCompressor = 4,
    focusGate = 5
};
static_assert(sizeof(ZCFocus) == 4, "ZCFocus is wire format");

// Focus action (pluginAction in): encoders 0-3, buttons 4-7, touch latch 8, fader swap 9.
#pragma pack(push, 1)
struct FocusAction
{
    static constexpr int maxAction = 9;

    uint8_t action = 0;
    int32_t value = 0;
};
#pragma pack(pop)
static_assert(sizeof(FocusAction) == 5 && offsetof(FocusAction, value) == 1, "focus action is packed on the wire");

// Bytes of one channel name in command data: UTF-8, NUL-padded, no terminator at 12 bytes.
constexpr unsigned channelNameBytes = 12;
} // namespace ZCP

// Transport key or state: kind, then value.
struct ZC_Transport
{
    enum Kind : uint16_t
    {
        keypad1 = 0,
        keypad2 = 1,
        stop = 2,
        play = 3,
        record = 4
    };

    uint16_t kind = 0;
    uint16_t value = 0;
};
static_assert(sizeof(ZC_Transport) == 4 && offsetof(ZC_Transport, value) == 2, "ZC_Transport is wire format");

// A host keystroke asked for by the console: macOS virtual key code, key-down flag.
struct ZC_KeyPress
{
    int16_t keyCode = 0;
    uint16_t keyDown = 0; // non-zero: key down
};
static_assert(sizeof(ZC_KeyPress) == 4 && offsetof(ZC_KeyPress, keyDown) == 2, "ZC_KeyPress is wire format");
