// The abstract console link: one byte stream that carries framed message blocks.
#pragma once

#include "GenericCommsBaseError.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace aComms
{
class GenericComms
{
public:
    GenericComms() { init(); }
    virtual ~GenericComms() = default;

    GenericComms(const GenericComms&) = delete;
    GenericComms& operator=(const GenericComms&) = delete;

    // Listening mode: port 0 takes any free port (the bound one is then reported by getPort()).
    virtual bool connect(unsigned short port, std::string address) = 0;
    virtual void disconnect() = 0;
    // Blocking, all-or-exception; return count.
    virtual int readBytes(unsigned char* buffer, int count) = 0;
    virtual int writeBytes(const unsigned char* buffer, int count) = 0;
    // Stops the worker threads; must be called before destruction.
    virtual void terminateObject() = 0;

    void init();
    virtual void setName(std::string nameIn);
    std::string getName() const;

    bool getAttached() const { return attached.load(); }
    // Called on every change of the attached state, on the thread that makes it, perhaps
    // with the link's locks held: it must not block. Set before connecting.
    void setAttachedListener(std::function<void()> listener) { attachedListener = std::move(listener); }
    // Moves on at every established connection, so a drop and reconnect between two looks is still seen.
    uint64_t getConnectionGeneration() const { return generation.load(); }
    // The peer's address once connected (kept after a disconnect); before that the address given to connect.
    std::string getRemoteIP() const;
    // -1 until connect; in listening mode the port actually bound.
    int getPort() const { return port.load(); }

    // Waits until a connection is established or timeoutMs passes; returns the attached flag.
    bool waitForAttach(unsigned timeoutMs);

    // Raises a debug assertion, then throws the code as a GenericCommsBaseError.
    [[noreturn]] void throwError(GenericCommsBaseError::ErrorCode code) const;

protected:
    // The workers' reading primitive: at least one byte, at most count, from the current
    // connection, whose generation is returned so that bytes of two connections are never joined.
    virtual int readAvailable(unsigned char* buffer, int count, uint64_t& connectionGeneration) = 0;
    // Drops the connection of that generation if it is still the current one.
    virtual void dropConnection(uint64_t connectionGeneration) = 0;
    // Writes to the connection of that generation only; false, nothing written, once
    // another has replaced it. Links with one connection for life just write.
    virtual bool writeToConnection(uint64_t connectionGeneration, const unsigned char* buffer, int count)
    {
        (void)connectionGeneration;
        writeBytes(buffer, count);
        return true;
    }
    // Called by the transport with the state lock held, just before a new connection's
    // generation is published (buffered links drop what belonged to the last one).
    virtual void connectionStarting() {}

    // Attached changes and worker stops go through here so that idle workers wake at once.
    void setAttached(bool value);
    void setWorkersRunning(bool value);
    template <typename Predicate>
    bool waitForWorkers(std::chrono::milliseconds timeout, Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(wakeLock);
        return wakeCondition.wait_for(lock, timeout, predicate);
    }

    std::string name;
    std::function<void()> attachedListener;
    // State lock guards name, address, the connection and the connect/accept machinery;
    // read and write locks serialise blocking reads and writes.
    mutable std::recursive_mutex writeLock;
    mutable std::recursive_mutex readLock;
    mutable std::recursive_mutex stateLock;
    std::atomic<bool> attached { false };
    std::string address;
    std::atomic<int> port { -1 };
    bool useCallback = false;
    std::atomic<bool> readerRunning { false };
    std::atomic<bool> writerRunning { false };
    std::atomic<uint64_t> generation { 0 };

private:
    std::mutex wakeLock;
    std::condition_variable wakeCondition;
};
} // namespace aComms
