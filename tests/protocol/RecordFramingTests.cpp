// Wire images of every record: golden frames, header facts, records laid over
// received frames (including short ones) and the tags accepted on receipt.
#include "ProtocolTestSupport.h"
#include "ZemlarkPluginComms.h"
#include "ZemlarkPluginCommsHelper.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ZCP;

namespace
{
// A framed record paired with the exact bytes it must produce on the wire.
struct GoldenFrame
{
    const char* what;
    CommsBlockPtr block;
    Bytes bytes;
};

Bytes emptyChannelUsageFrame()
{
    // The layout adds up to 8 + 16 + 65 + 7 + 8 + 65 + 7 = 176 bytes, a 4-byte length prefix of
    // 172 plus the payload.
    Bytes b { 0xAC, 0, 0, 0, 6, 0, 0, 0 }; // N = 172, tag 6
    b.insert(b.end(), 16, 0x00); // no channel in use
    b.insert(b.end(), 65, 0x01); // every span 1
    b.insert(b.end(), 7, 0x00); // padding
    b.insert(b.end(), 8, 0x00); // timestamp 0.0
    for (int c = 0; c < 65; ++c)
        b.push_back(uint8_t(c)); // every channel its own owner
    b.insert(b.end(), 7, 0x00); // padding
    return b;
}

std::vector<GoldenFrame> goldenFrames()
{
    // Each frame is a little-endian payload length, which is the frame size minus 4, then the tag
    // and the record fields; for setParameter(3, 7, 0.5) that is 16, tag 1, channel 3, control 7
    // and the float 0.5 as 00 00 00 3F. The channelNames frame carries data size 16: control 12
    // and then the 12 name bytes.
    return {
        { "heartbeat", makeBlock(heartbeat()), { 0x04, 0, 0, 0, 0x00, 0, 0, 0 } },
        { "setParameter(3, 7, 0.5)", makeBlock(setParameter(3, 7, 0.5f)),
          { 0x10, 0, 0, 0, 0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x07, 0, 0, 0, 0x00, 0x00, 0x00, 0x3F } },
        { "setParameter default", makeBlock(setParameter()),
          { 0x10, 0, 0, 0, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "setParameterTouch(64, 107, true)", makeBlock(setParameterTouch(64, 107, true)),
          { 0x10, 0, 0, 0, 0x02, 0, 0, 0, 0x40, 0, 0, 0, 0x6B, 0, 0, 0, 0x01, 0, 0, 0 } },
        { "setParameterTouch(0, 1, false)", makeBlock(setParameterTouch(0, 1, false)),
          { 0x10, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0, 0, 0, 0x01, 0, 0, 0, 0x00, 0, 0, 0 } },
        { "zemCommand(requestInitStates, 12)", makeBlock(zemCommand(requestInitStates, 12)),
          { 0x10, 0, 0, 0, 0x03, 0, 0, 0, 0x0C, 0, 0, 0, 0x03, 0, 0, 0, 0x00, 0, 0, 0 } },
        { "loadSetup \"Song1\"", makeBlock(makeLoadSetupCommand("Song1")),
          { 0x16, 0, 0, 0, 0x03, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0x06, 0, 0, 0,
            'S', 'o', 'n', 'g', '1', 0x00 } },
        { "channelNames(5, control 12, \"Lead Vocals\")", makeBlock(makeChannelNamesCommand(5, 12, "Lead Vocals")),
          { 0x20, 0, 0, 0, 0x03, 0, 0, 0, 0x05, 0, 0, 0, 0x07, 0, 0, 0, 0x10, 0, 0, 0, 0x0C, 0, 0, 0,
            'L', 'e', 'a', 'd', ' ', 'V', 'o', 'c', 'a', 'l', 's', 0x00 } },
        { "transport play pressed", makeBlock(zemCommand(transport, ZC_Transport { ZC_Transport::play, 1 }, 9)),
          { 0x14, 0, 0, 0, 0x03, 0, 0, 0, 0x09, 0, 0, 0, 0x0E, 0, 0, 0, 0x04, 0, 0, 0, 0x03, 0x00, 0x01, 0x00 } },
        { "plugin focus enable", makeBlock(zemCommand(pluginFocusEnable, true, 2)),
          { 0x11, 0, 0, 0, 0x03, 0, 0, 0, 0x02, 0, 0, 0, 0x0C, 0, 0, 0, 0x01, 0, 0, 0, 0x01 } },
        { "fader swap toggle", makeBlock(zemCommand(pluginAction, toggleFaderSwap, 7)),
          { 0x14, 0, 0, 0, 0x03, 0, 0, 0, 0x07, 0, 0, 0, 0x04, 0, 0, 0, 0x04, 0, 0, 0, 0x09, 0, 0, 0 } },
        { "empty channel usage", makeBlock(channelUsageComms(ChannelUsageData())), emptyChannelUsageFrame() },
    };
}
} // namespace

TEST(RecordFraming, EveryRecordIsFramedAsItsGoldenBytes)
{
    for (const auto& golden : goldenFrames())
    {
        SCOPED_TRACE(golden.what);
        // The whole frame is compared, then the payload length without its 4-byte prefix, and the
        // tag, which in these frames fits the one byte at offset 4.
        EXPECT_EQ(frameBytes(*golden.block), golden.bytes);
        EXPECT_EQ(golden.block->getPayloadLen(), golden.bytes.size() - 4);
        EXPECT_EQ(golden.block->getTag(), int32_t(golden.bytes[4]));
    }
}

TEST(RecordFraming, RawLengthOfAFramedRecordEqualsTheRecordSize)
{
    struct Case
    {
        const char* what;
        CommsBlockPtr block;
        unsigned size;
        int32_t tag;
    };
    // An empty zemCommand frames at the full 4116 bytes because its header claims full capacity; a
    // command without data is 20.
    const Case cases[] = {
        { "heartbeat", makeBlock(heartbeat()), 8, heartbeatTag },
        { "setParameter", makeBlock(setParameter(1, 2, 0.25f)), 20, setParameterTag },
        { "setParameterTouch", makeBlock(setParameterTouch(1, 2, true)), 20, setParameterTouchTag },
        { "zemCommand without data", makeBlock(zemCommand(editorClick, 4)), 20, zemCommandTag },
        { "empty zemCommand", makeBlock(zemCommand()), 4116, zemCommandTag },
        { "channelUsageComms", makeBlock(channelUsageComms()), 176, channelUsageTag },
        { "deskUsageComms", makeBlock(deskUsageComms()), 56, deskUsageTag },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.block->getRawLen(), c.size);
        EXPECT_EQ(c.block->getTag(), c.tag);
        // The length prefix, size minus 4, takes the place of the record's size field, so the
        // other fields keep their record offsets.
        EXPECT_EQ(c.block->readInt32At(0), int32_t(c.size - 4)) << "length prefix sits where the size field was";
    }
}

