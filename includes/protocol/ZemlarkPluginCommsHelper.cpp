/*
 * Implements DataQ, a byte buffer that grows in whole granules and is read back through its own
 * cursor, and the ZCP helpers that move general-command frames in and out of it. A received frame
 * passes through commandDataSize and commandData into a new DataQ, and readChannelName and
 * readFocusAction then take its fields in order. Text taken from a frame goes through textFromData
 * and validUtf8, which put '?' in place of each byte that is not part of a well-formed UTF-8
 * sequence. Outgoing commands add their fields to a fresh DataQ and pass its bytes and size to
 * zemCommand.
 */
#include "ZemlarkPluginCommsHelper.h"

#include "DebugOutput.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

DataQ::DataQ() : data(new uint8_t[initialCapacity]()), capacity(initialCapacity), freeSpace(initialCapacity)
{
}

DataQ::DataQ(const uint8_t* src, unsigned len) : DataQ()
{
    add(src, len);
}

DataQ::DataQ(const DataQ& other)
    : granule(other.granule), data(new uint8_t[other.capacity]()), capacity(other.capacity),
      freeSpace(other.freeSpace), size(other.size), readPosition(other.readPosition)
{
    std::copy_n(other.data.get(), other.size, data.get());
}

DataQ& DataQ::operator=(const DataQ& other)
{
    if (this != &other)
    {
        // Copy-and-swap: the move assignment swaps buffers, so the old storage ends up in copy and
        // is freed when copy goes out of scope.
        DataQ copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Members start at their defaults (null buffer, zero capacity), so the swap leaves other empty; a
// later add on it allocates anew.
DataQ::DataQ(DataQ&& other) noexcept { *this = std::move(other); }

DataQ& DataQ::operator=(DataQ&& other) noexcept
{
    std::swap(granule, other.granule);
    std::swap(data, other.data);
    std::swap(capacity, other.capacity);
    std::swap(freeSpace, other.freeSpace);
    std::swap(size, other.size);
    std::swap(readPosition, other.readPosition);
    return *this;
}

namespace ZCP
{
// Reports out-of-range channels in a group and unknown focus actions.
bool rangeCheck(int value, int low, int high)
{
    const bool inRange = value >= low && value <= high;
    KOR_DEBUG_ASSERT(inRange);
    return inRange;
}
} // namespace ZCP

void DataQ::add(const uint8_t* src, unsigned len)
{
    if (len == 0 || src == nullptr)
        return;
    if (len > freeSpace)
    {
        // Growth is always larger than len, e.g. len 300 with granule 128 gives (2 + 1) * 128 =
        // 384.
        const uint64_t growth = (uint64_t(len) / granule + 1) * granule;
        // Widened to 64 bits so the sum itself cannot wrap before the comparison.
        if (uint64_t(capacity) + growth > std::numeric_limits<uint32_t>::max())
        {
            KOR_DEBUG_ASSERT_FALSE();
            return;
        }
        // The new buffer is zero-filled; only the size bytes in use are copied over.
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity + growth]());
        std::copy_n(data.get(), size, grown.get());
        data = std::move(grown);
        capacity += uint32_t(growth);
        freeSpace += uint32_t(growth);
    }
    std::memcpy(data.get() + size, src, len);
    size += len;
    freeSpace -= len;
}

bool DataQ::getNextData(uint8_t* dst, int len)
{
    // Widened so that readPosition + len cannot wrap, e.g. size 16, readPosition 12, len 8 gives
    // 20 > 16, so the read is refused.
    if (len < 0 || dst == nullptr || uint64_t(size) < uint64_t(readPosition) + uint64_t(len))
        return false;
    if (len > 0)
        std::memcpy(dst, data.get() + readPosition, size_t(len));
    readPosition += uint32_t(len);
    return true;
}

void DataQ::flush()
{
    size = 0;
    freeSpace = capacity;
}

