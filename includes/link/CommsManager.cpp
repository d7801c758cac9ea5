#include "CommsManager.h"

#include "BoostSocket.h"
#include "DebugOutput.h"
#include "GenericCommsBuffered.h"
#include "KORTimer.h"
#include "PeerFilter.h"
#include "QueueSignal.h"
#include "ThreadNamer.h"
#include "ZemlarkPluginCommsHelper.h"
#include "korLogger.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using BlockQueue = QueueSignal<std::shared_ptr<CommsBlock>>;
using Link = aComms::BoostSocket<aComms::GenericCommsBuffered>;

// Payload bytes (the frame without its length prefix) of the fixed-size records.
constexpr unsigned parameterPayload = sizeof(ZCP::setParameter) - CommsBlock::prefixBytes;
constexpr unsigned commandHeadPayload = ZCP::zemCommand::headSize - CommsBlock::prefixBytes;
constexpr unsigned deskUsagePayload = sizeof(ZCP::deskUsageComms) - CommsBlock::prefixBytes;

// General commands addressed to every instance, or to the first one only.
constexpr int allInstances = -1;
constexpr int firstInstance = -2;

// One line naming the port and why: the manager stays detached for the life of the process.
void reportListenFailure(int port, aComms::GenericCommsBaseError::ErrorCode error)
{
    const std::string reason = error == aComms::GenericCommsBaseError::LinkAlreadyUsed
                                   ? "the port is already in use by another process"
                                   : aComms::GenericCommsBaseError::messageFor(error);
    korDebug::output("Comms Manager cannot listen for the console on port " + std::to_string(port) + ": " + reason
                     + "; staying detached");
}

// The transport's frame cap is the largest record plus a named margin; the routing
// trims every queued block back to its record.
static_assert(aComms::GenericCommsBuffered::largestRecordPayload == ZCP::largestRecordSize - CommsBlock::prefixBytes,
              "the link's frame cap must follow the largest record");
static_assert(aComms::GenericCommsBuffered::maxPayloadLength
                  == aComms::GenericCommsBuffered::largestRecordPayload + aComms::GenericCommsBuffered::newerRecordMargin,
              "the frame cap is the largest record plus the margin");
static_assert(CommsManager::channelQueueBytes >= 64 * ZCP::largestRecordSize, "a channel queue holds many records");

size_t blockBytes(const std::shared_ptr<CommsBlock>& block)
{
    return block ? queuedBlockBytes(block->getStorageBytes()) : 0;
}

// The block itself when it holds exactly its record, otherwise a copy cut to it: a
// frame with trailing bytes must not keep its whole buffer alive in a queue.
std::shared_ptr<CommsBlock> fittedToRecord(const std::shared_ptr<CommsBlock>& block, unsigned recordPayload)
{
    if (block->getPayloadLen() <= recordPayload && block->getStorageBytes() <= recordPayload + CommsBlock::prefixBytes)
        return block;
    return block->trimmedCopy(recordPayload);
}

constexpr const char* refusedPeerHint =
    "; to serve a console there, add its network to the preference allowedConsoleNetworks (e.g. 203.0.113.0/24)";
} // namespace

// Everything that touches Boost.Asio or the transport, kept out of the header the
// plug-in's sources include. Members are destroyed in reverse order: the link and
// the timer before the io_context they were built on.
struct CommsManager::Connection
{
    explicit Connection(const Settings& settings) : heartbeat(settings.heartbeatInterval.count())
    {
        channelQueues.reserve(numChannelQueues);
        for (int channel = 0; channel < numChannelQueues; ++channel)
        {
            channelQueues.push_back(std::make_unique<BlockQueue>("", channelQueueCapacity));
            channelQueues.back()->setByteLimit(channelQueueBytes, blockBytes);
        }
    }

    boost::asio::io_context context;
    std::thread contextThread;
    std::unique_ptr<boost::asio::steady_timer> houseKeeping;
    uint64_t houseKeepingChain = 0; // context thread: the waits of earlier chains are stale
    HeartBeatMonitor heartbeat; // under managerLock
    std::function<void(unsigned int, std::shared_ptr<CommsBlock>)> receiveCallback;
    std::shared_ptr<Link> link; // set once by run() before running is set, released by shutdown()
    std::atomic<int> listeningPort { 0 };
    std::vector<std::unique_ptr<BlockQueue>> channelQueues;
    std::mutex runLock; // makes concurrent first calls of run() start one connection
    zemFuncts::PeerFilter peerFilter; // outlives the link, whose accept filter consults it
};

