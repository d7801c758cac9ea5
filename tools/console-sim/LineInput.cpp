/*
 * A worker thread polls standard input and cuts what it reads into lines, queued under `lock`.
 * next() hands them out in arrival order to any thread without blocking. The destructor sets done
 * and joins, and the 100 ms poll timeout keeps that join short.
 */
#include "LineInput.h"

#include <poll.h>
#include <unistd.h>

LineInput::~LineInput()
{
    done = true;
    if (worker.joinable())
        worker.join();
}

void LineInput::start()
{
    worker = std::thread([this] { run(); });
}

bool LineInput::next(std::string& line)
{
    std::lock_guard<std::mutex> guard(lock);
    if (lines.empty())
        return false;
    line = lines.front();
    lines.pop_front();
    return true;
}

void LineInput::run()
{
    std::string pending;
    while (!done.load())
    {
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        if (poll(&input, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
        // End of input or a read error; a trailing line with no newline is still delivered before
        // the quit.
        if (got <= 0)
        {
            if (!pending.empty())
                push(pending);
            push("quit");
            return;
        }
        pending.append(buffer, size_t(got));
        for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n'))
        {
            push(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
    }
}

void LineInput::push(const std::string& line)
{
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
}
