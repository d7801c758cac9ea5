// One frame of the console protocol in memory: a little-endian uint32 length
// prefix N followed by N payload bytes (the record's tag first).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

// The first 8 bytes of every message record. On the wire the size field is
// replaced by the payload length (size - 4), which is why a record image can be
// laid over a received frame and read at its own offsets.
struct commsHeader
{
    uint32_t size = 0;
    int32_t tag = 0;

    commsHeader() = default;
    commsHeader(int32_t tagIn, uint32_t sizeIn) : size(sizeIn), tag(tagIn) {}
};
static_assert(sizeof(commsHeader) == 8, "commsHeader is wire format");
static_assert(offsetof(commsHeader, size) == 0 && offsetof(commsHeader, tag) == 4, "commsHeader is wire format");

class CommsBlock
{
public:
    static constexpr unsigned prefixBytes = 4;

    CommsBlock() { setNewSize(0); }

    // Frame from a received payload of len bytes (tag first).
    CommsBlock(const unsigned char* data, unsigned len) { setData(data, len); }

    virtual ~CommsBlock() = default;

    void setData(const unsigned char* data, unsigned len)
    {
        setNewSize(len);
        if (len > 0 && data != nullptr)
            std::memcpy(rawData.data() + prefixBytes, data, len);
    }

    // Sets N and grows (never shrinks) the raw buffer; new bytes are zero.
    void setNewSize(unsigned len)
    {
        payloadLength = len;
        if (rawData.size() < size_t(len) + prefixBytes)
            rawData.resize(size_t(len) + prefixBytes, 0);
        writeLE32(rawData.data(), len);
    }

    unsigned char* getRawData() { return rawData.data(); }
    const unsigned char* getRawData() const { return rawData.data(); }
    unsigned getRawLen() const { return payloadLength + prefixBytes; }
    unsigned char* getPayloadData() { return rawData.data() + prefixBytes; }
    const unsigned char* getPayloadData() const { return rawData.data() + prefixBytes; }
    unsigned getPayloadLen() const { return payloadLength; }
    // Memory the frame's bytes take (what bounded queues count).
    size_t getStorageBytes() const { return rawData.capacity(); }

    // A copy holding only the first len payload bytes (all of them when len is larger),
    // in storage of its own size: a record cut out of an oversized frame.
    std::shared_ptr<CommsBlock> trimmedCopy(unsigned len) const
    {
        auto copy = std::make_shared<CommsBlock>(getPayloadData(), std::min(len, payloadLength));
        copy->connectionGeneration = connectionGeneration;
        return copy;
    }

    // The link connection the frame arrived on (0: made locally). Lets the receiver
    // drop frames of a connection that has since been replaced.
    uint64_t getConnectionGeneration() const { return connectionGeneration; }
    void setConnectionGeneration(uint64_t generation) { connectionGeneration = generation; }

    // First 4 payload bytes as int32; -1 when the payload is too short to hold a tag.
    int32_t getTag() const
    {
        if (payloadLength < 4)
            return -1;
        return int32_t(readLE32(getPayloadData()));
    }

    // Copies a record of type T laid over the whole frame (length prefix included).
    // Bytes the frame does not hold read as zero, so a short frame never reads past its buffer.
    template <typename T>
    T readRecord() const
    {
        static_assert(std::is_trivially_copyable<T>::value, "records are plain images");
        T record;
        std::memset(static_cast<void*>(&record), 0, sizeof(T));
        const size_t available = std::min<size_t>(sizeof(T), getRawLen());
        std::memcpy(static_cast<void*>(&record), rawData.data(), available);
        return record;
    }

    // Rewrites a 32-bit field of the frame at a record offset (used for the channel field).
    void writeInt32At(size_t recordOffset, int32_t value)
    {
        if (recordOffset + 4 <= getRawLen())
            writeLE32(rawData.data() + recordOffset, uint32_t(value));
    }
    int32_t readInt32At(size_t recordOffset) const
    {
        if (recordOffset + 4 > getRawLen())
            return 0;
        return int32_t(readLE32(rawData.data() + recordOffset));
    }

private:
    static void writeLE32(unsigned char* p, uint32_t v)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
    static uint32_t readLE32(const unsigned char* p)
    {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }

    std::vector<unsigned char> rawData;
    uint32_t payloadLength = 0;
    uint64_t connectionGeneration = 0;
};

using CommsBlockPtr = std::shared_ptr<CommsBlock>;