CommsManager::CommsManager() : CommsManager(Settings {}) {}

CommsManager::CommsManager(const Settings& settingsIn)
    : settings(settingsIn), connection(std::make_unique<Connection>(settingsIn))
{
    korDebug::output("Plugin Comms running");
}

CommsManager::~CommsManager()
{
    shutdown();
}

// ---- Starting ----

void CommsManager::run()
{
    if (running.load())
        return;
    std::lock_guard<std::mutex> runGuard(connection->runLock);
    if (running.load())
        return;

    auto& conn = *connection;
    {
        std::lock_guard<std::mutex> lock(managerLock);
        try
        {
            conn.houseKeeping = std::make_unique<boost::asio::steady_timer>(conn.context);
            conn.receiveCallback = [this](unsigned int id, std::shared_ptr<CommsBlock> block) {
                processingIncomming(id, std::move(block));
            };
            conn.link = std::make_shared<Link>(conn.context, true, conn.receiveCallback, linkName);
            conn.link->setWaitForConnects(true);
            conn.link->setLargeWriteNaggle();
            // Every instance resends its whole state on attach: nothing queued for an earlier connection is kept.
            conn.link->setFreshQueuesPerConnection(true);
            conn.link->setSendBufferBytes(settings.socketSendBufferBytes);
            conn.link->setAcceptFilter(
                [filter = &conn.peerFilter](const boost::asio::ip::address& peer) { return filter->allows(peer); },
                refusedPeerHint);

            // An attach or a drop is seen by the next tick at once, however long the idle tick.
            conn.link->setAttachedListener([this] {
                boost::asio::post(connection->context, [this] { armHouseKeeping(std::chrono::steady_clock::now()); });
            });
            armHouseKeeping(std::chrono::steady_clock::now() + settings.houseKeepingPeriod);

            conn.link->connect(static_cast<unsigned short>(settings.port), "");
            conn.listeningPort.store(conn.link->getListeningPort());
            if (conn.listeningPort.load() == 0)
                reportListenFailure(settings.port, conn.link->getLastError());
        }
        catch (const std::exception& e)
        {
            korDebug::output(std::string("Comms Manager could not start: ") + e.what());
        }
    }

    conn.contextThread = std::thread([this] {
        CThreadNamer namer(contextThreadName);
        auto& context = connection->context;
        auto guard = boost::asio::make_work_guard(context);
        // A handler that throws must not end the loop (or the process).
        while (!context.stopped())
        {
            try
            {
                context.run();
            }
            catch (const std::exception& e)
            {
                korDebug::output(std::string("CommsManagerContext exception ") + e.what());
            }
        }
    });
    running.store(true);
}

int CommsManager::getListeningPort() const
{
    return connection->listeningPort.load();
}

// ---- Sending ----

bool CommsManager::queueForConsole(std::shared_ptr<CommsBlock> block, SendPriority priority)
{
    auto& link = connection->link;
    if (!link)
        return false;
    bool queued = false;
    try
    {
        // A console that stopped reading fills the send queue; waiting for room would
        // freeze the caller (the host's message thread among them) until it reads again.
        queued = link->tryWriteBufferedBlock(block, priority == SendPriority::control
                                                        ? aComms::GenericCommsBuffered::Priority::control
                                                        : aComms::GenericCommsBuffered::Priority::ordinary);
    }
    catch (...) // the link throws once it has been terminated
    {
        korLogging::debugHook();
        return false;
    }
    if (queued)
    {
        // Control records use the reserve and get through a burst; only ordinary ones end it.
        if (priority == SendPriority::ordinary)
            sendsDropping.store(false);
        return true;
    }
    droppedSends.fetch_add(1);
    std::string line = "Comms Manager send queue full: dropping records until the console reads again";
    if (!sendsDropping.exchange(true) && sendDropLines.admit(line))
        korDebug::output(line);
    return false;
}

bool CommsManager::sendChannelUsageConsole()
{
    return sendToConsole(ZCP::channelUsageComms(channelUsage.getChannelUsageCopy()), SendPriority::control);
}

