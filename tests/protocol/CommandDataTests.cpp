// The general command record, DataQ, and the helpers that build and read
// command data, including received commands whose fields lie about their size.
#include "ProtocolTestSupport.h"
#include "ZemlarkPluginComms.h"
#include "ZemlarkPluginCommsHelper.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace ZCP;

namespace
{
// A received general command: tag, channel, command, announced data size, then the data bytes present.
CommsBlock receivedCommand(int32_t command, uint32_t announcedSize, const Bytes& dataPresent)
{
    // The announced size is written on its own and never checked against dataPresent, so a test
    // can make the size field claim more or fewer bytes than follow it, e.g. announce 24 and
    // append only 12.
    Bytes payload;
    appendLE32(payload, zemCommandTag);
    // Channel 3 is fixed for every received command built here; no test that uses this helper
    // checks the channel.
    appendLE32(payload, 3);
    appendLE32(payload, uint32_t(command));
    appendLE32(payload, announcedSize);
    payload.insert(payload.end(), dataPresent.begin(), dataPresent.end());
    return receivedBlock(payload);
}

Bytes nameBytes(const std::string& text)
{
    // resize both pads a short name with zeros and cuts a longer one, so each name takes exactly
    // channelNameBytes bytes; two of them make the 24 bytes announced in the channel-name test.
    Bytes b(text.begin(), text.end());
    b.resize(channelNameBytes, 0);
    return b;
}

// A test-local enum with a 32-bit underlying type, so the value constructor can be checked on an
// enum argument: someSection must come back as 4 bytes with 6 in the first.
enum testSection : int32_t
{
    someSection = 6
};
} // namespace

// ---- zemCommand ----

TEST(ZemCommand, AnEmptyRecordHasNoCommandNoDataAndFullCapacitySize)
{
    const zemCommand record;
    // 4116 is the 20-byte head plus the 4096-byte data capacity: a default record's header claims
    // the whole capacity even though getZemDataSize reports 0.
    EXPECT_EQ(record.header.size, 4116u);
    EXPECT_EQ(record.header.tag, zemCommandTag);
    EXPECT_EQ(record.channel, -1);
    EXPECT_EQ(record.command, emptyCommand);
    EXPECT_EQ(record.getZemDataSize(), 0u);
    // The whole data buffer must start zeroed, not only the bytes a size would cover.
    for (uint8_t b : record.data)
        ASSERT_EQ(b, 0);
}

TEST(ZemCommand, DataIsCutToItsFirst4096BytesAndTheSizeFollowsTheStoredData)
{
    struct Case
    {
        unsigned length;
        unsigned stored;
    };
    // The lengths sit around the 4096 capacity: 4097 and 10000 must both be cut to 4096, giving
    // header.size 20 + 4096 = 4116, while 0 to 4096 are kept whole.
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 4095, 4095 }, { 4096, 4096 }, { 4097, 4096 }, { 10000, 4096 } };
    // One source long enough for the longest case, so the constructor never reads past the buffer
    // it is given.
    const Bytes source(10000, 0xA5);
    for (const auto& c : cases)
    {
        const zemCommand record(consoleMessage, source.data(), c.length, 8);
        EXPECT_EQ(record.getZemDataSize(), c.stored) << c.length;
        EXPECT_EQ(record.header.size, 20 + c.stored) << c.length;
        // The framed block's raw length must follow the stored size, so makeBlock sends only the
        // used data; a length of 1 gives a 21-byte frame.
        EXPECT_EQ(makeBlock(record)->getRawLen(), 20 + c.stored) << c.length;
    }
}

TEST(ZemCommand, SettingDataAgainClearsTheEarlierData)
{
    const Bytes longData(100, 0x55);
    zemCommand record(timecode, longData.data(), 100, 1);
    const uint8_t shortData[2] = { 1, 2 };
    // The second setData is shorter than the first, so data[2], which held 0x55, checks that the
    // rest of the buffer is cleared and not just overwritten at the front.
    record.setData(dynMeters, shortData, 2, 4);
    EXPECT_EQ(record.command, dynMeters);
    EXPECT_EQ(record.channel, 4);
    EXPECT_EQ(record.getZemDataSize(), 2u);
    EXPECT_EQ(record.data[2], 0);
}

