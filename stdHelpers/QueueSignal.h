// Bounded blocking FIFOs that hand message blocks between the comms threads.
// QueueCallback adds one dispatch thread that delivers every item to a function, in order.
#pragma once

#include "GenericCommsBaseError.h"
#include "ThreadNamer.h"
#include "korLogger.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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
    bool empty() const { return getCount() == 0; }
    bool full() const { return getCount() >= maximum.load(std::memory_order_relaxed); }
    bool isReleased() const { return released.load(); }

    // Blocks while the queue is full; a queue released during that wait throws DataClosingDown.
    void push(const T& item)
    {
        {
            std::unique_lock<std::mutex> lock(dataLock);
            if (isFullLocked())
            {
                // The room check and the wait share the data lock, so no removal's wake-up is missed.
                notFull.wait(lock, [this] { return !isFullLocked() || released.load(); });
                if (released.load())
                    throw aComms::GenericCommsBaseError(aComms::GenericCommsBaseError::DataClosingDown);
            }
            items.push_back(item);
            count.store(int(items.size()), std::memory_order_relaxed);
        }
        notEmpty.notify_one();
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
        notFull.notify_one();
        return item;
    }

    // As pop() with a time limit; false (out untouched) when none arrived in time.
    bool pop(T& out, unsigned long timeoutMs)
    {
        {
            std::unique_lock<std::mutex> lock(dataLock);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            notEmpty.wait_until(lock, deadline, [this] { return !items.empty() || released.load(); });
            if (items.empty() && !released.load())
                return false;
            out = takeFrontLocked();
        }
        notFull.notify_one();
        return true;
    }

    // Drops every queued item (their last owner frees them).
    void clearQ()
    {
        std::deque<T> dropped;
        {
            std::lock_guard<std::mutex> lock(dataLock);
            dropped.swap(items);
            count.store(0, std::memory_order_relaxed);
        }
        notFull.notify_all();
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
    bool isFullLocked() const { return int(items.size()) >= maximum.load(std::memory_order_relaxed); }

    T takeFrontLocked()
    {
        if (released.load())
            throw aComms::GenericCommsBaseError(aComms::GenericCommsBaseError::DataClosingDown);
        T item = std::move(items.front());
        items.pop_front();
        count.store(int(items.size()), std::memory_order_relaxed);
        return item;
    }

    // Guards items, name, maximum and identifier.
    mutable std::mutex dataLock;
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    std::deque<T> items;
    std::atomic<int> count { 0 };
    std::string name;
    std::atomic<int> maximum;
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
                this->notFull.notify_one();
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