size_t CommsManager::setAllowedConsoleNetworks(const std::string& cidrList)
{
    return connection->peerFilter.setAllowedNetworks(cidrList);
}

std::vector<std::string> CommsManager::getAllowedConsoleNetworks() const
{
    return connection->peerFilter.getAllowedNetworks();
}

// ---- Channel queues ----

bool CommsManager::addToChannelQ(int channel, std::shared_ptr<CommsBlock> block)
{
    return queueForChannel(channel, block, QueueWait::never);
}

bool CommsManager::queueForChannel(int channel, const std::shared_ptr<CommsBlock>& block, QueueWait wait)
{
    if (channel == ZCP::noChannel || !ZCP::rangeCheck(channel, 0, numChannelQueues - 1))
        return false;
    if (!channelUsage.channelInUse(channel))
        return false;
    if (!channelUsage.isMultiChannelMaster(channel))
    {
        korLogging::debugHook();
        return true;
    }
    auto& queue = *connection->channelQueues[size_t(channel)];
    if (wait == QueueWait::forRoom)
    {
        queue.push(block);
        clock.inputArrived(channel);
        return true;
    }
    if (queue.tryPush(block))
    {
        clock.inputArrived(channel);
        return true;
    }
    std::string line = "Comms Manager: channel " + std::to_string(channel) + " queue full, local command dropped";
    if (localDropLines.admit(line))
        korDebug::output(line);
    return false;
}

bool CommsManager::isStale(const CommsBlock& block) const
{
    const uint64_t generation = block.getConnectionGeneration();
    if (generation == 0)
        return false; // made locally
    const auto& link = connection->link;
    return generation != (link ? link->getConnectionGeneration() : 0);
}

std::shared_ptr<CommsBlock> CommsManager::popChannelQ(int channel)
{
    std::shared_ptr<CommsBlock> block;
    if (!ZCP::isValidChannel(channel))
        return block;
    try
    {
        // A block routed while the connection changed is passed over here.
        while (connection->channelQueues[size_t(channel)]->pop(block, 0))
            if (!block || !isStale(*block))
                return block;
        block.reset();
    }
    catch (const std::exception&) // released while shutting down
    {
        block.reset();
    }
    return block;
}

void CommsManager::clearChannelQ(int channel)
{
    if (ZCP::isValidChannel(channel))
        connection->channelQueues[size_t(channel)]->clearQ();
}

int CommsManager::getChannelQCount(int channel) const
{
    if (!ZCP::isValidChannel(channel))
        return 0;
    return connection->channelQueues[size_t(channel)]->getCount();
}

// ---- Addresses ----

std::string CommsManager::getRemoteIP() const
{
    std::lock_guard<std::mutex> lock(addressLock);
    return consoleAddress;
}

std::string CommsManager::getLocalIP() const
{
    std::lock_guard<std::mutex> lock(addressLock);
    return localAddress;
}

// ---- House-keeping tick (context thread) ----

void CommsManager::armHouseKeeping(std::chrono::steady_clock::time_point when)
{
    auto& conn = *connection;
    const uint64_t chain = ++conn.houseKeepingChain;
    conn.houseKeeping->expires_at(when);
    conn.houseKeeping->async_wait([this, chain](const boost::system::error_code& error) { houseKeepingTimer(error, chain); });
}

void CommsManager::houseKeepingTimer(const boost::system::error_code& error, uint64_t chain)
{
    auto& conn = *connection;
    if (error || chain != conn.houseKeepingChain)
        return; // cancelled (the manager is going) or replaced by a nearer tick
    auto& timer = *conn.houseKeeping;
    // Fixed rate while attached: a late tick does not shift the ones after it.
    const bool linkAttached = conn.link && conn.link->getAttached();
    armHouseKeeping(timer.expiry() + (linkAttached ? settings.houseKeepingPeriod : settings.idleHouseKeepingPeriod));
    try
    {
        houseKeepingTick();
    }
    catch (const std::exception& e)
    {
        korDebug::output(std::string("houseKeepingTimer exception ") + e.what());
        korLogging::debugHook();
    }
}

