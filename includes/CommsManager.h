// The single console connection of the host process. All plug-in instances share
// one object (through CommsManagerInterface): it listens for the console, runs the
// house-keeping tick that watches the link and drives the heartbeat, routes every
// received block to the queue of the channel that owns it, and sends the records
// the instances hand it. Plain C++ (Boost.Asio underneath), no JUCE.
//
// Locks: the manager lock is always the outer lock; it is held by the whole
// house-keeping tick and by the routing of a heartbeat reply (the heartbeat monitor).
// Under it, one at a time, the channel queues' locks and the link's locks are taken.
// Other routing takes only the channel-usage mutex, the data lock and a queue's lock,
// one at a time. sendToConsole takes no manager lock.
#pragma once

#include "ChannelUsage.h"
#include "CommsBlock.h"
#include "DataLock.h"
#include "ZemlarkPluginComms.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace boost
{
namespace system
{
class error_code;
}
} // namespace boost

class CommsManager
{
public:
    static constexpr int consolePort = 12450;
    static constexpr int numChannelQueues = ZCP::numChannels; // channels 0..64
    static constexpr int channelQueueCapacity = 25000;
    static constexpr const char* linkName = "Comms Manager";
    static constexpr const char* notConnectedText = "Not Connected";

    // Fixed in the product; tests shorten the intervals and listen on an ephemeral port.
    struct Settings
    {
        int port = consolePort; // 0: any free port (see getListeningPort)
        std::chrono::milliseconds houseKeepingPeriod { 50 };
        std::chrono::milliseconds heartbeatInterval { 10000 };
        int maxMissedBeats = 3; // disconnect when the missed count goes above this
        std::chrono::milliseconds aliveLinePeriod { 11000 }; // "Plugin Comms running"
    };

    CommsManager();
    explicit CommsManager(const Settings& settings);
    virtual ~CommsManager();

    CommsManager(const CommsManager&) = delete;
    CommsManager& operator=(const CommsManager&) = delete;

    // Starts listening and the event-loop thread. Only the first call does anything;
    // every instance calls it from its service timer.
    void run();

    bool isRunning() const { return running.load(); }

    // The link's attached state as last seen by the house-keeping tick. Lock-free.
    bool consoleAttached() const { return attached.load(); }

    // Counts the connections the house-keeping tick has seen come up (0 before the
    // first). A console that drops and reconnects between two ticks still moves it
    // on, so an instance that compares it with the value it last saw resends its
    // controls even when consoleAttached() never read false.
    uint32_t getAttachGeneration() const { return attachGeneration.load(); }

    // Port the link listens on once running (the bound port when Settings::port is 0);
    // 0 before run() or when listening could not start.
    int getListeningPort() const;

    // Sends one protocol record. False (nothing sent) before run(); true, with nothing
    // sent, while no console is attached; otherwise the record is queued on the link.
    template <typename T>
    bool sendToConsole(T record)
    {
        if (!running.load())
            return false;
        if (!attached.load())
            return true;
        sendBlockToConsole(ZCP::makeBlock(record));
        return true;
    }

    // Sends the channel usage record (tag 6) built from a copy of the live claims.
    bool sendChannelUsageConsole();

    // Queues a received block for the instance on `channel`. False for -1, a channel
    // outside 0..64 or one no instance has claimed; a claimed channel that is not its
    // group's master gets nothing (debug hook) and the result is still true.
    bool addToChannelQ(int channel, std::shared_ptr<CommsBlock> block);

    // Receive callback of the link (dispatch thread): routes one block by its tag.
    // Safe with any bytes: malformed records are dropped with a debug line.
    void processingIncomming(unsigned int id, std::shared_ptr<CommsBlock> block);

    // The console's and this computer's address of the current (or last) connection,
    // "Not Connected" before the first one.
    std::string getRemoteIP() const;
    std::string getLocalIP() const;

    // Missed heartbeat count as last seen by the tick (for diagnostics and tests).
    int getMissedBeats() const { return missedBeats.load(); }

protected:
    // Oldest block of a channel's queue without waiting; empty when there is none or
    // the channel is outside 0..64.
    std::shared_ptr<CommsBlock> popChannelQ(int channel);

    // Blocks waiting in a channel's queue (0 outside 0..64).
    int getChannelQCount(int channel) const;

    // Guards the desk usage and the shared state the interface adds.
    zemFuncts::DataLock dataLock;
    ZCP::DeskUsage deskUsage;
    ZCP::ChannelUsage channelUsage;

private:
    struct Connection; // link, event loop, timer, heartbeat monitor and channel queues

    void sendBlockToConsole(std::shared_ptr<CommsBlock> block);
    void houseKeepingTimer(const boost::system::error_code& error);
    void houseKeepingTick();
    void consoleHasAttached();
    void routeToOwner(int32_t tag, const std::shared_ptr<CommsBlock>& block);
    void routeGeneralCommand(const std::shared_ptr<CommsBlock>& block);
    void shutdown();

    const Settings settings;
    std::mutex managerLock;
    std::atomic<bool> attached { false };
    std::atomic<bool> running { false };
    std::atomic<uint32_t> attachGeneration { 0 };
    std::atomic<int> missedBeats { 0 };
    std::atomic<uint32_t> droppedSends { 0 }; // records dropped since the send queue filled
    uint64_t linkGenerationSeen = 0; // under managerLock

    mutable std::mutex addressLock; // the two address strings are written by the tick, read by any thread
    std::string consoleAddress { notConnectedText };
    std::string localAddress { notConnectedText };

    std::unique_ptr<Connection> connection;
};
