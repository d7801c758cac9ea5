// The single console connection of the host process. All plug-in instances share
// one object (through CommsManagerInterface): it listens for the console, runs the
// house-keeping tick that watches the link and drives the heartbeat, routes every
// received block to the queue of the channel that owns it, and sends the records
// the instances hand it. Plain C++ (Boost.Asio underneath), no JUCE.
//
// No host thread ever waits on the console: sends and local commands are appended
// only if there is room (checked under the queue's lock) and dropped otherwise. Only
// the link's own reader and dispatch threads wait for room (back-pressure towards
// the console). Every queue is bounded by count and by bytes.
//
// Across a reconnect nothing of the old connection survives: the link starts each
// connection with empty send and receive queues (fresh queues), frames of the old one
// still being routed are dropped by their connection generation, and the instances
// resend their whole state when they see the attach generation move on.
//
// Locks, outermost first (a thread holding one takes only those below it):
//  1. runLock (run() only), then
//  2. managerLock: held by the whole house-keeping tick and by the routing of a
//     heartbeat reply (the heartbeat monitor). Under it, one at a time:
//  3. addressLock; the channel-usage mutex (announcing the claims); a channel queue's
//     lock; the link's locks (its state lock, then its queues' locks); the peer
//     filter's lock; a rate limiter's lock.
// Other routing takes the channel-usage mutex, the data lock and a queue's lock, one at
// a time. Sending takes only the link's send-queue lock. The listener's accept filter
// (event-loop thread) takes only the peer filter's lock.
#pragma once

#include "ChannelUsage.h"
#include "CommsBlock.h"
#include "ConsoleClock.h"
#include "DataLock.h"
#include "LogRateLimiter.h"
#include "ZemlarkPluginComms.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace boost
{
namespace system
{
class error_code;
}
} // namespace boost

// Heap a queued block takes: the block with its shared count (one allocation), its
// frame buffer and the queue's entry; allocations as glibc's malloc hands them out
// (an 8-byte header, 16-byte steps, 32 bytes at least).
constexpr size_t heapChunkBytes(size_t request)
{
    return request == 0 ? 0 : std::max<size_t>(32, (request + 8 + 15) & ~size_t(15));
}
constexpr size_t queuedBlockBytes(size_t frameStorageBytes)
{
    const size_t sharedCount = 2 * sizeof(void*); // the control block's own fields, before the block
    const size_t queueEntry = sizeof(std::shared_ptr<CommsBlock>) + sizeof(size_t);
    return heapChunkBytes(sharedCount + sizeof(CommsBlock)) + heapChunkBytes(frameStorageBytes) + queueEntry;
}

class CommsManager
{
public:
    static constexpr int consolePort = 12450;
    static constexpr int numChannelQueues = ZCP::numChannels; // channels 0..64
    // Bytes a channel's queue may hold, counted as the blocks lie in memory (see
    // queuedBlockBytes; blocks are trimmed to their record, 4116 bytes at most).
    static constexpr size_t channelQueueBytes = size_t(1) << 20;

    // As many of the smallest blocks as the bytes allow: the count never lets more in.
    static constexpr int channelQueueCapacity =
        int(channelQueueBytes / queuedBlockBytes(CommsBlock::prefixBytes));
    // How long the last release waits for the queued records to reach the console.
    static constexpr std::chrono::milliseconds closingFlushTime { 100 };
    // Short, so that the link's threads keep telling names where Linux cuts them at 15
    // characters: "Zemlark:bufferR", "Zemlark:bufferW", "Zemlark RQ:disp".
    static constexpr const char* linkName = "Zemlark";
    static constexpr const char* contextThreadName = "Zemlark comms";
    static constexpr const char* notConnectedText = "Not Connected";

    // Fixed in the product; tests shorten the intervals and listen on an ephemeral port.
    struct Settings
    {
        int port = consolePort; // 0: any free port (see getListeningPort)
        std::chrono::milliseconds houseKeepingPeriod { 50 };
        // While no console is attached: the link's attach and drop bring the next tick at
        // once, so the tick has only the alive line to keep.
        std::chrono::milliseconds idleHouseKeepingPeriod { 1000 };
        std::chrono::milliseconds heartbeatInterval { 10000 };
        int maxMissedBeats = 3; // disconnect when the missed count goes above this
        std::chrono::milliseconds cyclePeriod { ConsoleClock::defaultPeriod }; // the instances' console cycle
        // Kernel send buffer of the console's connection; 0: the kernel sizes it. Tests
        // that need a console which stops reading to fill the link fix it, so how much
        // the kernel would take first does not depend on the machine.
        int socketSendBufferBytes = 0;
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

    enum class SendPriority
    {
        ordinary,
        control // link control (heartbeat, channel claims): may use room ordinary records cannot
    };