void CommsManager::houseKeepingTick()
{
    std::lock_guard<std::mutex> lock(managerLock);
    auto& conn = *connection;
    if (!conn.link)
        return;
    auto& link = *conn.link;

    // The generation tells a new connection from the old one even when the console
    // closed and reconnected between two ticks and the attached flag never read false.
    const uint64_t generation = link.getConnectionGeneration();
    const bool linkAttached = link.getAttached();
    const bool newConnection = linkAttached && generation != linkGenerationSeen;
    if (linkAttached != attached.load() || newConnection)
    {
        if (newConnection && attached.load())
            conn.heartbeat.poll(false); // the old connection ended unseen: restart the beat count
        if (linkAttached)
        {
            // Before the flag: whoever sees the console attached also sees its addresses.
            std::lock_guard<std::mutex> lock(addressLock);
            consoleAddress = link.getRemoteIP();
            localAddress = link.getLocalIP();
        }
        attached.store(linkAttached);
        korDebug::output(std::string("Plugin Attach changed - Attached:") + (linkAttached ? "1" : "0"));
        if (linkAttached)
        {
            linkGenerationSeen = generation;
            consoleHasAttached();
        }
    }

    if (conn.heartbeat.poll(linkAttached))
    {
        // Never waits for room: the count of missed beats must go on to the disconnect.
        queueForConsole(ZCP::makeBlock(ZCP::heartbeat {}), SendPriority::control);
        const int missed = conn.heartbeat.getMissedBeats();
        missedBeats.store(missed);
        if (missed > 0)
        {
            korDebug::output("Heartbeat has failed Console " + std::to_string(missed));
            if (missed > settings.maxMissedBeats)
                link.disconnect(); // the link closes and listens again
        }
    }
    else if (!linkAttached)
    {
        missedBeats.store(0);
    }
}

void CommsManager::consoleHasAttached()
{
    auto& conn = *connection;
    // Blocks from an earlier connection are stale; ones the new console already sent are kept.
    for (auto& queue : conn.channelQueues)
        queue->removeIf([this](const std::shared_ptr<CommsBlock>& block) { return block && isStale(*block); });
    attachGeneration.fetch_add(1);
    sendChannelUsageConsole();
}

// ---- Routing (receive dispatch thread) ----
//
// Only the heartbeat reply takes the manager lock. Channel claims and the desk usage
// have their own locks, and a push onto a full channel queue must stall this thread
// alone (back-pressure towards the console), never the house-keeping tick: a stalled
// tick would stop the heartbeat supervision that eventually clears the queue.

void CommsManager::dropRecord(const char* reason, int32_t tag, unsigned payloadLength)
{
    std::string line = std::string("Dropped record in CommsManager: ") + reason + " Tag:" + std::to_string(uint32_t(tag))
                       + " size:" + std::to_string(payloadLength);
    if (badRecordLines.admit(line))
        korDebug::output(line);
}

void CommsManager::processingIncomming(unsigned int /*id*/, std::shared_ptr<CommsBlock> block)
{
    if (!block || isStale(*block))
        return;
    try
    {
        const int32_t tag = block->getTag(); // -1 for a payload too short to hold one
        switch (tag)
        {
            case ZCP::heartbeatTag:
            {
                std::lock_guard<std::mutex> lock(managerLock);
                connection->heartbeat.setResponded();
                break;
            }
            case ZCP::setParameterTag:
            case ZCP::setParameterTouchTag:
                routeToOwner(tag, block);
                break;
            case ZCP::zemCommandTag:
                routeGeneralCommand(block);
                break;
            case ZCP::deskUsageTag:
                if (block->getPayloadLen() < deskUsagePayload)
                {
                    dropRecord("short desk usage", tag, block->getPayloadLen());
                    break;
                }
                {
                    const auto record = block->readRecord<ZCP::deskUsageComms>();
                    zemFuncts::DataLocker dataLocker(dataLock);
                    deskUsage = record.desk;
                }
                break;
            default:
            {
                std::string line = std::string("Invalid Tag in CommsManager:") + " Tag:" + std::to_string(uint32_t(tag))
                                   + " size:" + std::to_string(block->getPayloadLen());
                if (badRecordLines.admit(line))
                    korDebug::output(line);
                korLogging::debugHook();
                break;
            }
        }
    }
    catch (const std::exception& e)
    {
        korDebug::output(std::string("processingIncomming exception") + e.what());
        korLogging::debugHook();
    }
}

