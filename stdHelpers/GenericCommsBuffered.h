// A link with a reader thread that cuts the byte stream into blocks for a receive queue,
// and a writer thread that sends queued blocks, coalescing small ones into one write.
//
// What survives a reconnect depends on setFreshQueuesPerConnection:
//  - off (the default; simulators and tools): blocks queued to send while detached, and a
//    batch the writer had taken when the connection dropped, go out first on the next
//    connection; received blocks still queued are delivered.
//  - on (the plug-in): a new connection starts with an empty send queue and no staged
//    batch, and the receive queue is emptied, because the owner resends its whole state
//    on every attach and anything older would reach the new peer stale or twice.
// Received blocks always carry the generation of the connection they came on, so an
// owner can drop one that was already out of the queue when the connection changed.
#pragma once

#include "CommsBlock.h"
#include "GenericCommsBase.h"
#include "LogRateLimiter.h"
#include "QueueSignal.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace aComms
{
class GenericCommsBuffered : public GenericComms
{
public:
    using ReceiveCallback = std::function<void(unsigned int, CommsBlockPtr)>;

    // Coalescing of the writer: a lone block waits firstWaitUs for company; if 1 to
    // countThreshold - 1 more are then queued it waits up to maxWaitUs in all.
    struct NaggleSettings
    {
        bool enabled = true;
        unsigned firstWaitUs = 0;
        unsigned maxWaitUs = 1000;
        int countThreshold = 4;
    };

    // Every queue is bounded by count and by bytes, so a peer that stops reading (or
    // floods us) costs a fixed amount of memory: 4 MiB each way at most.
    static constexpr int sendQueueMax = 25000;
    static constexpr size_t sendQueueBytesMax = size_t(4) << 20;
    static constexpr int receiveQueueMax = 25000;
    static constexpr int callbackQueueMax = 5000;
    static constexpr size_t receiveQueueBytesMax = size_t(4) << 20;
    // Kept free in the send queue for control records (Priority::control).
    static constexpr int controlReservePlaces = 64;
    static constexpr size_t controlReserveBytes = size_t(16) << 10;
    static constexpr unsigned batchBytes = 4096; // a batch stops growing once it holds this much
    // Largest payload length accepted from the peer: the largest record of the protocol
    // (a general command with 4096 data bytes) plus room for fields a newer peer may
    // append. A bigger prefix means the stream is corrupt, and it must not make us allocate it.
    static constexpr uint32_t largestRecordPayload = 4112;
    static constexpr uint32_t newerRecordMargin = 4096;
    static constexpr uint32_t maxPayloadLength = largestRecordPayload + newerRecordMargin;

    enum class Priority
    {
        ordinary,
        control // may take the reserved places: heartbeats and announcements a full queue must not lose
    };

    struct WriteStats
    {
        uint64_t writes = 0; // socket writes made by the writer thread
        uint64_t blocks = 0; // blocks those writes carried
        uint64_t largestWrite = 0; // bytes
    };

    // Received blocks wait in a queue the owner pops (popReceivedBlock).
    GenericCommsBuffered();
    // Received blocks go to the callback on a dispatch thread, with the port as first argument.
    explicit GenericCommsBuffered(ReceiveCallback callback);
    // As above with the link's name from the start (the worker threads are named after it).
    GenericCommsBuffered(std::string linkName, ReceiveCallback callback);
    ~GenericCommsBuffered() override;

    void setName(std::string nameIn) override;

    // Queues a block for the writer and returns; blocks only while the send queue is full.
    void writeBufferedBlock(const CommsBlockPtr& block);
    // Queues a block only if there is room, never waiting: false (not queued) when the
    // send queue is full. Throws as writeBufferedBlock once terminated.
    bool tryWriteBufferedBlock(const CommsBlockPtr& block, Priority priority = Priority::ordinary);
    // Same for a protocol record that starts with its commsHeader member `header`.
    template <typename Record, typename = decltype(std::declval<const Record&>().header)>
    void writeBufferedBlock(const Record& record)
    {
        static_assert(std::is_trivially_copyable<Record>::value, "records are plain images");
        // The size field is trusted only up to the record's own size: a record read from
        // a received frame carries the sender's length there.
        const auto* image = reinterpret_cast<const unsigned char*>(&record);
        const size_t size = std::min<size_t>(record.header.size, sizeof(Record));
        const size_t payload = size > CommsBlock::prefixBytes ? size - CommsBlock::prefixBytes : 0;
        writeBufferedBlock(std::make_shared<CommsBlock>(image + CommsBlock::prefixBytes, unsigned(payload)));
    }

    // Only for links built without a callback: the next received block, waiting up to timeoutMs.
    bool popReceivedBlock(CommsBlockPtr& out, unsigned long timeoutMs);
    int getReceiveQueueCount() const { return receiveQueue->getCount(); }
    int getSendQueueCount() const { return sendQueue->getCount(); }
    size_t getSendQueueBytes() const { return sendQueue->getBytes(); }

    // See the top of this file. Set before connecting.
    void setFreshQueuesPerConnection(bool fresh) { freshQueues.store(fresh); }

    // Waits up to `timeout` for every queued block to be written; false when some are
    // still unsent (or no connection is there to take them).
    bool flushSendQueue(std::chrono::milliseconds timeout);

    void setNaggleSettings(const NaggleSettings& settings);
    NaggleSettings getNaggleSettings() const;
    // The manager's setting: a lone block waits 100 microseconds for company.
    void setLargeWriteNaggle();

    WriteStats getWriteStats() const;

    void terminateObject() override;
    bool isTerminated() const { return terminated.load(); }

protected:
    void connectionStarting() override;

private:
    void startWorkers();
    void bufferReadThread();
    void bufferWriteThread();
    // Renames the worker's thread when attached changes; while detached it idles (up to 100 ms,
    // less when attached or stop comes) and returns false.
    bool followAttached(bool& wasAttached, CThreadNamer& namer, const char* threadSuffix, const std::atomic<bool>& running);
    // Cuts complete frames out of the receive buffer; false when a length prefix is over the cap.
    bool extractFrames(std::vector<unsigned char>& buffer, size_t& fill, uint32_t& badLength);

    // The writer's batch: the bytes of the blocks taken from the send queue, and the
    // queue's clear count when they were taken (a clear at a new connection makes them stale).
    struct Staging
    {
        std::vector<unsigned char> bytes;
        uint64_t blocks = 0;
        uint64_t clears = 0;
    };
    // Waits for company as the settings say, then appends queued blocks.
    void fillBatch(Staging& staging, const NaggleSettings& settings);
    void stageBlock(Staging& staging, const CommsBlock& block, uint64_t clears);
    void dropStaging(Staging& staging);
    // The generation of the connection a batch may go to; false when it is stale.
    bool stagingTarget(const Staging& staging, uint64_t& connectionGeneration) const;
    void noteWrite(size_t bytes, uint64_t blocks);

    std::thread readerThread;
    std::thread writerThread;
    std::unique_ptr<QueueSignal<CommsBlockPtr>> receiveQueue;
    std::unique_ptr<QueueSignal<CommsBlockPtr>> sendQueue;

    mutable std::mutex settingsLock; // guards naggle and writeStats
    NaggleSettings naggle;
    WriteStats writeStats;
    uint64_t readerGeneration = 0; // reader thread only
    std::atomic<bool> terminated { false };
    std::atomic<bool> freshQueues { false };
    uint64_t connectionSendClears = 0; // under stateLock: the send queue's clear count at the connection's start
    std::atomic<int64_t> unsentBlocks { 0 }; // queued or staged, not yet written or dropped
    LogRateLimiter badLengthLines;
};
} // namespace aComms
