/*
 * Holds, under one mutex, the first non-empty session store name, the console's latest store name
 * and a deadline fixed by the console's first report. takeDueQuestion compares the two names once
 * that deadline has passed.
 */
#include "StoreCheck.h"

void StoreCheck::sessionRestored(const std::string& sessionStore)
{
    std::lock_guard<std::mutex> guard(lock);
    if (session.empty())
        session = sessionStore;
}

void StoreCheck::consoleReported(const std::string& consoleStore, Clock::time_point now)
{
    std::lock_guard<std::mutex> guard(lock);
    console = consoleStore;
    if (!reported)
    {
        reported = true;
        deadline = now + delay;
    }
}

std::string StoreCheck::takeDueQuestion(Clock::time_point now)
{
    std::lock_guard<std::mutex> guard(lock);
    if (questionAsked || !reported || now < deadline || session.empty() || console.empty())
        return {};
    questionAsked = true; // decided for the process, asked or not
    // Equal names also set the mark, so a later console change never raises the question.
    return session != console ? session : std::string();
}

bool StoreCheck::asked() const
{
    std::lock_guard<std::mutex> guard(lock);
    return questionAsked;
}
