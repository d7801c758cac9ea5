// Loopback fixture pieces for the comms tests: a plain blocking TCP client that plays
// the console, a recorder for received blocks, and frame builders.
#pragma once

#include "BoostSocket.h"
#include "CommsBlock.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace commsTest
{
using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;

// Polls a condition every millisecond until it holds or the time runs out.
template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = 5000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline void appendLE32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline uint32_t readLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One wire frame: length prefix, then the payload.
inline Bytes frame(const Bytes& payload)
{
    Bytes out(4 + payload.size());
    const uint32_t length = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = uint8_t(length >> (8 * i));
    if (!payload.empty())
        std::memcpy(out.data() + 4, payload.data(), payload.size());
    return out;
}

// A 20-byte parameter frame whose channel field carries a sequence number.
inline Bytes parameterFrame(uint32_t sequence)
{
    Bytes payload;
    appendLE32(payload, 1); // tag
    appendLE32(payload, sequence); // channel field
    appendLE32(payload, 7); // control
    appendLE32(payload, 0x3f000000); // 0.5f
    return frame(payload);
}

inline CommsBlockPtr parameterBlock(uint32_t sequence)
{
    const Bytes bytes = parameterFrame(sequence);
    return std::make_shared<CommsBlock>(bytes.data() + 4, unsigned(bytes.size() - 4));
}

inline Bytes payloadOf(const CommsBlock& block)
{
    return Bytes(block.getPayloadData(), block.getPayloadData() + block.getPayloadLen());
}

// Collects the blocks a link delivers to its callback.
class BlockRecorder
{
public:
    aComms::GenericCommsBuffered::ReceiveCallback callback()
    {
        return [this](unsigned int id, CommsBlockPtr block) {
            std::lock_guard<std::mutex> lock(mutex);
            ids.push_back(id);
            blocks.push_back(std::move(block));
        };
    }

    size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.size();
    }

    bool waitForCount(size_t wanted, std::chrono::milliseconds timeout = 5000ms) const
    {
        return waitUntil([&] { return count() >= wanted; }, timeout);
    }

    std::vector<CommsBlockPtr> takeBlocks()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks;
    }

    std::vector<unsigned int> takeIds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ids;
    }

private:
    mutable std::mutex mutex;
    std::vector<CommsBlockPtr> blocks;
    std::vector<unsigned int> ids;
};

// The console side of a loopback test: plain blocking socket calls on 127.0.0.1.
class TestClient
{
public:
    bool connect(int port)
    {
        boost::system::error_code error;
        socket.connect({ boost::asio::ip::make_address("127.0.0.1"), uint16_t(port) }, error);
        if (!error)
            socket.set_option(boost::asio::ip::tcp::no_delay(true), error);
        return !error;
    }

    // False when the link has closed the connection.
    bool send(const Bytes& bytes)
    {
        boost::system::error_code error;
        boost::asio::write(socket, boost::asio::buffer(bytes), error);
        return !error;
    }

    // Writes the bytes in pieces of at most chunk bytes, each its own send call.
    void sendInChunks(const Bytes& bytes, size_t chunk)
    {
        for (size_t offset = 0; offset < bytes.size(); offset += chunk)
            boost::asio::write(socket, boost::asio::buffer(bytes.data() + offset, std::min(chunk, bytes.size() - offset)));
    }

    // Reads exactly count bytes; fewer when the peer closes or the time runs out.
    Bytes read(size_t count, std::chrono::milliseconds timeout = 5000ms)
    {
        Bytes out(count);
        size_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        socket.non_blocking(true);
        while (got < count && std::chrono::steady_clock::now() < deadline)
        {
            boost::system::error_code error;
            const size_t n = socket.read_some(boost::asio::buffer(out.data() + got, count - got), error);
            if (error == boost::asio::error::would_block)
            {
                std::this_thread::sleep_for(200us);
                continue;
            }
            if (error)
                break;
            got += n;
        }
        socket.non_blocking(false);
        out.resize(got);
        return out;
    }

    // True when the peer closed the connection within the time.
    bool waitForClose(std::chrono::milliseconds timeout = 5000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        socket.non_blocking(true);
        unsigned char byte = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            boost::system::error_code error;
            socket.read_some(boost::asio::buffer(&byte, 1), error);
            if (error == boost::asio::error::would_block)
            {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (error)
                return true;
        }
        return false;
    }

    void close()
    {
        boost::system::error_code ignored;
        socket.close(ignored);
    }

private:
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket { context };
};

// Frames read back from a byte stream.
inline std::vector<Bytes> splitFrames(const Bytes& stream)
{
    std::vector<Bytes> payloads;
    size_t offset = 0;
    while (stream.size() - offset >= 4)
    {
        const uint32_t length = readLE32(stream.data() + offset);
        if (stream.size() - offset - 4 < length)
            break;
        payloads.emplace_back(stream.begin() + long(offset + 4), stream.begin() + long(offset + 4 + length));
        offset += 4 + length;
    }
    return payloads;
}
} // namespace commsTest