// Parameter and touch records, and general commands for one channel: the block goes
// to the instance that owns the channel, with the channel field rewritten to it.
void CommsManager::routeToOwner(int32_t tag, const std::shared_ptr<CommsBlock>& block)
{
    const unsigned payload = block->getPayloadLen();
    if (payload < (tag == ZCP::zemCommandTag ? commandHeadPayload : parameterPayload))
    {
        dropRecord("short record", tag, payload);
        return;
    }
    if (tag != ZCP::zemCommandTag)
    {
        const auto record = block->readRecord<ZCP::setParameter>(); // touch shares the layout up to the value
        if (!ZCP::validParam(record.control))
        {
            dropRecord("control out of range", tag, payload);
            return;
        }
        if (tag == ZCP::setParameterTag && !std::isfinite(record.value))
        {
            dropRecord("value not finite", tag, payload);
            return;
        }
    }
    const auto record = tag == ZCP::zemCommandTag ? block : fittedToRecord(block, parameterPayload);
    const int channel = record->readInt32At(ZCP::channelFieldOffset);
    const int owner = channelUsage.getMultiMaster(channel);
    if (ZCP::isValidChannel(owner))
        record->writeInt32At(ZCP::channelFieldOffset, owner);
    queueForChannel(owner, record, QueueWait::forRoom);
}

void CommsManager::routeGeneralCommand(const std::shared_ptr<CommsBlock>& block)
{
    const unsigned payload = block->getPayloadLen();
    if (payload < commandHeadPayload)
    {
        dropRecord("short record", ZCP::zemCommandTag, payload);
        return;
    }
    const auto dataSize = uint32_t(block->readInt32At(offsetof(ZCP::zemCommand, dataSize)));
    if (dataSize > ZCP::zemCommand::maxDataSize || dataSize > payload - commandHeadPayload)
    {
        dropRecord("command data size beyond the frame", ZCP::zemCommandTag, payload);
        return;
    }
    const auto record = fittedToRecord(block, commandHeadPayload + dataSize);
    const int channel = record->readInt32At(ZCP::channelFieldOffset);
    if (channel != allInstances && channel != firstInstance)
    {
        routeToOwner(ZCP::zemCommandTag, record);
        return;
    }

    // Every group master in ascending order (or the first only), from one snapshot of
    // the claims. Each instance gets its own copy with its own channel: an instance may
    // already be reading its block while the next one is being addressed. A console
    // message is for the user, not for each instance: one box per process.
    const bool onlyOne = channel == firstInstance || ZCP::commandCode(*record) == ZCP::consoleMessage;
    const ZCP::ChannelUsageData usage = channelUsage.getChannelUsageCopy();
    std::vector<int> targets;
    for (int c = 0; c < numChannelQueues; ++c)
    {
        if (usage.inUse.test(c) && usage.owner[c] == c)
        {
            targets.push_back(c);
            if (onlyOne)
                break;
        }
    }
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const bool last = i + 1 == targets.size();
        auto target = last ? record : std::make_shared<CommsBlock>(*record);
        target->writeInt32At(ZCP::channelFieldOffset, targets[i]);
        connection->channelQueues[size_t(targets[i])]->push(target);
        clock.inputArrived(targets[i]);
    }
}

// ---- Shutdown ----

// Order: stop sending, wake a dispatch thread blocked on a full channel queue, give the
// records already queued (the last instance's release among them) a short time to
// reach the console, close the connection, stop the link's workers, stop the event
// loop and join its thread (so no tick or completion handler can touch the link any
// more), then release the link.
void CommsManager::shutdown()
{
    if (!running.exchange(false))
        return;
    auto& conn = *connection;
    for (auto& queue : conn.channelQueues)
        queue->setReleaseLocks();

    if (conn.link)
    {
        try
        {
            conn.link->flushSendQueue(closingFlushTime);
            conn.link->endSocket();
            conn.link->terminateObject();
        }
        catch (const std::exception& e)
        {
            korLogging::korAssert::getInstance().logAssert(
                true, std::string(" CommsManagerConsole Exception destructor ") + e.what(), __LINE__, __FILE__);
        }
    }

    conn.context.stop();
    if (conn.contextThread.joinable())
        conn.contextThread.join();
    if (conn.houseKeeping)
        conn.houseKeeping->cancel();

    conn.link.reset();
    conn.houseKeeping.reset();
}
