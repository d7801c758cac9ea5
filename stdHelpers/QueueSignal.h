// Bounded FIFOs that hand message blocks between the comms threads, bounded by
// count and optionally by bytes. push() waits for room (for threads that may stall,
// such as a link's reader); tryPush() never waits (for every thread the host owns).
// QueueCallback adds one dispatch thread that delivers every item to a function, in order.
#pragma once

#include "GenericCommsBaseError.h"
#include "ThreadNamer.h"
#include "korLogger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

template <typename T>
class QueueSignal
{
public:
    using ByteCounter = std::function<size_t(const T&)>;

    QueueSignal(std::string nameIn, int max) : name(std::move(nameIn)), maximum(max) {}

    // Owners release the queue and join every thread that uses it before it goes.
    virtual ~QueueSignal() { setReleaseLocks(); }

    QueueSignal(const QueueSignal&) = delete;
    QueueSignal& operator=(const QueueSignal&) = delete;

    void setName(std::string nameIn)
    {
        std::lock_guard<std::mutex> lock(dataLock);
        name = std::move(nameIn);
    }
    std::string getName() const
    {
        std::lock_guard<std::mutex> lock(dataLock);
        return name;
    }
    void setMax(int max)
    {
        std::lock_guard<std::mutex> lock(dataLock);
        maximum = max;
    }
    // Bounds the bytes held as well (counter gives an item's bytes; it is asked once, on entry).
    // An item larger than the whole limit still enters an empty queue, so no push waits for ever.
    void setByteLimit(size_t maxBytes, ByteCounter counter)
    {
        std::lock_guard<std::mutex> lock(dataLock);
        byteLimit = maxBytes;
        byteCounter = std::move(counter);
    }
    // Keeps the last places and bytes for pushes that ask for the reserve (control
    // messages that must get through a queue ordinary traffic has filled).
    void setReserve(int places, size_t bytes)
    {
        std::lock_guard<std::mutex> lock(dataLock);
        reservedPlaces = places;
        reservedBytes = bytes;
    }
    void setID(unsigned int id)
    {
        std::lock_guard<std::mutex> lock(dataLock);
        identifier = id;
    }
    unsigned int getID() const
    {
        std::lock_guard<std::mutex> lock(dataLock);
        return identifier;
    }

    // Momentary values, read without the lock.
    int getCount() const { return count.load(std::memory_order_relaxed); }
    size_t getBytes() const { return bytesHeld.load(std::memory_order_relaxed); }
    bool empty() const { return getCount() == 0; }
    bool full() const { return getCount() >= maximum.load(std::memory_order_relaxed); }
    bool isReleased() const { return released.load(); }

    // Blocks while there is no room; a queue released during that wait throws DataClosingDown.
    void push(const T& item)
    {
        {
            std::unique_lock<std::mutex> lock(dataLock);
            const size_t itemBytes = countBytesLocked(item);
            if (!hasRoomLocked(itemBytes, false))
            {
                // The room check and the wait share the data lock, so no removal's wake-up is missed.
                notFull.wait(lock, [&] { return hasRoomLocked(itemBytes, false) || released.load(); });
                if (released.load())
                    throw aComms::GenericCommsBaseError(aComms::GenericCommsBaseError::DataClosingDown);
            }
            appendLocked(item, itemBytes);
        }
        notEmpty.notify_one();
    }

    // Appends only if there is room, checked under the same lock: never waits. False
    // (item not queued) when full; useReserve may also take the reserved places.
    bool tryPush(const T& item, bool useReserve = false)
    {
        {
            std::lock_guard<std::mutex> lock(dataLock);
            const size_t itemBytes = countBytesLocked(item);
            if (!hasRoomLocked(itemBytes, useReserve))
                return false;
            appendLocked(item, itemBytes);
        }
        notEmpty.notify_one();
        return true;
    }

    // Blocks until an item arrives; throws DataClosingDown once the queue is released, even with items left.
    T pop()
    {
        T item;
        {
            std::unique_lock<std::mutex> lock(dataLock);
            notEmpty.wait(lock, [this] { return !items.empty() || released.load(); });
            item = takeFrontLocked();
        }
        notFull.notify_all();
        return item;
    }

    // As pop() with a time limit; false (out untouched) when none arrived in time.
    bool pop(T& out, unsigned long timeoutMs)
    {
        uint64_t clearsAtPop = 0;
        return pop(out, timeoutMs, clearsAtPop);
    }

    // Also gives the number of clearQ() calls so far, read with the item taken: an owner
    // that clears at a boundary (a new connection) can tell on which side an item was taken.
    bool pop(T& out, unsigned long timeoutMs, uint64_t& clearsAtPop)
    {
        {
            std::unique_lock<std::mutex> lock(dataLock);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            notEmpty.wait_until(lock, deadline, [this] { return !items.empty() || released.load(); });
            if (items.empty() && !released.load())
                return false;
            out = takeFrontLocked();
            clearsAtPop = clears;
        }
        notFull.notify_all();
        return true;
    }

    // Drops every queued item (their last owner frees them); returns how many.
    size_t clearQ()
    {
        std::deque<Entry> dropped;
        {
            std::lock_guard<std::mutex> lock(dataLock);
            dropped.swap(items);
            ++clears;
            count.store(0, std::memory_order_relaxed);
            bytesHeld.store(0, std::memory_order_relaxed);
        }
        notFull.notify_all();
        return dropped.size();
    }

    uint64_t getClears() const
    {
        std::lock_guard<std::mutex> lock(dataLock);
        return clears;
    }

