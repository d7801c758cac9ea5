// Fixtures for the manager tests: a thread-safe capture of debug lines, frame
// builders, settings with short intervals on an ephemeral port, and a
// reference-counted holder that shares one interface the way the plug-in does.
#pragma once

#include "CommsManagerInterface.h"
#include "DebugOutput.h"
#include "ZemlarkPluginComms.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace managerTest
{
// Debug lines come from the dispatch and context threads as well as the test's own.
class LogCapture
{
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> guard(state().lock);
        state().lines.clear();
        korDebug::setSink(&LogCapture::sink);
    }
    ~LogCapture() { korDebug::setSink(nullptr); }

    int count(const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(state().lock);
        int n = 0;
        for (const auto& line : state().lines)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> guard(state().lock);
        return state().lines;
    }

private:
    struct State
    {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static void sink(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(state().lock);
        state().lines.push_back(line);
    }
};

// A frame as the transport hands it to the routing: payload = record image from the tag on.
template <typename Record>
std::shared_ptr<CommsBlock> frameOf(const Record& record)
{
    return ZCP::makeBlock(record);
}

inline std::shared_ptr<CommsBlock> frameOfBytes(const std::vector<unsigned char>& payload)
{
    return std::make_shared<CommsBlock>(payload.data(), unsigned(payload.size()));
}

// Ephemeral port, ticks of 5 ms, a heartbeat every 40 ms: the 40 s rule in about 160 ms.
inline CommsManager::Settings fastSettings()
{
    CommsManager::Settings settings;
    settings.port = 0;
    settings.houseKeepingPeriod = std::chrono::milliseconds(5);
    settings.heartbeatInterval = std::chrono::milliseconds(40);
    return settings;
}

// Polls a condition every 2 ms until it holds or the time runs out.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Every block waiting for a channel, oldest first.
inline std::vector<std::shared_ptr<CommsBlock>> drain(CommsManagerInterface& comms, int channel)
{
    std::vector<std::shared_ptr<CommsBlock>> blocks;
    while (auto block = comms.serviceFromConsoleQ(channel))
        blocks.push_back(block);
    return blocks;
}

// Total blocks waiting in all 65 channel queues.
inline int queuedAnywhere(CommsManagerInterface& comms)
{
    int total = 0;
    for (int channel = 0; channel < ZCP::numChannels; ++channel)
        total += int(drain(comms, channel).size());
    return total;
}

inline int channelField(const CommsBlock& block)
{
    return block.readInt32At(ZCP::channelFieldOffset);
}

inline int commandCode(const CommsBlock& block)
{
    return block.readInt32At(offsetof(ZCP::zemCommand, command));
}

// Shares one object among holders and destroys it with the last, like the
// framework's shared-resource pointer the plug-in uses.
template <typename T>
class SharedHolder
{
public:
    SharedHolder()
    {
        std::lock_guard<std::mutex> guard(lock());
        object = current().lock();
        if (!object)
        {
            object = std::make_shared<T>();
            current() = object;
        }
    }
    T* operator->() const { return object.get(); }
    T& operator*() const { return *object; }
    static std::weak_ptr<T> observe()
    {
        std::lock_guard<std::mutex> guard(lock());
        return current();
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::weak_ptr<T>& current()
    {
        static std::weak_ptr<T> w;
        return w;
    }
    std::shared_ptr<T> object;
};
} // namespace managerTest
