// The store question of one host process: about ten seconds after the console first
// reports the store (setup) it has loaded, offer once to load the store the session
// was saved with, when the two differ.
//
// One object for the process (in the shared interface), so the deadline, the names
// and the "asked" mark cannot disagree between instances: any instance's 500 ms tick
// may find the question due. The session's name is the first non-empty one a restore
// brings, kept apart from what later saves write, so an autosave during the countdown
// cannot hide the question. Plain C++, thread-safe.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

class StoreCheck
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds delay { 10000 };

    // A session restored its store name (any thread). The first non-empty one counts.
    void sessionRestored(const std::string& sessionStore);

    // The console reported its store. The first report starts the countdown.
    void consoleReported(const std::string& consoleStore, Clock::time_point now = Clock::now());

    // The session's store name when the question is due (countdown over, both names
    // known and different, not asked yet in this process); it is then taken. Empty
    // otherwise. A question with a name still missing stays pending.
    std::string takeDueQuestion(Clock::time_point now = Clock::now());

    bool asked() const;

private:
    mutable std::mutex lock;
    std::string session;
    std::string console;
    bool reported = false;
    Clock::time_point deadline {};
    bool questionAsked = false;
};
