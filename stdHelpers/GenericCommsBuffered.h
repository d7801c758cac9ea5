// A link with a reader thread that cuts the byte stream into blocks for a receive queue,
// and a writer thread that sends queued blocks, coalescing small ones into one write.
#pragma once

#include "CommsBlock.h"
#include "GenericCommsBase.h"
#include "QueueSignal.h"

#include <algorithm>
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

    static constexpr int sendQueueMax = 25000;
    static constexpr int receiveQueueMax = 25000;
    static constexpr int callbackQueueMax = 5000;
    static constexpr unsigned batchBytes = 4096; // a batch stops growing once it holds this much
    // Largest payload length accepted from the peer. The largest defined message has 4112;
    // a bigger prefix means the stream is corrupt, and it must not make us allocate it.
    static constexpr uint32_t maxPayloadLength = 65536;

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

    void setNaggleSettings(const NaggleSettings& settings);
    NaggleSettings getNaggleSettings() const;
    // The manager's setting: a lone block waits 100 microseconds for company.
    void setLargeWriteNaggle();

    WriteStats getWriteStats() const;

    void terminateObject() override;
    bool isTerminated() const { return terminated.load(); }

private:
    void startWorkers();
    void bufferReadThread();
    void bufferWriteThread();
    // Renames the worker's thread when attached changes; while detached it idles (up to 100 ms,
    // less when attached or stop comes) and returns false.
    bool followAttached(bool& wasAttached, CThreadNamer& namer, const char* threadSuffix, const std::atomic<bool>& running);
    // Cuts complete frames out of the receive buffer; false when a length prefix is over the cap.
    bool extractFrames(std::vector<unsigned char>& buffer, size_t& fill, uint32_t& badLength);
    // Waits for company as the settings say, then appends queued blocks; returns how many.
    uint64_t fillBatch(std::vector<unsigned char>& staging, const NaggleSettings& settings);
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
};
} // namespace aComms