    // Drops the items the predicate picks, keeping the order of the rest; returns how many.
    template <typename Predicate>
    size_t removeIf(Predicate predicate)
    {
        std::deque<Entry> dropped;
        {
            std::lock_guard<std::mutex> lock(dataLock);
            std::deque<Entry> kept;
            size_t keptBytes = 0;
            for (auto& entry : items)
            {
                if (predicate(static_cast<const T&>(entry.item)))
                    dropped.push_back(std::move(entry));
                else
                {
                    keptBytes += entry.bytes;
                    kept.push_back(std::move(entry));
                }
            }
            items.swap(kept);
            count.store(int(items.size()), std::memory_order_relaxed);
            bytesHeld.store(keptBytes, std::memory_order_relaxed);
        }
        if (!dropped.empty())
            notFull.notify_all();
        return dropped.size();
    }

    // Ends every wait on the queue for good; waiters throw DataClosingDown.
    void setReleaseLocks()
    {
        {
            std::lock_guard<std::mutex> lock(dataLock);
            released.store(true);
        }
        notEmpty.notify_all();
        notFull.notify_all();
    }

protected:
    struct Entry
    {
        T item;
        size_t bytes; // as counted on entry
    };

    size_t countBytesLocked(const T& item) const { return byteCounter ? byteCounter(item) : 0; }

    bool hasRoomLocked(size_t itemBytes, bool useReserve) const
    {
        const int places = maximum.load(std::memory_order_relaxed) - (useReserve ? 0 : reservedPlaces);
        if (int(items.size()) >= places)
            return false;
        if (!byteCounter || items.empty())
            return true;
        const size_t limit = byteLimit - (useReserve ? 0 : std::min(reservedBytes, byteLimit));
        const size_t held = bytesHeld.load(std::memory_order_relaxed);
        return held <= limit && itemBytes <= limit - held;
    }

    void appendLocked(const T& item, size_t itemBytes)
    {
        items.push_back(Entry { item, itemBytes });
        count.store(int(items.size()), std::memory_order_relaxed);
        bytesHeld.store(bytesHeld.load(std::memory_order_relaxed) + itemBytes, std::memory_order_relaxed);
    }

    T takeFrontLocked()
    {
        if (released.load())
            throw aComms::GenericCommsBaseError(aComms::GenericCommsBaseError::DataClosingDown);
        Entry entry = std::move(items.front());
        items.pop_front();
        count.store(int(items.size()), std::memory_order_relaxed);
        bytesHeld.store(bytesHeld.load(std::memory_order_relaxed) - entry.bytes, std::memory_order_relaxed);
        return std::move(entry.item);
    }

    // Guards items, name, the limits, the clear count and identifier.
    mutable std::mutex dataLock;
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    std::deque<Entry> items;
    std::atomic<int> count { 0 };
    std::atomic<size_t> bytesHeld { 0 }; // written under dataLock
    std::string name;
    std::atomic<int> maximum;
    size_t byteLimit = 0;
    ByteCounter byteCounter;
    int reservedPlaces = 0;
    size_t reservedBytes = 0;
    uint64_t clears = 0;
    unsigned int identifier = 0;
    std::atomic<bool> released { false };
};

template <typename T>
class QueueCallback : public QueueSignal<T>
{
public:
    using Callback = std::function<void(unsigned int, T)>;

    QueueCallback(Callback callbackIn, unsigned int id, std::string nameIn, int max)
        : QueueSignal<T>(std::move(nameIn), max), callback(std::move(callbackIn))
    {
        this->identifier = id;
        startComms();
    }

    ~QueueCallback() override
    {
        endComms();
    }

    void startComms()
    {
        if (running.exchange(true))
        {
            korLogging::debugHook();
            return;
        }
        if (dispatcher.joinable())
            dispatcher.join(); // an earlier dispatch thread that a callback exception ended
        dispatcher = std::thread([this] { dispatchThread(); });
    }

    // Stops delivery: the item being delivered completes, the rest stay queued.
    void endComms()
    {
        {
            std::lock_guard<std::mutex> lock(this->dataLock);
            running.store(false);
        }
        this->notEmpty.notify_all();
        if (dispatcher.joinable() && dispatcher.get_id() != std::this_thread::get_id())
            dispatcher.join();
    }

    bool isRunning() const { return running.load(); }

private:
    void dispatchThread()
    {
        CThreadNamer namer(this->getName(), ":dispatchThread");
        std::unique_lock<std::mutex> lock(this->dataLock);
        while (running.load())
        {
            this->notEmpty.wait(lock, [this] { return !this->items.empty() || !running.load() || this->released.load(); });
            if (this->released.load())
                break;
            // Released while the last item was being delivered: stop here, taking would throw.
            while (!this->items.empty() && running.load() && !this->released.load())
            {
                T item = this->takeFrontLocked();
                const unsigned int id = this->identifier; // read per item: setID takes effect from the next one
                lock.unlock();
                if (!deliver(id, std::move(item)))
                    return;
                this->notFull.notify_all();
                lock.lock();
            }
        }
    }

    // A throwing callback ends the dispatch thread; callbacks are expected to catch their own.
    bool deliver(unsigned int id, T item)
    {
        try
        {
            callback(id, std::move(item));
            return true;
        }
        catch (const std::exception& e)
        {
            korLogging::korAssert::getInstance().logAssert(false, this->getName() + " dispatch ended by callback exception " + e.what(), __LINE__, __FILE__);
        }
        catch (...)
        {
            korLogging::korAssert::getInstance().logAssert(false, this->getName() + " dispatch ended by callback exception", __LINE__, __FILE__);
        }
        running.store(false);
        this->notFull.notify_all();
        return false;
    }

    Callback callback;
    std::thread dispatcher;
    std::atomic<bool> running { false };
};
