// Which peers may connect: only this computer and local networks.
#include "PeerFilter.h"

#include <gtest/gtest.h>

namespace
{
// One row of the table: an address as text and whether isLocalPeer must accept it.
struct PeerCase
{
    const char* address;
    bool served;
};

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
    // EXPECT keeps the loop running, so every mismatching row is reported in one run, and the
    // streamed address names each failing row.
    for (const auto& c : peerCases)
        EXPECT_EQ(zemFuncts::isLocalPeer(std::string(c.address)), c.served) << c.address;
}