    // Sends one protocol record without ever waiting. False (nothing sent) before run()
    // and when the send queue is full (a console that stopped reading): the record is
    // dropped, as every instance resends its controls on the next attach. True, with
    // nothing sent, while no console is attached; otherwise the record is queued.
    template <typename T>
    bool sendToConsole(const T& record, SendPriority priority = SendPriority::ordinary)
    {
        if (!running.load())
            return false;
        if (!attached.load())
            return true;
        return queueForConsole(ZCP::makeBlock(record), priority);
    }

    // Sends the channel usage record (tag 6) built from a copy of the live claims; as a
    // control record it is not lost to a send queue that ordinary records filled.
    bool sendChannelUsageConsole();

    // Records dropped since start because the send queue was full.
    uint64_t getDroppedSends() const { return droppedSends.load(); }

    // Networks served besides this computer and the local ones, in CIDR form, separated
    // by commas: "100.64.0.0/10, 203.0.113.7/32, 2001:db8::/32" (a bare address is one
    // host; "" allows none). Bad entries are ignored with one debug line. Any thread, any
    // time (before or after run()); the next console to connect is judged by the new list.
    // Returns how many networks were taken.
    size_t setAllowedConsoleNetworks(const std::string& cidrList);
    std::vector<std::string> getAllowedConsoleNetworks() const;

    // Queues a block for the instance on `channel` without waiting (local commands, tests).
    // False for -1, a channel outside 0..64 or one no instance has claimed, and when the
    // queue is full (the block is dropped with a rate-limited debug line); a claimed
    // channel that is not its group's master gets nothing (debug hook) and the result is true.
    bool addToChannelQ(int channel, std::shared_ptr<CommsBlock> block);

    // Receive callback of the link (dispatch thread): routes one block by its tag, waiting
    // for room in a full channel queue. Safe with any bytes: malformed records are dropped
    // with a rate-limited debug line; frames of a connection that has since been replaced
    // are dropped; queued blocks are trimmed to their record.
    void processingIncomming(unsigned int id, std::shared_ptr<CommsBlock> block);

    // The console's and this computer's address of the current (or last) connection,
    // "Not Connected" before the first one.
    std::string getRemoteIP() const;
    std::string getLocalIP() const;

    // The clock that runs every instance's console cycle; routing wakes it for the
    // channel whose queue a block went into.
    ConsoleClock& consoleClock() { return clock; }

    // Missed heartbeat count as last seen by the tick (for diagnostics and tests).
    int getMissedBeats() const { return missedBeats.load(); }

protected:
    // Oldest block of a channel's queue without waiting; empty when there is none or
    // the channel is outside 0..64.
    std::shared_ptr<CommsBlock> popChannelQ(int channel);

    // Blocks waiting in a channel's queue (0 outside 0..64).
    int getChannelQCount(int channel) const;

    // Drops what waits in a channel's queue (a claim released: nothing of it may reach
    // the next instance that claims the channel). Nothing outside 0..64.
    void clearChannelQ(int channel);

    // Guards the desk usage and the shared state the interface adds.
    zemFuncts::DataLock dataLock;
    ZCP::DeskUsage deskUsage;
    ZCP::ChannelUsage channelUsage;

private:
    struct Connection; // link, event loop, timer, heartbeat monitor and channel queues

    // The one send policy: append if there is room, never wait; a drop is counted and
    // logged once per burst (rate-limited).
    bool queueForConsole(std::shared_ptr<CommsBlock> block, SendPriority priority);
    // True for a block that arrived on a connection other than the link's current one.
    bool isStale(const CommsBlock& block) const;
    enum class QueueWait
    {
        never,
        forRoom
    };
    bool queueForChannel(int channel, const std::shared_ptr<CommsBlock>& block, QueueWait wait);
    void dropRecord(const char* reason, int32_t tag, unsigned payloadLength);
    void houseKeepingTimer(const boost::system::error_code& error, uint64_t chain);
    // Context thread: the next tick at `when` (replaces the one waited for).
    void armHouseKeeping(std::chrono::steady_clock::time_point when);
    void houseKeepingTick();
    void consoleHasAttached();
    void routeToOwner(int32_t tag, const std::shared_ptr<CommsBlock>& block);
    void routeGeneralCommand(const std::shared_ptr<CommsBlock>& block);
    void shutdown();

    const Settings settings;
    ConsoleClock clock { settings.cyclePeriod };
    std::mutex managerLock;
    std::atomic<bool> attached { false };
    std::atomic<bool> running { false };
    std::atomic<uint32_t> attachGeneration { 0 };
    std::atomic<int> missedBeats { 0 };
    std::atomic<uint64_t> droppedSends { 0 };
    std::atomic<bool> sendsDropping { false }; // in a burst of drops: the next drop is not logged
    LogRateLimiter sendDropLines;
    LogRateLimiter badRecordLines; // malformed or unknown records from the console
    LogRateLimiter localDropLines; // local commands onto a full channel queue
    uint64_t linkGenerationSeen = 0; // under managerLock

    mutable std::mutex addressLock; // the two address strings are written by the tick, read by any thread
    std::string consoleAddress { notConnectedText };
    std::string localAddress { notConnectedText };

    std::unique_ptr<Connection> connection;
};
