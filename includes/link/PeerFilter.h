// Which consoles may connect. The plug-in listens on every interface; by default only
// peers on this computer or on a local network (loopback, link-local and private
// ranges) are served. Studios whose consoles have public or carrier-grade NAT
// addresses list their networks in the preference "allowedConsoleNetworks".
// Anything else is closed as soon as it is accepted.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace zemFuncts
{
// IPv4 127/8, 10/8, 172.16/12, 192.168/16, 169.254/16; IPv6 ::1, fe80::/10, fc00::/7,
// and the IPv4-mapped IPv6 forms of the IPv4 ranges.
bool isLocalPeer(const boost::asio::ip::address& address);

// Same test on an address in text form; false for text that is not an address.
bool isLocalPeer(const std::string& addressText);

// One network in CIDR form; the address's host bits are cleared.
struct Network
{
    boost::asio::ip::address base;
    unsigned prefixBits = 0;

    bool contains(const boost::asio::ip::address& address) const; // IPv4-mapped peers match IPv4 networks
    std::string toString() const; // "203.0.113.0/24"
};

// Parses a list such as "100.64.0.0/10, 203.0.113.7/32, 2001:db8::/32" (separated by
// commas, semicolons or spaces; a bare address is one host). Entries that do not parse
// are left out and, when `rejected` is given, copied there.
std::vector<Network> parseNetworks(const std::string& list, std::vector<std::string>* rejected = nullptr);

// The local ranges plus the networks the user allowed. Thread-safe: the list may be
// replaced from any thread while the listener consults it.
class PeerFilter
{
public:
    // Replaces the extra networks; bad entries are ignored with one debug line.
    // Returns how many networks are now allowed besides the local ones.
    size_t setAllowedNetworks(const std::string& list);
    std::vector<std::string> getAllowedNetworks() const;

    bool allows(const boost::asio::ip::address& peer) const;

private:
    mutable std::mutex lock; // guards extra
    std::vector<Network> extra;
};
} // namespace zemFuncts
