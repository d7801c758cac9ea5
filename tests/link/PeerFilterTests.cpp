// Which peers may connect: this computer, local networks, and the networks the user lists.
#include "ManagerTestSupport.h"
#include "PeerFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Tests which peers the console link may serve. isLocalPeer is checked against a table of
// addresses, and parseNetworks against lists of networks written by the user. A PeerFilter is
// checked to serve the listed networks besides the local ranges. One test replaces the filter's
// list from one thread while another thread keeps calling allows. The manager's
// setAllowedConsoleNetworks is checked to keep the good entries and to name the bad ones in a
// single log line.
struct PeerCase
{
    const char* address;
    bool served;
};

// Addresses just inside and just outside each range mark its edges. IPv4-mapped IPv6 addresses are
// judged by their IPv4 part, and text that is not an address is refused.
const PeerCase peerCases[] = {
    { "127.0.0.1", true },        { "127.255.255.254", true },  { "10.0.0.1", true },
    { "10.255.255.255", true },   { "172.16.0.1", true },       { "172.31.255.255", true },
    { "172.15.255.255", false },  { "172.32.0.1", false },      { "192.168.1.20", true },
    { "192.169.0.1", false },     { "169.254.10.10", true },    { "169.253.0.1", false },
    { "8.8.8.8", false },         { "0.0.0.0", false },         { "255.255.255.255", false },
    { "11.0.0.1", false },        { "::1", true },              { "fe80::1", true },
    { "febf::1", true },          { "fec0::1", false },         { "fc00::1", true },
    { "fdff:ffff::1", true },     { "fe00::1", false },         { "2001:db8::1", false },
    { "::", false },              { "::ffff:127.0.0.1", true }, { "::ffff:192.168.0.7", true },
    { "::ffff:8.8.8.8", false },  { "::ffff:172.20.1.1", true }, { "not an address", false },
};
} // namespace

TEST(PeerFilter, OnlyLoopbackLinkLocalAndPrivatePeersAreServed)
{
    for (const auto& c : peerCases)
        EXPECT_EQ(zemFuncts::isLocalPeer(std::string(c.address)), c.served) << c.address;
}

namespace
{
struct NetworkListCase
{
    const char* list;
    std::vector<std::string> taken; // as the filter reads them back
    // Entries parseNetworks writes to its rejected vector, in the order they appear in the list.
    std::vector<std::string> rejected;
};

// Entries are split by commas, semicolons or spaces, and empty pieces are skipped. A bare address
// becomes one host, and host bits below the prefix are cleared. A prefix past the address width,
// signed, empty, with trailing text or with leading zeros is rejected, while "/0" is kept.
const NetworkListCase listCases[] = {
    { "100.64.0.0/10, 203.0.113.7/32, 2001:db8::/32",
      { "100.64.0.0/10", "203.0.113.7/32", "2001:db8::/32" }, {} },
    { "", {}, {} },
    { " ;, ", {}, {} },
    { "203.0.113.7", { "203.0.113.7/32" }, {} },                  // a bare address is one host
    { "2001:db8::5", { "2001:db8::5/128" }, {} },
    { "203.0.113.77/24", { "203.0.113.0/24" }, {} },              // host bits cleared
    { "198.51.100.0/24;192.0.2.1 8.8.8.8/0", { "198.51.100.0/24", "192.0.2.1/32", "0.0.0.0/0" }, {} },
    { "::ffff:198.51.100.9/32", { "198.51.100.9/32" }, {} },      // mapped form read as IPv4
    { "10.0.0.0/33, 2001:db8::/129, 1.2.3.4/-1, 1.2.3.4/, 1.2.3.4/8x, 1.2.3/24, host.example, 300.1.1.1",
      {}, { "10.0.0.0/33", "2001:db8::/129", "1.2.3.4/-1", "1.2.3.4/", "1.2.3.4/8x", "1.2.3/24", "host.example", "300.1.1.1" } },
    { "bad, 203.0.113.0/24", { "203.0.113.0/24" }, { "bad" } },
    { "1.2.3.4/0008", {}, { "1.2.3.4/0008" } },
};

struct MatchCase
{
    const char* peer;
    bool served;
};
} // namespace

TEST(PeerFilter, NetworkListsAreParsedAndBadEntriesLeftOut)
{
    for (const auto& c : listCases)
    {
        std::vector<std::string> rejected;
        std::vector<std::string> taken;
        for (const auto& network : zemFuncts::parseNetworks(c.list, &rejected))
            taken.push_back(network.toString());
        EXPECT_EQ(taken, c.taken) << c.list;
        EXPECT_EQ(rejected, c.rejected) << c.list;
    }
}

TEST(PeerFilter, ListedNetworksAreServedBesidesTheLocalOnes)
{
    zemFuncts::PeerFilter filter;
    // Returns how many entries were kept: 3, with "nonsense" left out.
    EXPECT_EQ(filter.setAllowedNetworks("100.64.0.0/10, 203.0.113.7/32, 2001:db8::/32, nonsense"), 3u);
    // Addresses on each side of the listed networks' bounds, mapped forms of them, and local
    // addresses that are still served next to the list.
    const MatchCase cases[] = {
        { "100.64.0.1", true },     { "100.127.255.255", true }, { "100.128.0.0", false }, { "100.63.255.255", false },
        { "203.0.113.7", true },    { "203.0.113.8", false },    { "2001:db8::1", true },  { "2001:db9::1", false },
        { "::ffff:100.64.1.1", true }, { "::ffff:203.0.113.6", false },
        { "127.0.0.1", true },      { "192.168.1.2", true },     { "8.8.8.8", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(filter.allows(boost::asio::ip::make_address(c.peer)), c.served) << c.peer;

    EXPECT_EQ(filter.setAllowedNetworks(""), 0u); // back to the local ranges only
    EXPECT_FALSE(filter.allows(boost::asio::ip::make_address("203.0.113.7")));
    EXPECT_TRUE(filter.allows(boost::asio::ip::make_address("10.1.2.3")));
}

TEST(PeerFilter, TheListCanBeReplacedWhileTheListenerConsultsIt)
{
    zemFuncts::PeerFilter filter;
    std::atomic<bool> stop { false };
    // The listener thread calls allows without pause while the main thread swaps the list 2000
    // times.
    std::thread listener([&] {
        const auto peer = boost::asio::ip::make_address("203.0.113.7");
        while (!stop.load())
            filter.allows(peer);
    });
    for (int i = 0; i < 2000; ++i)
        filter.setAllowedNetworks(i % 2 ? "203.0.113.0/24" : "");
    stop.store(true);
    listener.join();
    EXPECT_EQ(filter.getAllowedNetworks(), std::vector<std::string> { "203.0.113.0/24" });
}

TEST(PeerFilter, TheManagerTakesTheListAndNamesTheBadEntriesInOneLine)
{
    managerTest::LogCapture log;
    CommsManagerInterface comms(managerTest::fastSettings());
    // Returns 2, because "x/1" and "y" are not networks.
    EXPECT_EQ(comms.setAllowedConsoleNetworks("100.64.0.0/10, x/1, 2001:db8::/32, y"), 2u);
    EXPECT_EQ(comms.getAllowedConsoleNetworks(), (std::vector<std::string> { "100.64.0.0/10", "2001:db8::/32" }));
    // Both bad entries are named, in list order, in exactly one line.
    EXPECT_EQ(log.count("allowedConsoleNetworks: ignored 'x/1' 'y'"), 1);
}
