/*
 * Holds the link's shared state. Name and address are read and written under stateLock, while the
 * attached and worker flags change under wakeLock and are then announced on wakeCondition, so
 * threads in waitForWorkers see the change at once.
 */
#include "GenericCommsBase.h"

#include "DebugOutput.h"

namespace aComms
{
void GenericComms::init()
{
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    name = "SocketComms";
    attached.store(false);
    port.store(-1);
}

void GenericComms::setName(std::string nameIn)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    name = std::move(nameIn);
}

std::string GenericComms::getName() const
{
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    return name;
}

std::string GenericComms::getRemoteIP() const
{
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    return address;
}

bool GenericComms::waitForAttach(unsigned timeoutMs)
{
    waitForWorkers(std::chrono::milliseconds(timeoutMs), [this] { return attached.load(); });
    return attached.load();
}

void GenericComms::throwError(GenericCommsBaseError::ErrorCode code) const
{
    KOR_DEBUG_ASSERT_FALSE();
    throw GenericCommsBaseError(code);
}

void GenericComms::setAttached(bool value)
{
    bool was = false;
    {
        std::lock_guard<std::mutex> lock(wakeLock);
        // Changed under wakeLock, so a waiter between its predicate check and its wait cannot miss
        // the notify.
        was = attached.exchange(value);
    }
    wakeCondition.notify_all();
    // The listener runs after the lock is released, and only on a real change: calling
    // setAttached(true) twice calls it once.
    if (was != value && attachedListener)
        attachedListener();
}

void GenericComms::setWorkersRunning(bool value)
{
    {
        std::lock_guard<std::mutex> lock(wakeLock);
        readerRunning.store(value);
        writerRunning.store(value);
    }
    wakeCondition.notify_all();
}
} // namespace aComms
