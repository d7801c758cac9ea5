/*
 * Decides whether a peer address is on this computer or a local network. The address overload
 * dispatches on family. The IPv6 test unwraps IPv4-mapped addresses and reuses the IPv4 range
 * test, and text is parsed first, so text that is not an address yields false.
 */
#include "PeerFilter.h"

#include <boost/system/error_code.hpp>

namespace zemFuncts
{
namespace
{
bool isLocalV4(const boost::asio::ip::address_v4& address)
{
    const auto a = address.to_uint();
    const auto inRange = [a](uint32_t network, int prefixBits) {
        const uint32_t mask = ~uint32_t(0) << (32 - prefixBits);
        return (a & mask) == network;
    };
    return inRange(0x7F000000u, 8)      // 127.0.0.0/8 loopback
        || inRange(0x0A000000u, 8)      // 10.0.0.0/8
        || inRange(0xAC100000u, 12)     // 172.16.0.0/12
        || inRange(0xC0A80000u, 16)     // 192.168.0.0/16
        || inRange(0xA9FE0000u, 16);    // 169.254.0.0/16 link-local
}

bool isLocalV6(const boost::asio::ip::address_v6& address)
{
    if (address.is_v4_mapped())
        return isLocalV4(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address));
    if (address.is_loopback())
        return true;
    const auto bytes = address.to_bytes();
    // fe80::/10 is first byte 0xFE with the second byte's top two bits 10; fc00::/7 is the first
    // byte's top seven bits 1111110, which covers both fc and fd.
    const bool linkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80; // fe80::/10
    const bool uniqueLocal = (bytes[0] & 0xFE) == 0xFC;                   // fc00::/7
    return linkLocal || uniqueLocal;
}
} // namespace

bool isLocalPeer(const boost::asio::ip::address& address)
{
    return address.is_v4() ? isLocalV4(address.to_v4()) : isLocalV6(address.to_v6());
}

bool isLocalPeer(const std::string& addressText)
{
    boost::system::error_code error;
    // The error_code overload reports bad text through error instead of throwing.
    const auto address = boost::asio::ip::make_address(addressText, error);
    return !error && isLocalPeer(address);
}
} // namespace zemFuncts
