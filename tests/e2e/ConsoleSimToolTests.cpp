// zc-console-sim as a user runs it with --reconnect: after the plug-in drops it, nothing
// is printed as sent, and Ctrl-C or a plain kill ends it at once while it waits to
// reconnect. The plug-in side is a bare loopback listener that accepts once, then closes.
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <poll.h>

namespace
{
using zcTools::Line;
using zcTools::ToolProcess;

// Listens on an ephemeral loopback port for one connection.
class OneShotListener
{
public:
    OneShotListener()
    {
        // Close-on-exec: the tool must not inherit the listening socket (and so keep it open).
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(listener, 1) == 0
            && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~OneShotListener()
    {
        close(peer);
        close(listener);
    }

    // Takes one peer within timeoutMs.
    bool accept(int timeoutMs)
    {
        pollfd waiting { listener, POLLIN, 0 };
        if (poll(&waiting, 1, timeoutMs) != 1)
            return false;
        peer = ::accept(listener, nullptr, nullptr);
        return peer >= 0;
    }

    // Drops the peer and stops listening.
    void drop()
    {
        close(peer);
        close(listener);
        peer = listener = -1;
    }

    int port = 0;

private:
    int listener = -1;
    int peer = -1;
};

bool isOut(const Line& line)
{
    return line.get("dir") == "out";
}

class ReconnectingConsole : public ::testing::TestWithParam<int>
{
};

TEST_P(ReconnectingConsole, SendsNothingWhileDroppedAndEndsAtOnceOnTheSignal)
{
    OneShotListener plugin;
    ASSERT_GT(plugin.port, 0);
    const std::string log = std::string(ZC_E2E_WORK) + "/console-sim-signal-" + std::to_string(GetParam()) + ".log";
    ToolProcess console({ ZC_CONSOLE_SIM, std::to_string(plugin.port), "--json", "--prompt", "--reconnect" }, log);
    ASSERT_TRUE(console.started());
    ASSERT_TRUE(plugin.accept(10000));
    ASSERT_GE(console.waitFor([](const Line& line) { return line.is("connected"); }, 5000), 0);
    plugin.drop();
    const int dropped = console.waitFor([](const Line& line) { return line.is("dropped"); }, 5000);
    ASSERT_GE(dropped, 0);
    ASSERT_GE(console.waitFor([](const Line& line) { return line.is("waiting"); }, 5000, size_t(dropped)), 0);

    // Commands while nobody listens: one notice, no record reported as sent.
    console.send("move 0 ChFader 0.5");
    console.send("fade 0 ChFader 0.2 0.6 0.1 4");
    ASSERT_GE(console.waitFor([](const Line& line) { return line.is("unsent"); }, 5000, size_t(dropped)), 0);
    console.send("mark after");
    ASSERT_GE(console.waitFor([](const Line& line) { return line.is("mark"); }, 5000, size_t(dropped)), 0);
    int unsent = 0;
    for (const auto& line : console.since(size_t(dropped)))
    {
        EXPECT_FALSE(isOut(line)) << line.text;
        unsent += line.is("unsent") ? 1 : 0;
    }
    EXPECT_EQ(unsent, 1);

    const auto signalled = std::chrono::steady_clock::now();
    console.signal(GetParam());
    const int status = console.waitExit(3000);
    const auto tookMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_EQ(status, 0) << "ended after " << tookMs << " ms (" << ToolProcess::stillRunning << ": still running)";
    EXPECT_LT(tookMs, 1000);
    EXPECT_GE(console.waitFor([](const Line& line) { return line.is("end"); }, 1000), 0);
}

INSTANTIATE_TEST_SUITE_P(SigintAndSigterm, ReconnectingConsole, ::testing::Values(SIGINT, SIGTERM));
} // namespace
