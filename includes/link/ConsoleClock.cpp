#include "ConsoleClock.h"

#include "DebugOutput.h"
#include "ThreadNamer.h"

#include <algorithm>
#include <exception>
#include <string>

ConsoleClock::ConsoleClock(std::chrono::milliseconds periodIn) : period(std::max(periodIn, std::chrono::milliseconds(1))) {}

ConsoleClock::~ConsoleClock()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void ConsoleClock::add(Client& client)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (std::find(clients.begin(), clients.end(), &client) != clients.end())
            return;
        clients.push_back(&client);
        if (!thread.joinable() && !stopping)
            thread = std::thread([this] { run(); });
    }
    wake.notify_all(); // a clock with no clients sleeps until one comes
}

void ConsoleClock::remove(Client& client)
{
    std::unique_lock<std::mutex> guard(lock);
    clients.erase(std::remove(clients.begin(), clients.end(), &client), clients.end());
    if (onClockThread())
        return; // from the client's own pass: it ends when the caller returns
    passDone.wait(guard, [&] { return running != &client; });
}

bool ConsoleClock::contains(const Client& client) const
{
    std::lock_guard<std::mutex> guard(lock);
    return std::find(clients.begin(), clients.end(), &client) != clients.end();
}

size_t ConsoleClock::getNumClients() const
{
    std::lock_guard<std::mutex> guard(lock);
    return clients.size();
}

void ConsoleClock::inputArrived(int channel)
{
    if (channel < 0 || channel >= numChannels)
        return;
    // A channel already flagged has a wake-up on its way: no lock, no notify.
    if (pending[size_t(channel)].exchange(true) || !wakeOnInput.load(std::memory_order_relaxed))
        return;
    {
        std::lock_guard<std::mutex> guard(lock); // orders the flag with the thread's wait
        inputPending = true;
    }
    wake.notify_one();
}

template <typename Fn>
void ConsoleClock::forEachClient(std::unique_lock<std::mutex>& guard, Fn fn)
{
    // A snapshot, so clients can be added and removed meanwhile; each is checked
    // again before its pass, and remove() waits while `running` names it. The buffer
    // is the clock thread's own and keeps its capacity: no allocation per tick.
    passClients.assign(clients.begin(), clients.end());
    for (Client* client : passClients)
    {
        if (stopping)
            return;
        if (std::find(clients.begin(), clients.end(), client) == clients.end())
            continue;
        running = client;
        guard.unlock();
        try
        {
            fn(*client);
        }
        catch (const std::exception& e)
        {
            korDebug::output(std::string("console clock: ") + e.what());
        }
        catch (...)
        {
            korDebug::output("console clock: unknown exception");
        }
        guard.lock();
        running = nullptr;
        passDone.notify_all();
    }
}

void ConsoleClock::run()
{
    CThreadNamer namer(threadName);
    threadId.store(std::this_thread::get_id());
    std::unique_lock<std::mutex> guard(lock);
    auto nextTick = Clock::now() + period;
    while (!stopping)
    {
        if (clients.empty())
        {
            // No instance attached (the console dropped): no tick until one is added again.
            wake.wait(guard, [&] { return stopping || !clients.empty(); });
            inputPending = false;
            for (auto& flag : pending)
                flag.store(false);
            nextTick = Clock::now() + period;
            continue;
        }
        wake.wait_until(guard, nextTick, [&] { return stopping || inputPending || clients.empty(); });
        if (stopping)
            break;

        if (Clock::now() >= nextTick)
        {
            // The full cycle reads the queue too: whatever is flagged now is served by it.
            inputPending = false;
            for (auto& flag : pending)
                flag.store(false);
            forEachClient(guard, [](Client& client) { client.consoleCycle(); });
            nextTick += period;
            const auto now = Clock::now();
            if (nextTick <= now) // fell behind (a slow pass, a stalled machine): no burst of ticks
                nextTick = now + period;
            continue;
        }

        inputPending = false;
        forEachClient(guard, [this](Client& client) {
            const int channel = client.consoleChannel();
            if (channel >= 0 && channel < numChannels && pending[size_t(channel)].exchange(false))
                client.consoleInput();
        });
    }
}
