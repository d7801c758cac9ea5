/*
 * Runs a framed link on two worker threads that the constructor starts. The reader cuts the bytes
 * from readAvailable into length-prefixed frames tagged with their connection generation and
 * pushes them to the receive queue. The writer pops blocks from the send queue, may gather more
 * into a batch, and writes the batch to the connection current at that moment. unsentBlocks counts
 * blocks accepted for sending and not yet written or discarded; flushSendQueue waits on it.
 */
#include "GenericCommsBuffered.h"

#include "DebugOutput.h"
#include "korLogger.h"

#include <cstring>

namespace aComms
{
namespace
{
// This is room kept beyond the largest frame, so a read still has space while a maximum-size frame
// is incomplete.
constexpr size_t readChunk = 65536;
// A detached worker waits this long before checking again, unless setAttached or setWorkersRunning
// wakes it.
constexpr auto idlePause = std::chrono::milliseconds(100);
// This pause keeps a worker from spinning on repeated read or write exceptions.
constexpr auto errorPause = std::chrono::milliseconds(10);

uint32_t readLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

size_t blockBytes(const CommsBlockPtr& block)
{
    // Queue byte limits count the block's reserved capacity, not its payload length; a null block
    // counts zero.
    return block ? block->getStorageBytes() : 0;
}
} // namespace

GenericCommsBuffered::GenericCommsBuffered() : GenericCommsBuffered("BaseB", nullptr) {}

GenericCommsBuffered::GenericCommsBuffered(ReceiveCallback callback)
    : GenericCommsBuffered("BaseB_CB", std::move(callback))
{
}

GenericCommsBuffered::GenericCommsBuffered(std::string linkName, ReceiveCallback callback)
{
    // An empty callback selects a polling receive queue read by popReceivedBlock; a set callback
    // selects a queue that hands blocks to it.
    useCallback = bool(callback);
    GenericComms::setName(linkName);
    if (useCallback)
        receiveQueue = std::make_unique<QueueCallback<CommsBlockPtr>>(std::move(callback), ~0u, linkName + " RQ", callbackQueueMax);
    else
        receiveQueue = std::make_unique<QueueSignal<CommsBlockPtr>>(linkName + " RQ", receiveQueueMax);
    receiveQueue->setByteLimit(receiveQueueBytesMax, blockBytes);
    sendQueue = std::make_unique<QueueSignal<CommsBlockPtr>>(linkName + " WQ", sendQueueMax);
    sendQueue->setByteLimit(sendQueueBytesMax, blockBytes);
    // Only the send queue gets the reserve; tryWriteBufferedBlock passes true to tryPush only for
    // Priority::control.
    sendQueue->setReserve(controlReservePlaces, controlReserveBytes);
    startWorkers();
}

GenericCommsBuffered::~GenericCommsBuffered()
{
    // Derived links terminate first (their workers call into them); this is the safety net.
    if (!terminated.load())
        terminateObject();
    sendQueue.reset();
    receiveQueue.reset(); // a callback queue joins its dispatch thread here
}

void GenericCommsBuffered::startWorkers()
{
    // Set before the threads exist so that a terminate straight after construction is not undone.
    setWorkersRunning(true);
    readerThread = std::thread([this] { bufferReadThread(); });
    writerThread = std::thread([this] { bufferWriteThread(); });
}

void GenericCommsBuffered::setName(std::string nameIn)
{
    GenericComms::setName(nameIn);
    sendQueue->setName(nameIn + " WQ");
    receiveQueue->setName(nameIn + " RQ");
}

void GenericCommsBuffered::writeBufferedBlock(const CommsBlockPtr& block)
{
    // This throws once setWorkersRunning(false) has run, so nothing is queued after
    // terminateObject.
    if (!writerRunning.load())
        throwError(GenericCommsBaseError::WriteBufferedWhenOff);
    if (!block)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return;
    }
    // Counted before the push, because the writer may write the block at once; the count is taken
    // back if push throws.
    ++unsentBlocks;
    try
    {
        sendQueue->push(block);
    }
    catch (...)
    {
        --unsentBlocks;
        throw;
    }
}

bool GenericCommsBuffered::tryWriteBufferedBlock(const CommsBlockPtr& block, Priority priority)
{
    if (!writerRunning.load())
        throwError(GenericCommsBaseError::WriteBufferedWhenOff);
    if (!block)
    {
        KOR_DEBUG_ASSERT_FALSE();
        return false;
    }
    // Counted first: the writer may take and write it before tryPush returns.
    ++unsentBlocks;
    if (sendQueue->tryPush(block, priority == Priority::control))
        return true;
    --unsentBlocks;
    return false;
}

