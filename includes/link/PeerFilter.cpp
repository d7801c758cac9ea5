/*
 * Decides whether a connecting peer address is served. Loopback, link-local and private ranges
 * always pass; any other address passes only when it lies inside a network from the user's list.
 * parseNetworks splits that list and parseNetwork turns each entry into a base address with its
 * host bits cleared. PeerFilter keeps the result under its mutex, so setAllowedNetworks can
 * replace it while allows reads it. IPv4-mapped IPv6 addresses are unmapped first, so they match
 * IPv4 ranges.
 */
#include "PeerFilter.h"

#include "DebugOutput.h"

#include <boost/system/error_code.hpp>

#include <cctype>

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
    // fe80::/10 fixes the first byte and the top two bits of the second; fc00::/7 keeps the top
    // seven bits of byte 0, so both fc.. and fd.. match.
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
    const auto address = boost::asio::ip::make_address(addressText, error);
    return !error && isLocalPeer(address);
}

namespace
{
// Bytes of an address with only the first prefixBits kept.
template <typename Bytes>
Bytes masked(Bytes bytes, unsigned prefixBits)
{
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // Bits of the prefix that fall in byte i: for 20 bits, bytes 0 and 1 keep 8, byte 2 keeps
        // 4 and byte 3 keeps 0. 0xFF00 >> 4, cut to a byte, is 0xF0; >> 8 is 0xFF; >> 0 is 0x00,
        // which clears the byte.
        const unsigned bitsHere = prefixBits >= 8 * (i + 1) ? 8 : (prefixBits > 8 * i ? prefixBits - 8 * unsigned(i) : 0);
        bytes[i] = uint8_t(bytes[i] & uint8_t(0xFF00u >> bitsHere));
    }
    return bytes;
}

boost::asio::ip::address unmapped(const boost::asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    return address;
}

bool parseNetwork(const std::string& text, Network& network)
{
    const auto slash = text.find('/');
    boost::system::error_code error;
    // With no slash, substr takes the whole text. A mapped entry becomes an IPv4 network, so its
    // prefix is checked against 32 bits.
    const auto address = unmapped(boost::asio::ip::make_address(text.substr(0, slash), error));
    if (error)
        return false;
    const unsigned maxBits = address.is_v4() ? 32 : 128;
    unsigned bits = maxBits;
    if (slash != std::string::npos)
    {
        const std::string digits = text.substr(slash + 1);
        // An empty or longer-than-three-digit prefix is rejected. The digit check refuses the
        // signs and spaces that stoul would accept, and three digits cannot overflow.
        if (digits.empty() || digits.size() > 3)
            return false;
        for (char c : digits)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        bits = unsigned(std::stoul(digits));
        if (bits > maxBits)
            return false;
    }
    network.prefixBits = bits;
    if (address.is_v4())
        network.base = boost::asio::ip::address_v4(masked(address.to_v4().to_bytes(), bits));
    else
        network.base = boost::asio::ip::address_v6(masked(address.to_v6().to_bytes(), bits));
    return true;
}
} // namespace

bool Network::contains(const boost::asio::ip::address& address) const
{
    const auto peer = unmapped(address);
    // Different families never match; after unmapping, a mapped peer is compared with IPv4
    // networks.
    if (peer.is_v4() != base.is_v4())
        return false;
    if (peer.is_v4())
        return masked(peer.to_v4().to_bytes(), prefixBits) == base.to_v4().to_bytes();
    return masked(peer.to_v6().to_bytes(), prefixBits) == base.to_v6().to_bytes();
}

std::string Network::toString() const
{
    return base.to_string() + "/" + std::to_string(prefixBits);
}

std::vector<Network> parseNetworks(const std::string& list, std::vector<std::string>* rejected)
{
    std::vector<Network> networks;
    std::string entry;
    const auto finishEntry = [&] {
        // Runs of separators give empty entries, which are skipped without being counted as
        // rejected.
        if (entry.empty())
            return;
        Network network;
        if (parseNetwork(entry, network))
            networks.push_back(network);
        else if (rejected)
            rejected->push_back(entry);
        entry.clear();
    };
    for (char c : list)
    {
        if (c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c)))
            finishEntry();
        else
            entry += c;
    }
    finishEntry();
    return networks;
}

size_t PeerFilter::setAllowedNetworks(const std::string& list)
{
    std::vector<std::string> rejected;
    auto networks = parseNetworks(list, &rejected);
    if (!rejected.empty())
    {
        std::string line = "allowedConsoleNetworks: ignored";
        for (const auto& entry : rejected)
            line += " '" + entry + "'";
        korDebug::output(line + " (expected an address or address/prefix, such as 203.0.113.0/24)");
    }
    // Parsing and logging happen before the lock, so it is held only to swap the list.
    std::lock_guard<std::mutex> guard(lock);
    extra = std::move(networks);
    return extra.size();
}

std::vector<std::string> PeerFilter::getAllowedNetworks() const
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> texts;
    for (const auto& network : extra)
        texts.push_back(network.toString());
    return texts;
}

bool PeerFilter::allows(const boost::asio::ip::address& peer) const
{
    // The fixed local ranges are checked first, without taking the lock.
    if (isLocalPeer(peer))
        return true;
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& network : extra)
        if (network.contains(peer))
            return true;
    return false;
}
} // namespace zemFuncts
