/*
 * Runs one background thread that finds the earliest deadline among all entries, sleeps until then
 * or until a start, stop or shutdown changes it, and marks the entries that are due. It hands the
 * runner a single runDue closure through post, and posts no second one while the first is still
 * outstanding. runDue then calls each due client's hubTick outside the lock, recording which
 * client is ticking so stopAll can wait for that tick to end.
 */
#include "TimerHub.h"

#include "DebugOutput.h"
#include "ThreadNamer.h"

#include <algorithm>
#include <exception>

std::shared_ptr<TimerHub> TimerHub::create(Post post, std::string threadName)
{
    std::shared_ptr<TimerHub> hub(new TimerHub(std::move(post), std::move(threadName)));
    // The thread holds a raw pointer, so the hub's lifetime stays with its owners; the destructor
    // joins the thread before any member goes.
    hub->thread = std::thread([raw = hub.get()] { raw->run(); });
    return hub;
}

TimerHub::TimerHub(Post postIn, std::string threadNameIn) : post(std::move(postIn)), threadName(std::move(threadNameIn)) {}

TimerHub::~TimerHub()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

std::vector<TimerHub::Entry>::iterator TimerHub::find(const Client& client, int timerId)
{
    return std::find_if(entries.begin(), entries.end(),
                        [&](const Entry& e) { return e.client == &client && e.timerId == timerId; });
}

TimerHub::Clock::time_point TimerHub::nextOnGrid(Clock::time_point now, std::chrono::milliseconds interval)
{
    const auto step = std::chrono::duration_cast<Clock::duration>(interval);
    // Integer division rounds down to the last multiple of step, then one step is added: with a
    // 500 ms interval and now at 1234 ms since the clock's epoch, 1234 / 500 = 2, so the next tick
    // lands at 1500 ms.
    return Clock::time_point((now.time_since_epoch() / step + 1) * step);
}

void TimerHub::start(Client& client, int timerId, std::chrono::milliseconds interval, HasWork hasWork)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = find(client, timerId);
        if (it == entries.end())
        {
            Entry added;
            added.client = &client;
            added.timerId = timerId;
            it = entries.insert(entries.end(), std::move(added));
        }
        // A zero or negative interval is raised to 1 ms; a zero step would make nextOnGrid divide
        // by zero.
        it->interval = std::max(interval, std::chrono::milliseconds(1));
        it->next = Clock::now() + it->interval;
        it->hasWork = std::move(hasWork);
        it->due = false;
    }
    changed.notify_all();
}

void TimerHub::stop(Client& client, int timerId)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = find(client, timerId);
    if (it != entries.end())
        entries.erase(it);
    // The thread may sleep a little longer than needed: it finds nothing due and sleeps again.
}

void TimerHub::stopAll(Client& client)
{
    std::unique_lock<std::mutex> guard(lock);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.client == &client; }),
                  entries.end());
    // From inside a tick the caller would wait on itself, so only other threads wait for the
    // client's current tick to end.
    if (runnerThread != std::this_thread::get_id())
        tickDone.wait(guard, [&] { return ticking != &client; });
}

bool TimerHub::isRunning(const Client& client, int timerId) const
{
    std::lock_guard<std::mutex> guard(lock);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& e) { return e.client == &client && e.timerId == timerId; });
}

void TimerHub::run()
{
    CThreadNamer namer(threadName.c_str());
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping)
    {
        auto earliest = Clock::time_point::max();
        for (const auto& e : entries)
            earliest = std::min(earliest, e.next);
        const auto seen = entries.size();
        const auto first = earliest;
        auto woken = [&] {
            if (stopping)
                return true;
            // A timer started or stopped: look again (a start moves the earliest forward only by adding).
            if (entries.size() != seen)
                return true;
            auto now = Clock::time_point::max();
            for (const auto& e : entries)
                now = std::min(now, e.next);
            return now != first;
        };
        if (earliest == Clock::time_point::max())
            changed.wait(guard, woken);
        else
            changed.wait_until(guard, earliest, woken);
        if (stopping)
            break;

        const auto now = Clock::now();
        bool anyDue = false;
        for (auto& e : entries)
        {
            // Timers due within a twentieth of their interval tick now, with the others.
            if (e.next > now + e.interval / 20)
                continue;
            // The deadline moves to the grid point after now, not to next plus interval, so ticks
            // missed while busy are dropped, not queued.
            e.next = nextOnGrid(now, e.interval);
            // hasWork runs on the hub's thread under its lock; without work the deadline still
            // advances but nothing is marked.
            if (e.hasWork && !e.hasWork())
                continue;
            e.due = true;
            anyDue = true;
        }
        if (!anyDue)
            continue;
        wakes.fetch_add(1);
        // While a posted runDue has not run, newly due entries only get their flag set; that
        // pending runDue collects them.
        if (posted)
            continue;
        posted = true;
        posts.fetch_add(1);
        guard.unlock();
        // The closure holds a weak_ptr, so one that runs after the hub is gone does nothing.
        const bool handed = post([weak = weak_from_this()] {
            if (auto hub = weak.lock())
                hub->runDue();
        });
        guard.lock();
        if (!handed)
        {
            posted = false; // nothing runs ticks now: they are dropped, the next ones post again
            for (auto& e : entries)
                e.due = false;
        }
    }
}

void TimerHub::runDue()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        posted = false;
        dueNow.clear();
        for (const auto& e : entries)
            if (e.due)
                dueNow.emplace_back(e.client, e.timerId);
    }
    // Each entry is looked up again under the lock, since an earlier tick may stop or restart
    // timers; hubTick runs unlocked so it can call start or stop.
    for (const auto& [client, timerId] : dueNow)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Stopped or restarted by an earlier tick of this pass: not due any more.
            const auto it = find(*client, timerId);
            if (it == entries.end() || !it->due)
                continue;
            it->due = false;
            // Lets stopAll wait for this tick from other threads, and skip the wait when called
            // from inside it.
            ticking = client;
            runnerThread = std::this_thread::get_id();
        }
        try
        {
            client->hubTick(timerId);
        }
        catch (const std::exception& e)
        {
            korDebug::output(std::string("timer tick: ") + e.what());
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            ticking = nullptr;
            runnerThread = {};
        }
        tickDone.notify_all();
    }
}
