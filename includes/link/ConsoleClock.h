// The process's one console clock: a single thread that runs every attached
// instance's 40 ms cycle on a common grid, and runs an instance's input step as soon
// as routing has put a block into the queue of the channel it serves. Plain C++.
//
// One thread serves every instance, so an idle desk costs one wake-up per period
// instead of one timer thread per instance (and none while no instance is added), and a console move reaches its instance
// when it arrives instead of on the next tick. Each client's passes run on this one
// thread, one at a time and never concurrently with each other; a pass is bounded by
// the client's own work limit, so a slow instance delays the others by that much only.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class ConsoleClock
{
public:
    static constexpr int numChannels = 65; // channels 0..64
    static constexpr std::chrono::milliseconds defaultPeriod { 40 };
    static constexpr const char* threadName = "Zemlark clock";

    class Client
    {
    public:
        virtual ~Client() = default;
        // The channel whose arriving blocks wake this client (any thread; -1: none).
        virtual int consoleChannel() const = 0;
        // Clock thread: handle the blocks waiting in the channel's queue (bounded work).
        virtual void consoleInput() = 0;
        // Clock thread: the full periodic cycle (input, scan, transport).
        virtual void consoleCycle() = 0;
    };

    explicit ConsoleClock(std::chrono::milliseconds period = defaultPeriod);
    ~ConsoleClock();

    ConsoleClock(const ConsoleClock&) = delete;
    ConsoleClock& operator=(const ConsoleClock&) = delete;

    // Any thread. Adds a client (the thread starts with the first); a client already
    // added stays as it is. Its first cycle comes on the next tick of the grid.
    void add(Client& client);

    // Any thread. After return the clock never calls the client again: a pass of it
    // that is running is waited for, except when called from that pass itself.
    void remove(Client& client);

    bool contains(const Client& client) const;

    // Routing (any thread, never waits long): a block is waiting in `channel`'s queue.
    void inputArrived(int channel);

    // When off, arriving blocks wait for the next tick (the old timing, kept for comparison).
    void setWakeOnInput(bool on) { wakeOnInput.store(on); }

    std::chrono::milliseconds getPeriod() const { return period; }
    size_t getNumClients() const;

    // True on the clock's own thread.
    bool onClockThread() const { return std::this_thread::get_id() == threadId.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void run();
    // Runs fn on every client still added, one at a time, without holding the list lock.
    template <typename Fn>
    void forEachClient(std::unique_lock<std::mutex>& lock, Fn fn);

    const std::chrono::milliseconds period;
    mutable std::mutex lock;
    std::condition_variable wake;     // the thread: stop, input or deadline
    std::condition_variable passDone; // remove(): the client's pass has ended
    std::vector<Client*> clients;     // under lock
    std::vector<Client*> passClients; // clock thread only: the clients of the pass in hand
    Client* running = nullptr;        // under lock: the client in a pass
    bool stopping = false;            // under lock
    bool inputPending = false;        // under lock
    std::array<std::atomic<bool>, numChannels> pending {};
    std::atomic<bool> wakeOnInput { true };
    std::atomic<std::thread::id> threadId {};
    std::thread thread;
};
