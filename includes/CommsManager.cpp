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

void dropRecord(const char* reason, int32_t tag, unsigned payloadLength)
{
    korDebug::output(std::string("Dropped record in CommsManager: ") + reason + " Tag:" + std::to_string(uint32_t(tag))
                     + " size:" + std::to_string(payloadLength));
}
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
            channelQueues.push_back(std::make_unique<BlockQueue>("", channelQueueCapacity));
    }

    boost::asio::io_context context;
    std::thread contextThread;
    std::unique_ptr<boost::asio::steady_timer> houseKeeping;
    KORTimer aliveTimer;
    HeartBeatMonitor heartbeat; // under managerLock
    std::function<void(unsigned int, std::shared_ptr<CommsBlock>)> receiveCallback;
    std::shared_ptr<Link> link; // set once by run() before running is set, released by shutdown()
    std::atomic<int> listeningPort { 0 };
    std::vector<std::unique_ptr<BlockQueue>> channelQueues;
    std::mutex runLock; // makes concurrent first calls of run() start one connection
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
            conn.link->setAcceptFilter([](const boost::asio::ip::address& peer) { return zemFuncts::isLocalPeer(peer); });

            conn.houseKeeping->expires_after(settings.houseKeepingPeriod);
            conn.houseKeeping->async_wait([this](const boost::system::error_code& error) { houseKeepingTimer(error); });
            conn.aliveTimer.start();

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
        CThreadNamer namer("CommsManagerContext");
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

void CommsManager::sendBlockToConsole(std::shared_ptr<CommsBlock> block)
{
    auto& link = connection->link;
    if (!link)
        return;
    try
    {
        // A console that stopped reading fills the send queue; waiting for room would
        // freeze the caller (the host's message thread among them) until it reads again.
        // The record is dropped instead: every instance resends its controls on the next attach.
        if (link->getSendQueueCount() >= aComms::GenericCommsBuffered::sendQueueMax)
        {
            if (droppedSends.fetch_add(1) == 0)
                korDebug::output("Comms Manager send queue full: dropping records until the console reads again");
            return;
        }
        droppedSends.store(0);
        link->writeBufferedBlock(block);
    }
    catch (const std::exception&)
    {
        korLogging::debugHook();
    }
    catch (...) // the link throws bare error codes once it has been terminated
    {
        korLogging::debugHook();
    }
}

bool CommsManager::sendChannelUsageConsole()
{
    return sendToConsole(ZCP::channelUsageComms(channelUsage.getChannelUsageCopy()));
}

// ---- Channel queues ----

bool CommsManager::addToChannelQ(int channel, std::shared_ptr<CommsBlock> block)
{
    if (channel == ZCP::noChannel || !ZCP::rangeCheck(channel, 0, numChannelQueues - 1))
        return false;
    if (!channelUsage.channelInUse(channel))
        return false;
    if (channelUsage.isMultiChannelMaster(channel))
        connection->channelQueues[size_t(channel)]->push(block);
    else
        korLogging::debugHook();
    return true;
}

std::shared_ptr<CommsBlock> CommsManager::popChannelQ(int channel)
{
    std::shared_ptr<CommsBlock> block;
    if (!ZCP::isValidChannel(channel))
        return block;
    try
    {
        connection->channelQueues[size_t(channel)]->pop(block, 0);
    }
    catch (const std::exception&) // released while shutting down
    {
        block.reset();
    }
    return block;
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

void CommsManager::houseKeepingTimer(const boost::system::error_code& error)
{
    if (error)
        return; // cancelled: the manager is going
    auto& timer = *connection->houseKeeping;
    // Fixed rate: a late tick does not shift the ones after it.
    timer.expires_at(timer.expiry() + settings.houseKeepingPeriod);
    timer.async_wait([this](const boost::system::error_code& nextError) { houseKeepingTimer(nextError); });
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
        try
        {
            // Never wait for room: the count of missed beats must go on to the disconnect.
            if (link.getSendQueueCount() < aComms::GenericCommsBuffered::sendQueueMax)
                link.writeBufferedBlock(ZCP::makeBlock(ZCP::heartbeat {}));
        }
        catch (...)
        {
            korLogging::debugHook();
        }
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

    if (conn.aliveTimer.elapsedMilliseconds() >= settings.aliveLinePeriod.count())
    {
        korDebug::output("Plugin Comms running");
        conn.aliveTimer.start();
    }
}

void CommsManager::consoleHasAttached()
{
    auto& conn = *connection;
    for (auto& queue : conn.channelQueues)
        queue->clearQ(); // blocks from an earlier connection are stale
    {
        std::lock_guard<std::mutex> lock(addressLock);
        consoleAddress = conn.link->getRemoteIP();
        localAddress = conn.link->getLocalIP();
    }
    attachGeneration.fetch_add(1);
    sendChannelUsageConsole();
}

// ---- Routing (receive dispatch thread) ----
//
// Only the heartbeat reply takes the manager lock. Channel claims and the desk usage
// have their own locks, and a push onto a full channel queue must stall this thread
// alone (back-pressure towards the console), never the house-keeping tick: a stalled
// tick would stop the heartbeat supervision that eventually clears the queue.

void CommsManager::processingIncomming(unsigned int /*id*/, std::shared_ptr<CommsBlock> block)
{
    if (!block)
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
                korDebug::output(std::string("Invalid Tag in CommsManager:") + " Tag:" + std::to_string(uint32_t(tag))
                                 + " size:" + std::to_string(block->getPayloadLen()));
                korLogging::debugHook();
                break;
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
    const int channel = block->readInt32At(ZCP::channelFieldOffset);
    const int owner = channelUsage.getMultiMaster(channel);
    if (ZCP::isValidChannel(owner))
        block->writeInt32At(ZCP::channelFieldOffset, owner);
    addToChannelQ(owner, block);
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
    const int channel = block->readInt32At(ZCP::channelFieldOffset);
    if (channel != allInstances && channel != firstInstance)
    {
        routeToOwner(ZCP::zemCommandTag, block);
        return;
    }

    // Every group master in ascending order (or the first only), from one snapshot of
    // the claims. Each instance gets its own copy with its own channel: an instance may
    // already be reading its block while the next one is being addressed.
    const ZCP::ChannelUsageData usage = channelUsage.getChannelUsageCopy();
    std::vector<int> targets;
    for (int c = 0; c < numChannelQueues; ++c)
    {
        if (usage.inUse.test(c) && usage.owner[c] == c)
        {
            targets.push_back(c);
            if (channel == firstInstance)
                break;
        }
    }
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const bool last = i + 1 == targets.size();
        auto target = last ? block : std::make_shared<CommsBlock>(*block);
        target->writeInt32At(ZCP::channelFieldOffset, targets[i]);
        connection->channelQueues[size_t(targets[i])]->push(target);
    }
}

// ---- Shutdown ----

// Order: stop sending, wake a dispatch thread blocked on a full channel queue, close
// the connection, stop the link's workers (which also wakes a tick waiting on the send
// queue), stop the event loop and join its thread (so no tick or completion handler can
// touch the link any more), then release the link.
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