namespace ZCP
{
unsigned commandDataSize(const CommsBlock& block)
{
    const unsigned payload = block.getPayloadLen();
    // The payload includes the header bytes that follow the prefix; only what lies beyond them is
    // data, and a shorter payload counts as 0.
    const unsigned dataBytesPresent = payload > zemCommand::headSize - CommsBlock::prefixBytes
        ? payload - (zemCommand::headSize - CommsBlock::prefixBytes)
        : 0;
    const auto announced = uint32_t(block.readInt32At(offsetof(zemCommand, dataSize)));
    // The sender's dataSize is never trusted on its own: the smallest of the announced size, the
    // capacity and the bytes received wins.
    return std::min<unsigned>({ announced, zemCommand::maxDataSize, dataBytesPresent });
}

int32_t commandCode(const CommsBlock& block)
{
    return block.readInt32At(offsetof(zemCommand, command));
}

DataQ commandData(const CommsBlock& block)
{
    // The data starts right after the command header in the raw frame.
    return DataQ(block.getRawData() + zemCommand::headSize, commandDataSize(block));
}

std::string textFromData(const uint8_t* bytes, size_t len)
{
    if (bytes == nullptr)
        return {};
    // The text ends at the first NUL inside len, or at len when there is none.
    const auto* end = static_cast<const uint8_t*>(std::memchr(bytes, 0, len));
    return validUtf8(reinterpret_cast<const char*>(bytes), end != nullptr ? size_t(end - bytes) : len);
}

namespace
{
// Length of the well-formed UTF-8 sequence at text[0], or 0 when there is none. The
// table is RFC 3629's: per lead byte, the sequence length and the allowed range of the
// second byte (no overlong forms, no surrogates, nothing above U+10FFFF).
size_t sequenceLength(const unsigned char* text, size_t available)
{
    struct Lead
    {
        unsigned char first, last;
        size_t length;
        unsigned char low, high;
    };
    static constexpr Lead leads[] = {
        { 0xc2, 0xdf, 2, 0x80, 0xbf }, { 0xe0, 0xe0, 3, 0xa0, 0xbf }, { 0xe1, 0xec, 3, 0x80, 0xbf },
        { 0xed, 0xed, 3, 0x80, 0x9f }, { 0xee, 0xef, 3, 0x80, 0xbf }, { 0xf0, 0xf0, 4, 0x90, 0xbf },
        { 0xf1, 0xf3, 4, 0x80, 0xbf }, { 0xf4, 0xf4, 4, 0x80, 0x8f },
    };
    if (text[0] < 0x80)
        return 1;
    for (const auto& lead : leads)
    {
        if (text[0] < lead.first || text[0] > lead.last)
            continue;
        // The length check keeps reads within available; the second-byte range excludes overlong
        // forms, surrogates and values above the limit, e.g. E0 80 is refused because 0x80 < 0xa0.
        if (lead.length > available || text[1] < lead.low || text[1] > lead.high)
            return 0;
        for (size_t i = 2; i < lead.length; ++i)
            if (text[i] < 0x80 || text[i] > 0xbf)
                return 0;
        return lead.length;
    }
    // Continuation bytes, C0, C1 and F5-FF as lead bytes match no row.
    return 0;
}
} // namespace

std::string validUtf8(const char* bytes, size_t len)
{
    std::string text;
    text.reserve(len);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < len;)
    {
        const size_t length = sequenceLength(in + i, len - i);
        if (length == 0)
        {
            text.push_back('?');
            ++i;
            continue;
        }
        text.append(bytes + i, length);
        i += length;
    }
    return text;
}

bool readChannelName(DataQ& queue, std::string& name)
{
    uint8_t buffer[channelNameBytes + 1] = {};
    if (!queue.getNextData(buffer, int(channelNameBytes)))
        return false;
    name = textFromData(buffer, channelNameBytes);
    return true;
}

bool readFocusAction(DataQ& queue, FocusAction& focusAction)
{
    uint8_t action = 0;
    int32_t value = 0;
    // Results are ignored; a short queue leaves the zero initial values.
    queue.getNextData(action);
    queue.getNextData(value);
    focusAction.action = action;
    focusAction.value = value;
    return rangeCheck(action, 0, FocusAction::maxAction);
}

void fillChannelName(const std::string& utf8Name, uint8_t (&out)[channelNameBytes])
{
    std::memset(out, 0, sizeof(out));
    size_t length = 0;
    while (length < utf8Name.size())
    {
        const auto lead = uint8_t(utf8Name[length]);
        // The length is judged from the lead byte alone; any other lead byte counts as one.
        const size_t charBytes = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        // A character that would overflow the field is dropped whole, e.g. 11 ASCII bytes and a
        // 3-byte character give 14 > 12, so 11 bytes are kept.
        if (length + charBytes > channelNameBytes)
            break;
        length += charBytes;
    }
    // A sequence cut short at the end of the string could push length past size.
    length = std::min(length, utf8Name.size());
    std::memcpy(out, utf8Name.data(), length);
}

zemCommand makeChannelNamesCommand(int channel, int control, const std::string& utf8Name)
{
    DataQ queue;
    queue.add(int32_t(control));
    uint8_t name[channelNameBytes];
    fillChannelName(utf8Name, name);
    queue.add(name, channelNameBytes);
    return zemCommand(channelNames, queue.getData(), queue.getSize(), channel);
}

zemCommand makeLoadSetupCommand(const std::string& setupName)
{
    // size + 1 also sends the NUL that c_str provides.
    return zemCommand(loadSetup, reinterpret_cast<const uint8_t*>(setupName.c_str()), unsigned(setupName.size() + 1), -1);
}
} // namespace ZCP
