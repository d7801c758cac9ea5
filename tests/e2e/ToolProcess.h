// One of the project's command-line tools run as a child process: commands go to its
// standard input, and every JSON line it prints is kept, in order, with its fields.
// Standard error goes to a log file beside the test. Used by the end-to-end tests and
// the latency measurement.
#pragma once

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestDisplay.h"

extern char** environ;

namespace zcTools
{
// One JSON line: its fields as text (numbers too), arrays as lists.
struct Line
{
    boost::property_tree::ptree fields;
    std::string text;

    std::string get(const std::string& key) const { return fields.get<std::string>(key, ""); }
    bool has(const std::string& key) const { return fields.find(key) != fields.not_found(); }
    double number(const std::string& key) const { return fields.get<double>(key, 0.0); }
    int integer(const std::string& key) const { return fields.get<int>(key, -1000); }
    bool flag(const std::string& key) const { return get(key) == "true"; }
    int64_t micros() const { return fields.get<int64_t>("t", 0); }
    std::vector<std::string> list(const std::string& key) const
    {
        std::vector<std::string> out;
        if (const auto child = fields.get_child_optional(key))
            for (const auto& item : *child)
                out.push_back(item.second.get_value<std::string>());
        return out;
    }
    bool is(const std::string& event) const { return get("event") == event; }
};

using LinePredicate = std::function<bool(const Line&)>;

class ToolProcess
{
public:
    // The tool's standard input and output each become a pipe. If either pipe cannot be made, the
    // constructor returns early: no child is started, no reader thread runs, and started() is
    // false.
    ToolProcess(const std::vector<std::string>& arguments, const std::string& errorLog)
    {
        std::signal(SIGPIPE, SIG_IGN); // a tool that has ended must not end the test with it
        // The tools inherit our environment: never a display someone else's server answers on.
        testDisplay::keepOffForeignServers();
        int input[2];
        int output[2];
        if (pipe(input) != 0 || pipe(output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // The child opens the log itself, in append mode, so a log shared by several tools or runs
        // keeps every earlier line.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // The child closes the parent's pipe ends. Then closing toChild gives the tool end-of-file
        // on its input, and the tool's exit gives the reader end-of-file.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // posix_spawn does no PATH search, so the first argument must be a path to the executable.
        // If spawning fails, pid stays -1, but the pipes are still wired up.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        toChild = input[1];
        fromChild = output[0];
        // Close-on-exec keeps these ends out of tools spawned later. Otherwise another child could
        // hold this tool's input open, so it would never see end-of-file.
        fcntl(toChild, F_SETFD, FD_CLOEXEC);
        fcntl(fromChild, F_SETFD, FD_CLOEXEC);
        // The reader starts only after both descriptors are stored, because it reads fromChild
        // through this.
        reader = std::thread([this] { readLines(); });
    }

    // Asks the tool to quit and allows eight seconds, then sends SIGKILL and allows five more.
    // toChild is closed before the join, because the reader only returns once the tool's output
    // closes. fromChild is closed after the join, so the reader never reads a closed descriptor.
    ~ToolProcess()
    {
        send("quit");
        if (waitExit(8000) == stillRunning && pid > 0)
        {
            kill(pid, SIGKILL);
            waitExit(5000);
        }
        if (toChild >= 0)
            close(toChild);
        if (reader.joinable())
            reader.join();
        if (fromChild >= 0)
            close(fromChild);
    }

    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return pid > 0; }
    void signal(int number) const
    {
        if (pid > 0)
            kill(pid, number);
    }

    void send(const std::string& line)
    {
        if (toChild < 0)
            return;
        const std::string text = line + "\n";
        // Because SIGPIPE is ignored, writing to a tool that has exited fails here instead of
        // killing the test.
        if (write(toChild, text.data(), text.size()) < 0)
            return; // the tool has gone; the waits will tell
    }

    // Index of the first line from `from` on that matches, or -1 after timeoutMs.
    int waitFor(const LinePredicate& predicate, int timeoutMs, size_t from = 0)
    {
        std::unique_lock<std::mutex> guard(lock);
        int found = -1;
        arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (size_t i = from; i < lines.size(); ++i)
                if (predicate(lines[i]))
                {
                    found = int(i);
                    return true;
                }
            return ended;
        });
        return found;
    }

    size_t count() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines.size();
    }

    std::vector<Line> since(size_t from) const
    {
        std::lock_guard<std::mutex> guard(lock);
        // This returns copies. A `from` at or past the end gives an empty vector.
        return from < lines.size() ? std::vector<Line>(lines.begin() + long(from), lines.end()) : std::vector<Line>();
    }

    // This sentinel cannot be a real status, since real results are 0..255 or 128 plus a signal
    // number.
    static constexpr int stillRunning = -1000;

    // The exit status once it has ended (a signal reads as 128 + the signal).
    int waitExit(int timeoutMs)
    {
        // The status is cached because a child can be reaped only once. A process that never
        // started always reads as stillRunning.
        if (exitStatus != stillRunning || pid <= 0)
            return exitStatus;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            int status = 0;
            // Polls every 10 ms without blocking, so the timeout holds. A tool killed by SIGKILL
            // (9) reads as 137.
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exitStatus;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return stillRunning;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    void readLines()
    {
        std::string pending;
        char buffer[8192];
        for (;;)
        {
            // A read can end in the middle of a line. Bytes wait in `pending` until a newline
            // completes them. A final fragment with no newline is dropped at end of output.
            const ssize_t got = read(fromChild, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            pending.append(buffer, size_t(got));
            for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n'))
            {
                add(pending.substr(0, newline));
                pending.erase(0, newline + 1);
            }
        }
        // ended is set under the lock so that every waitFor wakes and stops waiting.
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        arrived.notify_all();
    }

    void add(const std::string& text)
    {
        // Lines that are empty, or that do not start with '{', are skipped, as are lines the JSON
        // parser rejects. Parsing happens before the lock is taken, so waiters are not held up.
        if (text.empty() || text[0] != '{')
            return;
        Line line;
        line.text = text;
        try
        {
            std::istringstream in(text);
            boost::property_tree::read_json(in, line.fields);
        }
        catch (const std::exception&)
        {
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(std::move(line));
        arrived.notify_all();
    }

    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    int exitStatus = stillRunning;
    mutable std::mutex lock;
    std::condition_variable arrived;
    std::vector<Line> lines;
    bool ended = false;
    std::thread reader;
};

inline void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A free TCP port on loopback (bound, read, released: the tool binds it a moment later).
inline int freeLoopbackPort()
{
    // If socket fails, bind fails too, and the result is 0, which means no port was found.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose a free port, which getsockname then reports.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}
} // namespace zcTools