TEST(RecordFraming, AGeneralCommandWithoutDataIsATwentyByteFrameWithDataSizeZero)
{
    const zemCommand record(requestInitStates, 12);
    EXPECT_EQ(record.header.size, 20u);
    EXPECT_EQ(record.header.tag, zemCommandTag);
    EXPECT_EQ(record.channel, 12);
    EXPECT_EQ(record.command, requestInitStates);
    EXPECT_EQ(record.getZemDataSize(), 0u);

    const auto block = makeBlock(record);
    EXPECT_EQ(block->getPayloadLen(), 16u);
    // Because of that shared layout, offsetof on the record finds the data size in the frame.
    EXPECT_EQ(block->readInt32At(offsetof(zemCommand, dataSize)), 0);
}

TEST(RecordFraming, ChannelUsageFrameCarriesClaimsSpansAndOwnersAtTheirOffsets)
{
    ChannelUsage usage;
    // Span 2 at channel 10 claims channels 10 and 11 with 10 as owner of both; channel 64 is the
    // first bit of the second claim word.
    ASSERT_TRUE(usage.lockChannel(10, true, 2));
    ASSERT_TRUE(usage.lockChannel(64, true, 1));
    const Bytes frame = frameBytes(*makeBlock(channelUsageComms(usage.getChannelUsageCopy())));
    ASSERT_EQ(frame.size(), 176u);

    Bytes expected = emptyChannelUsageFrame();
    // Offsets after the 8-byte head: claim words at 0, spans at 16, owners at 16 + 65 + 7 + 8 =
    // 96; bits 10 and 11 of word 0 fall in its byte 1 as 0x0C.
    expected[8 + 1] = 0x0C; // word 0: bits 10 and 11
    expected[8 + 8] = 0x01; // word 1: bit 0 is channel 64
    expected[8 + 16 + 10] = 2; // span of channel 10
    expected[8 + 96 + 11] = 10; // owner of channel 11
    EXPECT_EQ(frame, expected);
}

