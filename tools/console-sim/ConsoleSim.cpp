/*
 * Wraps one buffered socket link that connects to the plug-in as a client. Each arriving block
 * reaches onReceive on the link's thread. There it answers heartbeats, stores the block in
 * `blocks` while keeping is on, wakes anyone in waitFor and then calls the observer. The query and
 * wait methods share `blocks` with that thread under `lock`. The destructor ends and releases the
 * link before it stops the io context.
 */
#include "ConsoleSim.h"

#include <chrono>
#include <sstream>
#include <thread>

ConsoleSim::ConsoleSim(bool answer) : answerHeartbeats(answer)
{
    // Created in the body, after every field its callback touches; the callback ignores its first
    // argument and passes each block to onReceive.
    link = std::make_shared<aComms::BoostSocketBuffered>(
        io.getContext(), false, [this](unsigned int, CommsBlockPtr block) { onReceive(std::move(block)); },
        "Console Sim");
}

ConsoleSim::~ConsoleSim()
{
    link->endSocket();
    link->terminateObject(); // joins the dispatch thread, whose callback still uses `link`
    link.reset();
    io.stop();
}

bool ConsoleSim::connect(int port, unsigned timeoutMs, const std::string& address)
{
    link->connect(static_cast<unsigned short>(port), address);
    // The connect request is made in any case; false only says that no attachment happened within
    // timeoutMs.
    return link->waitForAttach(timeoutMs);
}

void ConsoleSim::disconnect()
{
    link->disconnect();
}

bool ConsoleSim::attached() const
{
    return link->getAttached();
}

uint64_t ConsoleSim::connectionGeneration() const
{
    return link->getConnectionGeneration();
}

// Polls every 2 ms; with timeoutMs 0 it returns true only if the link is already down.
bool ConsoleSim::waitForDrop(unsigned timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (link->getAttached())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void ConsoleSim::setObserver(ReceiveObserver observerIn)
{
    std::lock_guard<std::mutex> guard(lock);
    observer = std::move(observerIn);
}

void ConsoleSim::send(const CommsBlockPtr& block)
{
    link->writeBufferedBlock(block);
}

void ConsoleSim::sendPayload(const std::vector<unsigned char>& payload)
{
    send(std::make_shared<CommsBlock>(payload.data(), unsigned(payload.size())));
}

void ConsoleSim::onReceive(CommsBlockPtr block)
{
    // Answered before the lock is taken or the observer runs, so the reply never waits on either.
    if (block->getTag() == ZCP::heartbeatTag && answerHeartbeats.load())
        link->writeBufferedBlock(ZCP::heartbeat {});
    // The observer is copied under the lock and called after the lock is released. So setObserver
    // can swap it meanwhile, and the observer may call received() or countReceived() without
    // deadlocking on the same mutex.
    ReceiveObserver notify;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (keepBlocks.load())
            blocks.push_back(block);
        notify = observer;
    }
    // Waiters are woken even when the block was not kept; their predicate decides.
    arrived.notify_all();
    if (notify)
        notify(*block);
}

std::vector<CommsBlockPtr> ConsoleSim::received() const
{
    std::lock_guard<std::mutex> guard(lock);
    return blocks;
}

void ConsoleSim::clearReceived()
{
    std::lock_guard<std::mutex> guard(lock);
    blocks.clear();
}

int ConsoleSim::countReceived(const BlockPredicate& predicate) const
{
    std::lock_guard<std::mutex> guard(lock);
    int count = 0;
    for (const auto& block : blocks)
        count += predicate(*block) ? 1 : 0;
    return count;
}

int ConsoleSim::countTag(int32_t tag) const
{
    return countReceived([tag](const CommsBlock& block) { return block.getTag() == tag; });
}

// Counts every stored block, including those that arrived before the call. With one match already
// kept and count 2, it returns once one more arrives. Call clearReceived first to count only new
// ones.
bool ConsoleSim::waitFor(const BlockPredicate& predicate, int count, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock);
    return arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        int matches = 0;
        for (const auto& block : blocks)
            matches += predicate(*block) ? 1 : 0;
        return matches >= count;
    });
}

bool ConsoleSim::waitForTag(int32_t tag, int count, unsigned timeoutMs)
{
    return waitFor([tag](const CommsBlock& block) { return block.getTag() == tag; }, count, timeoutMs);
}

std::string ConsoleSim::describe(const CommsBlock& block)
{
    std::ostringstream text;
    switch (block.getTag())
    {
        case ZCP::heartbeatTag:
            text << "heartbeat";
            break;
        case ZCP::setParameterTag:
        {
            const auto record = block.readRecord<ZCP::setParameter>();
            text << "setParameter ch:" << record.channel << " control:" << record.control << " value:" << record.value;
            break;
        }
        case ZCP::setParameterTouchTag:
        {
            const auto record = block.readRecord<ZCP::setParameterTouch>();
            text << "touch ch:" << record.channel << " control:" << record.control << " touch:" << int(record.touch);
            break;
        }
        case ZCP::zemCommandTag:
            // Read as raw 32-bit fields at fixed payload offsets rather than through a record
            // type.
            text << "command code:" << block.readInt32At(12) << " ch:" << block.readInt32At(ZCP::channelFieldOffset)
                 << " data:" << block.readInt32At(16);
            break;
        case ZCP::channelUsageTag:
        {
            const auto record = block.readRecord<ZCP::channelUsageComms>();
            text << "channelUsage in use:";
            // A channel spanning more than one prints its extra count: span 3 at channel 4 gives "
            // 4+2".
            for (int c = 0; c < ZCP::numChannels; ++c)
                if (record.usage.inUse.test(c))
                    text << ' ' << c << (record.usage.span[c] > 1 ? "+" + std::to_string(record.usage.span[c] - 1) : "");
            break;
        }
        default:
            text << "tag " << block.getTag() << " size " << block.getPayloadLen();
            break;
    }
    return text.str();
}