TEST(ZemCommand, ValueConstructorCarriesTheBytesOfTheValue)
{
    // The value constructor copies the value's in-memory bytes: a 4-byte enum gives a data size of
    // 4 with 6 in the first byte, and a bool gives a single byte.
    const zemCommand section(resetSection, someSection, 64);
    EXPECT_EQ(section.getZemDataSize(), 4u);
    EXPECT_EQ(section.data[0], 6);

    const zemCommand flag(pluginFocusEnable, false, 1);
    EXPECT_EQ(flag.getZemDataSize(), 1u);
    EXPECT_EQ(flag.data[0], 0);
}

TEST(ZemCommand, NullDataIsTakenAsNoData)
{
    // A null pointer with a nonzero length stores nothing, so header.size is the bare 20-byte
    // head.
    const zemCommand record(consoleMessage, nullptr, 20, 2);
    EXPECT_EQ(record.getZemDataSize(), 0u);
    EXPECT_EQ(record.header.size, 20u);
}

TEST(ZemCommand, GetDataPointsIntoTheDataAndIsNullOutsideIt)
{
    zemCommand record;
    // getData accepts indexes 0 to 4095 inside the data buffer and returns nullptr for 4096 and
    // for negative indexes.
    EXPECT_EQ(record.getData(0), record.data);
    EXPECT_EQ(record.getData(4095), record.data + 4095);
    EXPECT_EQ(record.getData(4096), nullptr);
    EXPECT_EQ(record.getData(-1), nullptr);
}

TEST(ZemCommand, DataSizeOfARecordLaidOverAFrameNeverExceedsTheCapacity)
{
    // readRecord lays the record over the frame, so dataSize keeps the raw 0xFFFFFFFF, but
    // getZemDataSize still clamps it to the 4096 capacity even though no data bytes arrived.
    auto record = receivedCommand(consoleMessage, 0xFFFFFFFF, {}).readRecord<zemCommand>();
    EXPECT_EQ(record.dataSize, 0xFFFFFFFFu);
    EXPECT_EQ(record.getZemDataSize(), 4096u);
}

// ---- Received command data ----