TEST(RecordFraming, RecordsReadBackFromTheirFramesUnchanged)
{
    const setParameter value(63, 49, 0.875f);
    const auto valueBack = makeBlock(value)->readRecord<setParameter>();
    EXPECT_EQ(valueBack.channel, 63);
    EXPECT_EQ(valueBack.control, 49);
    EXPECT_EQ(valueBack.value, 0.875f);
    // A record read back from a frame keeps the wire meaning of the size field, 16 and not 20.
    EXPECT_EQ(valueBack.header.size, 16u) << "on the wire the size field holds the payload length";

    const setParameterTouch touch(2, 33, true);
    const auto touchBack = makeBlock(touch)->readRecord<setParameterTouch>();
    EXPECT_EQ(touchBack.channel, 2);
    EXPECT_EQ(touchBack.control, 33);
    EXPECT_EQ(touchBack.touch, 1);

    const uint8_t section[4] = { 5, 0, 0, 0 };
    const auto commandBack = makeBlock(zemCommand(resetSection, section, 4, 64))->readRecord<zemCommand>();
    EXPECT_EQ(commandBack.channel, 64);
    EXPECT_EQ(commandBack.command, resetSection);
    EXPECT_EQ(commandBack.getZemDataSize(), 4u);
    EXPECT_EQ(commandBack.data[0], 5);

    ChannelUsage usage;
    usage.lockChannel(20, true, 3);
    const auto usageBack = makeBlock(channelUsageComms(usage.getChannelUsageCopy()))->readRecord<channelUsageComms>();
    EXPECT_EQ(usageBack.usage, usage.getChannelUsageCopy());
}

TEST(RecordFraming, DeskUsageFromTheConsoleIsReadAtItsOffsetsAndPaddingIsIgnored)
{
    // The payload runs tag, status, channel count, 16 bytes of channel bits, 4 panel bytes, 4
    // padding bytes, an 8-byte double version, a 4-byte build and 4 padding bytes, 52 bytes in
    // all.
    Bytes payload { 5, 0, 0, 0 }; // tag
    appendLE32(payload, 0x11223344); // status
    appendLE32(payload, 48); // channels
    const Bytes available { 0x03, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0, 0, 0, 0, 0, 0, 0 }; // 0, 1, 63, 64
    payload.insert(payload.end(), available.begin(), available.end());
    // The expectations show one byte per panel type and one bit per group of 8 channels: 0x03
    // gives dynamics on channels 0 to 15, 0x01 gives Kest on 0 to 7, and 0x80 gives the unused
    // panel on 56 to 63.
    payload.insert(payload.end(), { 0x03, 0x01, 0x00, 0x80 }); // panels
    payload.insert(payload.end(), 4, 0xEE); // padding, ignored
    payload.insert(payload.end(), { 0, 0, 0, 0, 0, 0, 0x04, 0x40 }); // version 2.5
    appendLE32(payload, 1234); // build
    payload.insert(payload.end(), 4, 0xEE); // padding, ignored
    ASSERT_EQ(payload.size(), 52u);

    const auto record = receivedBlock(payload).readRecord<deskUsageComms>();
    const DeskUsage& desk = record.desk;
    EXPECT_EQ(desk.status, 0x11223344u);
    EXPECT_EQ(desk.numberOfChannels, 48u);
    for (int c : { 0, 1, 63, 64 })
        EXPECT_TRUE(desk.getChannelPreset(c)) << c;
    // Unset channels and indexes outside 0 to 64 read false.
    for (int c : { 2, 62, -1, 65 })
        EXPECT_FALSE(desk.getChannelPreset(c)) << c;
    EXPECT_TRUE(desk.getPanelPresent(0, panelDynamics));
    EXPECT_TRUE(desk.getPanelPresent(15, panelDynamics));
    EXPECT_FALSE(desk.getPanelPresent(16, panelDynamics));
    EXPECT_TRUE(desk.getPanelPresent(7, panelEQKest));
    EXPECT_FALSE(desk.getPanelPresent(8, panelEQKest));
    EXPECT_TRUE(desk.getPanelPresent(63, panelUnused));
    EXPECT_EQ(desk.version, 2.5);
    EXPECT_EQ(desk.buildNumber, 1234);

    DeskUsage same;
    same.status = 0x11223344;
    same.numberOfChannels = 48;
    for (int c : { 0, 1, 63, 64 })
        same.availableChannels.set(c, true);
    same.setPanelPresent(0, panelDynamics, true);
    same.setPanelPresent(8, panelDynamics, true);
    same.setPanelPresent(0, panelEQKest, true);
    same.setPanelPresent(56, panelUnused, true);
    same.version = 2.5;
    same.buildNumber = 1234;
    // Equality with a desk built through the setters shows the 0xEE padding bytes play no part in
    // the comparison.
    EXPECT_EQ(desk, same);
}