bool GenericCommsBuffered::flushSendQueue(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every millisecond. It returns false at once when detached, because the writer holds
    // blocks while detached.
    while (unsentBlocks.load() > 0)
    {
        if (!attached.load() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void GenericCommsBuffered::connectionStarting()
{
    // Without freshQueues, both queued and staged blocks carry over to the next connection.
    if (!freshQueues.load())
        return;
    // clearQ returns how many blocks it removed, which stop counting as unsent; the saved clear
    // count lets stagingTarget refuse a batch taken before this clear.
    unsentBlocks -= int64_t(sendQueue->clearQ());
    connectionSendClears = sendQueue->getClears();
    receiveQueue->clearQ();
}

bool GenericCommsBuffered::popReceivedBlock(CommsBlockPtr& out, unsigned long timeoutMs)
{
    if (useCallback)
    {
        KOR_DEBUG_ASSERT_FALSE(); // the dispatch thread owns a callback link's receive queue
        return false;
    }
    return receiveQueue->pop(out, timeoutMs);
}

void GenericCommsBuffered::setNaggleSettings(const NaggleSettings& settings)
{
    std::lock_guard<std::mutex> lock(settingsLock);
    naggle = settings;
}

GenericCommsBuffered::NaggleSettings GenericCommsBuffered::getNaggleSettings() const
{
    std::lock_guard<std::mutex> lock(settingsLock);
    return naggle;
}

void GenericCommsBuffered::setLargeWriteNaggle()
{
    std::lock_guard<std::mutex> lock(settingsLock);
    naggle.firstWaitUs = 100;
}

GenericCommsBuffered::WriteStats GenericCommsBuffered::getWriteStats() const
{
    std::lock_guard<std::mutex> lock(settingsLock);
    return writeStats;
}

void GenericCommsBuffered::noteWrite(size_t bytes, uint64_t blocks)
{
    std::lock_guard<std::mutex> lock(settingsLock);
    ++writeStats.writes;
    writeStats.blocks += blocks;
    if (bytes > writeStats.largestWrite)
        writeStats.largestWrite = bytes;
}

void GenericCommsBuffered::terminateObject()
{
    try
    {
        // Order matters: the flags end the loops, the release wakes any blocked pop so the joins
        // can return, and the dispatch thread ends only after the reader can push no more.
        setWorkersRunning(false);
        // Releasing the queues ends the waits of the workers and the dispatch thread (DataClosingDown).
        receiveQueue->setReleaseLocks();
        sendQueue->setReleaseLocks();
        if (readerThread.joinable())
            readerThread.join();
        if (writerThread.joinable())
            writerThread.join();
        // Only a callback link holds this queue type, so a polling link skips endComms.
        if (auto* callbackQueue = dynamic_cast<QueueCallback<CommsBlockPtr>*>(receiveQueue.get()))
            callbackQueue->endComms();
        // Set only when every step succeeded; after an exception, the destructor calls
        // terminateObject again.
        terminated.store(true);
    }
    catch (const std::exception& e)
    {
        KOR_REPORT_ERROR(getName() + "  Exception in GenericCommsBuffered shutdown " + e.what());
    }
}

bool GenericCommsBuffered::followAttached(bool& wasAttached, CThreadNamer& namer, const char* threadSuffix,
                                          const std::atomic<bool>& running)
{
    // Renames the thread on each change. While detached it waits up to idlePause and returns
    // false, so the caller's loop rechecks its running flag.
    const bool isAttached = attached.load();
    if (isAttached != wasAttached)
    {
        wasAttached = isAttached;
        namer.setThreadName((getName() + threadSuffix + (isAttached ? "Att" : "")).c_str());
    }
    if (!isAttached)
        waitForWorkers(idlePause, [this, &running] { return attached.load() || !running.load(); });
    return isAttached;
}

bool GenericCommsBuffered::extractFrames(std::vector<unsigned char>& buffer, size_t& fill, uint32_t& badLength)
{
    size_t offset = 0;
    // Example: fill 10 holds a frame of length 2 (6 bytes), then a prefix of length 5. The first
    // frame is pushed and offset becomes 6. The 4 bytes left are fewer than 4+5, so they move to
    // the front and fill becomes 4.
    while (fill - offset >= CommsBlock::prefixBytes)
    {
        const uint32_t length = readLE32(buffer.data() + offset);
        // Checked before waiting for the rest, because the buffer only fits frames up to
        // maxPayloadLength, so a larger frame could never complete.
        if (length > maxPayloadLength)
        {
            badLength = length;
            return false;
        }
        if (fill - offset - CommsBlock::prefixBytes < length)
            break;
        auto block = std::make_shared<CommsBlock>(buffer.data() + offset + CommsBlock::prefixBytes, length);
        block->setConnectionGeneration(readerGeneration);
        receiveQueue->push(block);
        offset += CommsBlock::prefixBytes + length;
    }
    if (offset > 0)
    {
        std::memmove(buffer.data(), buffer.data() + offset, fill - offset);
        fill -= offset;
    }
    return true;
}

void GenericCommsBuffered::bufferReadThread()
{
    CThreadNamer namer(getName(), ":bufferReadThread");
    // Room for the largest accepted frame still incomplete plus one more read.
    std::vector<unsigned char> buffer(maxPayloadLength + CommsBlock::prefixBytes + readChunk);
    size_t fill = 0;
    bool wasAttached = false;
    while (readerRunning.load())
    {
        try
        {
            if (!followAttached(wasAttached, namer, ":bufferReadThread", readerRunning))
                continue;

            uint64_t connectionGeneration = 0;
            // New bytes land after those already held, together with the generation they came
            // from.
            const int count = readAvailable(buffer.data() + fill, int(buffer.size() - fill), connectionGeneration);
            if (connectionGeneration != readerGeneration)
            {
                // First bytes of a new connection: a partial frame of the last one is dropped.
                std::memmove(buffer.data(), buffer.data() + fill, size_t(count));
                fill = 0;
                readerGeneration = connectionGeneration;
                receiveQueue->setID(unsigned(port.load()));
            }
            fill += size_t(count);

            uint32_t badLength = 0;
            if (!extractFrames(buffer, fill, badLength))
            {
                // The frame boundary is lost; the stream cannot be resynchronised.
                std::string line = getName() + " frame length " + std::to_string(badLength) + " over the limit of "
                                   + std::to_string(maxPayloadLength) + ", connection dropped";
                if (badLengthLines.admit(line))
                    KOR_REPORT_ERROR(line);
                fill = 0;
                // Drops only the connection these bytes came from, leaving any newer one alone.
                dropConnection(connectionGeneration);
            }
        }
        catch (const std::exception&)
        {
            // Read failures have already dropped the connection; a released queue means shutdown.
            fill = 0;
            waitForWorkers(errorPause, [this] { return !readerRunning.load(); });
        }
    }
}

void GenericCommsBuffered::stageBlock(Staging& staging, const CommsBlock& block, uint64_t clears)
{
    if (staging.blocks > 0 && clears != staging.clears)
        dropStaging(staging); // the queue was cleared between two takes: what came before is stale
    // The whole frame is appended, length prefix included, so a batch is frames back to back.
    staging.bytes.insert(staging.bytes.end(), block.getRawData(), block.getRawData() + block.getRawLen());
    ++staging.blocks;
    staging.clears = clears;
}

void GenericCommsBuffered::dropStaging(Staging& staging)
{
    unsentBlocks -= int64_t(staging.blocks);
    staging.bytes.clear();
    staging.blocks = 0;
}

void GenericCommsBuffered::fillBatch(Staging& staging, const NaggleSettings& settings)
{
    // Example: with firstWaitUs 100, maxWaitUs 500 and countThreshold 4, an empty queue sleeps 100
    // microseconds first. Then 1 to 3 queued blocks sleep 400 more, and 0 or 4 and more skip that
    // sleep.
    if (settings.firstWaitUs != 0 && sendQueue->empty())
        std::this_thread::sleep_for(std::chrono::microseconds(settings.firstWaitUs));
    const int queued = sendQueue->getCount();
    if (queued >= 1 && queued < settings.countThreshold && settings.maxWaitUs > settings.firstWaitUs)
        std::this_thread::sleep_for(std::chrono::microseconds(settings.maxWaitUs - settings.firstWaitUs));

    // Pops with no wait, so the batch takes only blocks already queued.
    CommsBlockPtr next;
    uint64_t clears = 0;
    // A batch may pass batchBytes by its last block.
    while (staging.bytes.size() < batchBytes && sendQueue->pop(next, 0, clears))
        stageBlock(staging, *next, clears);
}

bool GenericCommsBuffered::stagingTarget(const Staging& staging, uint64_t& connectionGeneration) const
{
    // connectionStarting runs under stateLock too, so the generation and connectionSendClears read
    // here belong to the same connection.
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    connectionGeneration = generation.load();
    return !freshQueues.load() || staging.clears == connectionSendClears;
}

void GenericCommsBuffered::bufferWriteThread()
{
    CThreadNamer namer(getName(), ":bufferWriteThread");
    Staging staging;
    // Room for a full batch plus one maximum frame, because the last block may pass batchBytes.
    staging.bytes.reserve(batchBytes + CommsBlock::prefixBytes + maxPayloadLength);
    bool wasAttached = false;
    while (writerRunning.load())
    {
        try
        {
            if (!followAttached(wasAttached, namer, ":bufferWriteThread", writerRunning))
                continue;

            // New blocks are taken only when nothing is staged, so a batch kept across a detach
            // goes out first.
            if (staging.blocks == 0)
            {
                CommsBlockPtr block;
                uint64_t clears = 0;
                // A bounded wait, so a detach is followed even when nothing is sent.
                if (!sendQueue->pop(block, 100, clears))
                    continue;
                stageBlock(staging, *block, clears);
                // The settings are copied once per batch, so a change takes effect from the next
                // batch.
                const NaggleSettings settings = getNaggleSettings();
                if (settings.enabled)
                    fillBatch(staging, settings);
            }
            // Taken while the link was dropping: kept for the next connection unless that one starts fresh.
            if (!attached.load())
                continue;

            uint64_t target = 0;
            if (stagingTarget(staging, target)
                && writeToConnection(target, staging.bytes.data(), int(staging.bytes.size())))
                noteWrite(staging.bytes.size(), staging.blocks);
            dropStaging(staging); // written, or stale
        }
        catch (const std::exception&)
        {
            // The batch being written is lost; a failed write has already dropped the connection.
            dropStaging(staging);
            waitForWorkers(errorPause, [this] { return !writerRunning.load(); });
        }
    }
}
} // namespace aComms
