// Which consoles may connect: the plug-in listens on every interface, but only
// peers on this computer or on a local network (loopback, link-local and private
// ranges) are served. Anything else is closed as soon as it is accepted.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <string>

namespace zemFuncts
{
// IPv4 127/8, 10/8, 172.16/12, 192.168/16, 169.254/16; IPv6 ::1, fe80::/10, fc00::/7,
// and the IPv4-mapped IPv6 forms of the IPv4 ranges.
bool isLocalPeer(const boost::asio::ip::address& address);

// Same test on an address in text form; false for text that is not an address.
bool isLocalPeer(const std::string& addressText);
} // namespace zemFuncts