TEST(ReceivedCommand, DataSizeIsLimitedToTheBytesReceivedAndToTheCapacity)
{
    struct Case
    {
        const char* what;
        uint32_t announced;
        size_t present;
        unsigned expected;
    };
    // The expected size is the smallest of the announced size, the bytes present and 4096; for
    // example 24 announced with 12 present gives 12, and 5000 with 5000 present gives 4096.
    const Case cases[] = {
        { "no data", 0, 0, 0 },
        { "exact", 3, 3, 3 },
        { "trailing bytes beyond the announced size", 2, 10, 2 },
        { "announced more than received", 24, 12, 12 },
        { "announced far more than received", 0xFFFFFFFF, 5, 5 },
        { "more than the capacity received", 5000, 5000, 4096 },
        { "largest valid command", 4096, 4096, 4096 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto block = receivedCommand(channelNames, c.announced, Bytes(c.present, 0x41));
        // commandDataSize and the DataQ from commandData must agree, and the queue must start
        // reading at position 0.
        EXPECT_EQ(commandDataSize(block), c.expected);
        const DataQ data = commandData(block);
        EXPECT_EQ(data.getSize(), c.expected);
        EXPECT_EQ(data.getReadPosition(), 0u);
    }
}

TEST(ReceivedCommand, AFrameCutInsideTheHeadHasNoData)
{
    Bytes payload;
    appendLE32(payload, zemCommandTag);
    appendLE32(payload, 3);
    appendLE32(payload, channelNames);
    // The frame ends one byte into the data-size field, so commandCode must still read the command
    // while commandDataSize gives 0 and not a partial value.
    payload.push_back(24); // first byte of the data size only
    const auto block = receivedBlock(payload);
    EXPECT_EQ(commandCode(block), channelNames);
    EXPECT_EQ(commandDataSize(block), 0u);
}

TEST(ReceivedCommand, ChannelNamesWithTwentyFourBytesGiveTwoNames)
{
    Bytes data = nameBytes("Kick");
    // The second name has no terminator, so readChannelName must stop at the 12-byte field and not
    // read on past it.
    const Bytes second = nameBytes("Snare drum12"); // exactly 12 bytes: no terminator
    data.insert(data.end(), second.begin(), second.end());
    const auto block = receivedCommand(channelNames, 24, data);
    ASSERT_EQ(commandCode(block), channelNames);

    DataQ queue = commandData(block);
    // third starts as "unchanged" so the failed third read can be shown to leave its output
    // untouched.
    std::string first, next, third = "unchanged";
    EXPECT_TRUE(readChannelName(queue, first));
    EXPECT_TRUE(readChannelName(queue, next));
    // Both 12-byte names are used up, so a third read finds no bytes left and fails.
    EXPECT_FALSE(readChannelName(queue, third));
    EXPECT_EQ(first, "Kick");
    EXPECT_EQ(next, "Snare drum12");
    EXPECT_EQ(third, "unchanged");
}

TEST(ReceivedCommand, ChannelNamesWithoutDataCarryNoName)
{
    DataQ queue = commandData(receivedCommand(channelNames, 0, {}));
    std::string name;
    EXPECT_EQ(queue.getSize(), 0u);
    EXPECT_FALSE(readChannelName(queue, name));
}

TEST(ReceivedCommand, TextIsTakenUpToTheFirstNulOrTheDataSize)
{
    struct Case
    {
        Bytes bytes;
        std::string text;
    };
    // Text stops at the first NUL or at the data size, whichever comes first: a leading NUL gives
    // an empty string, as does no data.
    const Case cases[] = {
        { { 'M', 'i', 'x', '1' }, "Mix1" },
        { { 'M', 'i', 'x', 0, 'x', 'y' }, "Mix" },
        { { 0, 'a' }, "" },
        { {}, "" },
    };
    for (const auto& c : cases)
    {
        const auto block = receivedCommand(consoleMessage, uint32_t(c.bytes.size()), c.bytes);
        const DataQ data = commandData(block);
        EXPECT_EQ(textFromData(data.getData(), data.getSize()), c.text);
    }
}

TEST(ReceivedCommand, ConsoleTextsAreAlwaysValidUtf8WithAQuestionMarkPerBadByte)
{
    // What the framework's string class could read past: truncated, overlong and
    // surrogate sequences, stray continuation bytes, code points above U+10FFFF.
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::string text;
    };
    const Case cases[] = {
        { "ASCII", { 'M', 'i', 'x' }, "Mix" },
        { "two, three and four byte sequences", { 0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xf0, 0x9f, 0x8e, 0x9a }, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9a" },
        { "lead byte cut off by the end", { 'a', 0xe2, 0x82 }, "a??" },
        { "lead byte cut off by a NUL", { 'a', 0xf0, 0, 0x9f, 0x8e }, "a?" },
        { "stray continuation byte", { 0x80, 'b' }, "?b" },
        { "overlong form of '/'", { 0xc0, 0xaf }, "??" },
        { "overlong three-byte form", { 0xe0, 0x80, 0xaf }, "???" },
        { "UTF-16 surrogate", { 0xed, 0xa0, 0x80 }, "???" },
        { "above U+10FFFF", { 0xf4, 0x90, 0x80, 0x80 }, "????" },
        { "bytes never used", { 0xff, 0xfe, 'x' }, "??x" },
    };
    for (const auto& c : cases)
    {
        const auto block = receivedCommand(consoleMessage, uint32_t(c.bytes.size()), c.bytes);
        const DataQ data = commandData(block);
        EXPECT_EQ(textFromData(data.getData(), data.getSize()), c.text) << c.what;
    }
}

TEST(ReceivedCommand, FocusActionsAreReadAsByteThenIntAndCodesAbove9AreRejected)
{
    struct Case
    {
        const char* what;
        Bytes data;
        bool valid;
        int action;
        int value;
    };
    // Data is an action byte followed by a 4-byte little-endian int: {2, FE FF FF FF} gives action
    // 2 and value -2. A missing value reads 0, and actions 10 and 255 fail yet still fill both
    // fields.
    const Case cases[] = {
        { "encoder 3 two steps down", { 2, 0xFE, 0xFF, 0xFF, 0xFF }, true, 2, -2 },
        { "touch latch on", { 8, 1, 0, 0, 0 }, true, 8, 1 },
        { "fader swap", { 9, 1, 0, 0, 0 }, true, 9, 1 },
        { "value missing reads 0", { 5 }, true, 5, 0 },
        { "no data reads action 0, value 0", {}, true, 0, 0 },
        { "action 10", { 10, 1, 0, 0, 0 }, false, 10, 1 },
        { "action 255", { 255, 0, 0, 0, 0 }, false, 255, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Created for each case, so the count of captured assertions starts at zero every time and
        // the expected one is counted, not printed.
        DebugLines debug;
        DataQ queue = commandData(receivedCommand(pluginAction, uint32_t(c.data.size()), c.data));
        FocusAction focusAction;
        // The return value gives validity, and an action above 9 must also raise exactly one debug
        // assertion.
        EXPECT_EQ(readFocusAction(queue, focusAction), c.valid);
        EXPECT_EQ(focusAction.action, c.action);
        const int32_t value = focusAction.value; // packed: no reference to the member itself
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(debug.assertions(), c.valid ? 0 : 1);
        if (!c.valid)
        {
            // The captured assertion text must name the source location of the check in the
            // helper.
            EXPECT_TRUE(debug.anyContains("includes/protocol/ZemlarkPluginCommsHelper.cpp:55"));
        }
    }
}

TEST(ReceivedCommand, PayloadTypesReadBackInOrder)
{
    DataQ queue;
    // Four values of different types are appended back to back, and getNextData must read them
    // back in the same order with the same sizes.
    queue.add(ZC_Transport { ZC_Transport::record, 1 });
    queue.add(ZC_KeyPress { -3, 1 });
    queue.add(focusGate);
    queue.add(uint8_t(17));

    ZC_Transport transportValue;
    ZC_KeyPress key;
    // focusValue starts as focusNone so a successful read is shown to overwrite it with focusGate.
    ZCFocus focusValue = focusNone;
    uint8_t meter = 0;
    EXPECT_TRUE(queue.getNextData(transportValue));
    EXPECT_TRUE(queue.getNextData(key));
    EXPECT_TRUE(queue.getNextData(focusValue));
    EXPECT_TRUE(queue.getNextData(meter));
    EXPECT_EQ(transportValue.kind, ZC_Transport::record);
    EXPECT_EQ(transportValue.value, 1);
    EXPECT_EQ(key.keyCode, -3);
    EXPECT_EQ(key.keyDown, 1);
    EXPECT_EQ(focusValue, focusGate);
    EXPECT_EQ(meter, 17);
    // getSize counts every byte added, 13 here, whatever has been read since.
    EXPECT_EQ(queue.getSize(), 13u);
}

// ---- Building outgoing commands ----

TEST(OutgoingCommand, LoadSetupCarriesTheNameWithItsNulToEveryChannel)
{
    // "Song1" plus its NUL makes the 6 data bytes, and channel -1 addresses every channel.
    const zemCommand record = makeLoadSetupCommand("Song1");
    EXPECT_EQ(record.command, loadSetup);
    EXPECT_EQ(record.channel, -1);
    EXPECT_EQ(record.getZemDataSize(), 6u);
    EXPECT_EQ(textFromData(record.data, 6), "Song1");
    EXPECT_EQ(record.data[5], 0);
}

TEST(OutgoingCommand, ChannelNamesCarryTheControlAndTwelveNameBytes)
{
    struct Case
    {
        const char* what;
        std::string name;
        Bytes expected;
    };
    // Names are cut to 12 bytes without splitting a UTF-8 character: seven two-byte characters (14
    // bytes) keep six, 11 ASCII bytes plus a two-byte character keep the 11, and a three-byte
    // character ending exactly at byte 12 is kept.
    const Case cases[] = {
        { "15 characters keep their first 12", "ABCDEFGHIJKLMNO", nameBytes("ABCDEFGHIJKL") },
        { "11 characters are followed by a zero", "Lead Vocals", nameBytes("Lead Vocals") },
        { "empty name", "", nameBytes("") },
        { "two-byte characters are not split", "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84",
          nameBytes("\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84") },
        { "a character that would straddle byte 12 is left out", "abcdefghijk\xC3\x84",
          nameBytes("abcdefghijk") },
        { "three-byte character ending at byte 12", "abcdefghi\xE2\x82\xAC", nameBytes("abcdefghi\xE2\x82\xAC") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const zemCommand record = makeChannelNamesCommand(3, 9, c.name);
        EXPECT_EQ(record.command, channelNames);
        EXPECT_EQ(record.channel, 3);
        // The data size is always 16 whatever the name length: a 4-byte control and then 12 name
        // bytes padded with zeros.
        ASSERT_EQ(record.getZemDataSize(), 16u);
        // A DataQ built from a pointer and a size reads the control back through getNextData.
        DataQ queue(record.data, record.getZemDataSize());
        int32_t control = -1;
        ASSERT_TRUE(queue.getNextData(control));
        EXPECT_EQ(control, 9);
        EXPECT_EQ(Bytes(record.data + 4, record.data + 16), c.expected);
    }
}

// ---- DataQ ----

TEST(DataQueue, ANewQueueIsEmptyWith256BytesOfRoom)
{
    const DataQ queue;
    EXPECT_EQ(queue.getSize(), 0u);
    // A new queue starts with 256 bytes of room.
    EXPECT_EQ(queue.getCapacity(), 256u);
    EXPECT_EQ(queue.getFreeSpace(), 256u);
    EXPECT_EQ(queue.getReadPosition(), 0u);
}

TEST(DataQueue, GrowsByWholeGranulesOnlyWhenTheDataDoesNotFit)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned> adds;
        unsigned capacity;
        unsigned freeSpace;
    };
    // The expected capacities fit growth by (len / 128 + 1) granules of 128 bytes, counted on the
    // added length, when it does not fit: 300 adds 3 × 128 = 384, 1 adds 128, 4096 adds 33 × 128 =
    // 4224. An add of exactly the free 256 bytes does not grow.
    const Case cases[] = {
        { "300 bytes grow once by 384", { 300 }, 640, 340 },
        { "256 bytes fit exactly", { 256 }, 256, 0 },
        { "one byte more grows by 128", { 256, 1 }, 384, 127 },
        { "nothing added", { 0 }, 256, 256 },
        { "large add", { 4096 }, 256 + 4224, 384 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DataQ queue;
        Bytes all;
        for (unsigned len : c.adds)
        {
            Bytes chunk(len);
            // Each byte holds its position in the whole stream, so a contents check catches bytes
            // lost or reordered when the queue reallocates.
            for (unsigned i = 0; i < len; ++i)
                chunk[i] = uint8_t(all.size() + i);
            queue.add(chunk.data(), len);
            all.insert(all.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(queue.getCapacity(), c.capacity);
        EXPECT_EQ(queue.getFreeSpace(), c.freeSpace);
        ASSERT_EQ(queue.getSize(), all.size());
        EXPECT_EQ(Bytes(queue.getData(), queue.getData() + queue.getSize()), all) << "contents kept across growth";
    }
}

TEST(DataQueue, ReadingMoreThanRemainsCopiesNothingAndKeepsTheCursor)
{
    const uint8_t three[3] = { 1, 2, 3 };
    DataQ queue(three, 3);
    int32_t value = 77;
    // Only 3 bytes are held and an int32 needs 4, so the read fails whole: value keeps 77 and the
    // cursor stays at 0.
    EXPECT_FALSE(queue.getNextData(value));
    EXPECT_EQ(value, 77);
    EXPECT_EQ(queue.getReadPosition(), 0u);

    uint8_t first = 0;
    EXPECT_TRUE(queue.getNextData(first));
    EXPECT_EQ(first, 1);
    uint8_t rest[2] = {};
    EXPECT_TRUE(queue.getNextData(rest, 2));
    EXPECT_EQ(rest[1], 3);
    EXPECT_FALSE(queue.getNextData(first));
    // Three one-byte and two-byte reads use up all 3 bytes, so nothing remains and a further read
    // fails.
    EXPECT_EQ(queue.getRemaining(), 0u);
}

TEST(DataQueue, NegativeOrHugeReadLengthsAreRefused)
{
    const uint8_t bytes[4] = { 1, 2, 3, 4 };
    DataQ queue(bytes, 4);
    uint8_t out[4] = {};
    // The length is a signed int: negative lengths and INT_MAX are refused without moving the
    // cursor, and a valid 4-byte read still works afterwards.
    EXPECT_FALSE(queue.getNextData(out, -1));
    EXPECT_FALSE(queue.getNextData(out, INT_MIN));
    EXPECT_FALSE(queue.getNextData(out, INT_MAX));
    EXPECT_EQ(queue.getReadPosition(), 0u);
    EXPECT_TRUE(queue.getNextData(out, 4));
}

TEST(DataQueue, FlushEmptiesForWritingAndLeavesTheReadCursor)
{
    const Bytes bytes(300, 9);
    // 300 bytes grow the queue to 640, as in the growth test.
    DataQ queue(bytes.data(), 300);
    uint8_t two[2];
    queue.getNextData(two, 2);
    // flush resets only the written size: the capacity of 640 stays allocated and the read cursor
    // stays at 2.
    queue.flush();
    EXPECT_EQ(queue.getSize(), 0u);
    EXPECT_EQ(queue.getFreeSpace(), queue.getCapacity());
    EXPECT_EQ(queue.getCapacity(), 640u);
    EXPECT_EQ(queue.getReadPosition(), 2u);
}

TEST(DataQueue, CopiesAreIndependent)
{
    DataQ original;
    original.add(int32_t(5));
    // The copy holds its own bytes, so adding to it leaves the original at 4 bytes.
    DataQ copy(original);
    copy.add(int32_t(6));
    EXPECT_EQ(original.getSize(), 4u);
    EXPECT_EQ(copy.getSize(), 8u);

    DataQ assigned;
    assigned = original;
    int32_t value = 0;
    // Reading through the assigned queue moves only its own cursor; the original still reads from
    // 0.
    EXPECT_TRUE(assigned.getNextData(value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(original.getReadPosition(), 0u);
}

// ---- Range and tolerance helpers ----

TEST(RangeHelpers, RangeCheckAcceptsInclusiveBoundsAndReportsTheRest)
{
    struct Case
    {
        int value, low, high;
        bool inRange;
    };
    // Both bounds are inclusive, and each out-of-range value also raises one debug assertion
    // besides returning false.
    const Case cases[] = { { 0, 0, 64, true }, { 64, 0, 64, true }, { 65, 0, 64, false },
                           { -1, 0, 64, false }, { 9, 0, 9, true }, { 10, 0, 9, false } };
    for (const auto& c : cases)
    {
        DebugLines debug;
        EXPECT_EQ(rangeCheck(c.value, c.low, c.high), c.inRange) << c.value;
        EXPECT_EQ(debug.assertions(), c.inRange ? 0 : 1) << c.value;
    }
}

TEST(RangeHelpers, ValidParamAcceptsControls0To107)
{
    // Controls 0 to 107 inclusive are valid; -1 and 108 lie just outside.
    const std::pair<int, bool> cases[] = { { -1, false }, { 0, true }, { 50, true }, { 107, true }, { 108, false } };
    for (const auto& c : cases)
        EXPECT_EQ(validParam(c.first), c.second) << c.first;
}

TEST(RangeHelpers, NearToMeansStrictlyCloserThanTheTolerance)
{
    struct Case
    {
        double a, b, tolerance;
        bool near;
    };
    // nearTo holds only when |a - b| is strictly below the tolerance, in either order; 0.125 and
    // 0.25 are exact in binary, so a difference equal to the tolerance is really equal and must
    // give false.
    const Case cases[] = { { 0.5, 0.5, 0.01, true }, { 0.0, 0.125, 0.25, true }, { 0.125, 0.0, 0.25, true },
                           { 0.0, 0.25, 0.25, false }, { 0.25, 0.0, 0.25, false }, { 0.5, 0.51, 0.01, false } };
    for (const auto& c : cases)
        EXPECT_EQ(nearTo(c.a, c.b, c.tolerance), c.near) << c.a << " " << c.b << " " << c.tolerance;
}
