// An Xvfb server of the test's own. The server picks a free display number itself and
// writes it to a pipe once it accepts clients (-displayfd): nothing here guesses a
// number, so no other test or server on the machine can share it. Plain POSIX: no X
// or JUCE headers.
#pragma once

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xTest
{
class PrivateXServer
{
public:
    explicit PrivateXServer(const char* screen = "320x240x24") { start(screen); }

    ~PrivateXServer()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    pid_t pid = -1;
    std::string name; // empty when the server did not start

private:
    void start(const char* screen)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        const pid_t child = fork();
        if (child == 0)
        {
            // Goes with the test program, also when that one crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen,
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd readable { ready[0], POLLIN, 0 };
        char c = 0;
        while (poll(&readable, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (child > 0 && number.empty())
        {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
            return;
        }
        pid = child;
        if (!number.empty())
            name = ":" + number;
    }
};
} // namespace xTest