TEST(RecordFraming, ReframingARecordReadFromTheConsoleNeverCopiesMoreThanTheRecord)
{
    // A received command whose length prefix claims more than a record can hold.
    Bytes payload;
    appendLE32(payload, zemCommandTag);
    appendLE32(payload, 4);
    appendLE32(payload, consoleMessage);
    appendLE32(payload, 4096);
    payload.resize(8000, 'x');
    const auto record = receivedBlock(payload).readRecord<zemCommand>();
    EXPECT_EQ(record.header.size, 8000u);

    DebugLines debug;
    const auto block = makeBlock(record);
    // Reframing copies at most sizeof(zemCommand) and raises one debug assertion for the oversized
    // size field.
    EXPECT_EQ(block->getRawLen(), sizeof(zemCommand));
    EXPECT_EQ(debug.assertions(), 1);

    // A size field too small even for the tag gives an empty frame.
    heartbeat truncated;
    truncated.header.size = 2;
    // A raw length of 4 is the length prefix alone, with no tag after it.
    EXPECT_EQ(makeBlock(truncated)->getRawLen(), 4u);
}

TEST(RecordFraming, ShortFramesReadZeroForTheMissingFields)
{
    // Tag and channel only: control and value are missing.
    const auto value = receivedBlock({ 1, 0, 0, 0, 9, 0, 0, 0 }).readRecord<setParameter>();
    EXPECT_EQ(value.channel, 9);
    EXPECT_EQ(value.control, 0);
    EXPECT_EQ(value.value, 0.0f);

    // Touch frame cut before the touch byte.
    const auto touch = receivedBlock({ 2, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0 }).readRecord<setParameterTouch>();
    EXPECT_EQ(touch.control, 7);
    EXPECT_EQ(touch.touch, 0);

    // A desk usage frame with only the tag describes an empty desk.
    EXPECT_EQ(receivedBlock({ 5, 0, 0, 0 }).readRecord<deskUsageComms>().desk, DeskUsage());

    // Payload too short even for a tag.
    const auto stub = receivedBlock({ 3, 0 });
    // Two bytes cannot hold a tag, so the tag reads -1 and the command, data size and channel all
    // read 0.
    EXPECT_EQ(stub.getTag(), -1);
    EXPECT_EQ(commandCode(stub), 0);
    EXPECT_EQ(commandDataSize(stub), 0u);
    EXPECT_EQ(stub.readRecord<zemCommand>().channel, 0);
}

TEST(RecordFraming, OnlyHeartbeatParameterTouchCommandAndDeskUsageTagsAreAcceptedFromTheConsole)
{
    struct Case
    {
        int32_t tag;
        bool accepted;
    };
    // Tags 0, 1, 2, 3 and 5 are accepted; 4, 6 (the channel usage tag), 7, negative and huge tags
    // are refused.
    const Case cases[] = { { -1, false }, { 0, true }, { 1, true }, { 2, true }, { 3, true },
                           { 4, false }, { 5, true }, { 6, false }, { 7, false }, { 0x7FFFFFFF, false } };
    for (const auto& c : cases)
        EXPECT_EQ(isReceivableTag(c.tag), c.accepted) << "tag " << c.tag;
}

TEST(RecordFraming, ConstructedRecordsHaveZeroPadding)
{
    setParameterTouch touch(1, 2, true);
    // Padding must be zero so frames are exact, as the golden touch frame's 01 00 00 00 needs.
    EXPECT_EQ(touch.padding[0] | touch.padding[1] | touch.padding[2], 0);

    const ChannelUsageData usage;
    for (uint8_t b : usage.padding1)
        EXPECT_EQ(b, 0);
    for (uint8_t b : usage.padding2)
        EXPECT_EQ(b, 0);

    const DeskUsage desk;
    uint8_t image[sizeof(DeskUsage)];
    // The whole in-memory image, padding included, must be zero for a new desk description.
    std::memcpy(image, &desk, sizeof(image));
    for (uint8_t b : image)
        EXPECT_EQ(b, 0) << "a new desk description is all zero";
}
