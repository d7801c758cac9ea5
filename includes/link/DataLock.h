// The comms manager's data lock: guards the desk description, the current store
// name and the shared settings. Recursive, so a holder may call helpers that take it again.
#pragma once

#include <mutex>

namespace zemFuncts
{
class DataLock
{
public:
    DataLock() = default;
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

    void lockData() { dataMutex.lock(); }
    void unlockData() { dataMutex.unlock(); }

private:
    std::recursive_mutex dataMutex;
};

// Holds the data lock for the life of the scope.
class DataLocker
{
public:
    explicit DataLocker(DataLock& lockIn) : lock(lockIn) { lock.lockData(); }
    ~DataLocker() { lock.unlockData(); }
    DataLocker(const DataLocker&) = delete;
    DataLocker& operator=(const DataLocker&) = delete;

private:
    DataLock& lock;
};
} // namespace zemFuncts
