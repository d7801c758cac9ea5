// An Xvfb of the test's own: the server picks a free display number itself and writes
// it to a pipe once it is ready (-displayfd), so no other test can reach this server.
// JUCE-free and Xlib-free. name() is empty when Xvfb is missing or did not start.
#pragma once

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateXServer
{
public:
    PrivateXServer()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            close(ready[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM); // a test killed on its time-out takes its server along
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd readable { ready[0], POLLIN, 0 };
        char c = 0;
        while (pid > 0 && poll(&readable, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (!number.empty())
            display = ":" + number;
    }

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

    const std::string& name() const { return display; }

private:
    pid_t pid = -1;
    std::string display;
};
