// One thread for the periodic work of every instance in the process: clients start and stop
// numbered timers, the hub's thread sleeps until the earliest is due and hands one function
// to the thread that runs the ticks (the plug-in's message thread) for all that are due then.
//
// A timer's first tick comes one interval after it starts; later ticks come on the
// process-wide grid of its interval (multiples of it on the steady clock), never more than
// one interval apart. So timers of one interval tick together whatever their starts: 65
// instances' 500 ms timers cost two wake-ups a second, not 130, and nothing wakes while no
// timer runs. Ticks missed while the runner was busy are not caught up (one tick is due).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TimerHub : public std::enable_shared_from_this<TimerHub>
{
public:
    using Clock = std::chrono::steady_clock;
    // Hands fn to the thread that runs ticks; false when it cannot (fn then never runs).
    using Post = std::function<bool(std::function<void()> fn)>;

    class Client
    {
    public:
        virtual ~Client() = default;
        // On the runner's thread (the one Post hands to).
        virtual void hubTick(int timerId) = 0;
    };

    static std::shared_ptr<TimerHub> create(Post post, std::string threadName);
    ~TimerHub();

    TimerHub(const TimerHub&) = delete;
    TimerHub& operator=(const TimerHub&) = delete;

    // Any thread. Says, on the hub's thread and under its lock, whether a due tick has work;
    // a tick without any is skipped there and wakes nobody. Reads atomics only.
    using HasWork = std::function<bool()>;

    // Any thread. (Re)starts the client's timer: first tick one interval from now; ticks
    // only when hasWork says so (always without one).
    void start(Client& client, int timerId, std::chrono::milliseconds interval, HasWork hasWork = {});
    void stop(Client& client, int timerId);
    // After return no tick of the client runs or starts and its hasWork is not called (a
    // running tick is waited for, unless called from it).
    void stopAll(Client& client);
    bool isRunning(const Client& client, int timerId) const;

    // Runner's thread: the ticks due now, in the order the timers were started.
    void runDue();

    // How often the thread found ticks due and handed work over (tests, benchmarks).
    uint64_t getWakeCount() const { return wakes.load(); }
    uint64_t getPostCount() const { return posts.load(); }

private:
    struct Entry
    {
        Client* client = nullptr;
        int timerId = 0;
        std::chrono::milliseconds interval {};
        Clock::time_point next {};
        HasWork hasWork;
        bool due = false;
    };

    TimerHub(Post post, std::string threadName);
    void run();
    std::vector<Entry>::iterator find(const Client& client, int timerId);
    static Clock::time_point nextOnGrid(Clock::time_point now, std::chrono::milliseconds interval);

    const Post post;
    const std::string threadName;
    mutable std::mutex lock;
    std::condition_variable changed;  // the thread: a timer started or stopped, or stopping
    std::condition_variable tickDone; // stopAll(): the client's tick has ended
    std::vector<Entry> entries;       // under lock, in start order
    std::vector<std::pair<Client*, int>> dueNow; // runner's thread only
    Client* ticking = nullptr;        // under lock
    std::thread::id runnerThread;     // under lock, while ticking
    bool posted = false;              // under lock: runDue is on its way
    bool stopping = false;            // under lock
    std::atomic<uint64_t> wakes { 0 };
    std::atomic<uint64_t> posts { 0 };
    std::thread thread;
};
