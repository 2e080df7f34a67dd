/*
 * Lists the machine's interface addresses through getifaddrs and filters them down to private IPv4
 * addresses, as dotted text, for LAN candidates. The address source is a function parameter, so
 * enumerateLANWithFn can be given any list, while enumerateLAN passes the system one.
 */
#include "internal/network/local_addresses.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace ksv {
namespace {

// The three private IPv4 ranges: first octet 10; 172 with a second octet from 16 to 31; or
// 192.168.
bool isPrivateV4(const boost::asio::ip::address_v4 &address)
{
    const auto bytes = address.to_bytes();
    return bytes[0] == 10 || (bytes[0] == 172 && bytes[1] >= 16 && bytes[1] <= 31)
        || (bytes[0] == 192 && bytes[1] == 168);
}

} // namespace

std::optional<std::vector<boost::asio::ip::address>> systemInterfaceAddresses()
{
    ifaddrs *list = nullptr;
    // A failed listing becomes nullopt, which the filter below treats as no addresses.
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<boost::asio::ip::address> addresses;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // Some interface entries carry no address at all; they are skipped before sa_family is
        // read.
        if (!entry->ifa_addr)
            continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto *in = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
            boost::asio::ip::address_v4::bytes_type bytes{};
            std::memcpy(bytes.data(), &in->sin_addr, bytes.size());
            addresses.emplace_back(boost::asio::ip::address_v4(bytes));
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr);
            boost::asio::ip::address_v6::bytes_type bytes{};
            std::memcpy(bytes.data(), &in6->sin6_addr, bytes.size());
            // The IPv6 scope id is kept with the address, so a link-local address keeps its
            // interface.
            addresses.emplace_back(boost::asio::ip::address_v6(bytes, in6->sin6_scope_id));
        }
    }
    // The list is freed only after every wanted address has been copied out into the vector.
    freeifaddrs(list);
    return addresses;
}

std::vector<std::string> enumerateLANWithFn(const InterfaceAddressSource &source)
{
    std::vector<std::string> lan;
    // An empty source function is handled like a failed listing: the result is empty.
    const auto addresses = source ? source() : std::nullopt;
    if (!addresses)
        return lan;
    for (const auto &address : *addresses) {
        if (address.is_loopback())
            continue;
        boost::asio::ip::address_v4 v4;
        if (address.is_v4())
            v4 = address.to_v4();
        else if (address.to_v6().is_v4_mapped())
            v4 = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
        else
            continue;
        // Loopback is checked again after unwrapping, because the IPv6 loopback test above does
        // not catch a mapped ::ffff:127.0.0.1.
        if (v4.is_loopback() || !isPrivateV4(v4))
            continue;
        lan.push_back(v4.to_string());
    }
    return lan;
}

std::vector<std::string> enumerateLAN()
{
    return enumerateLANWithFn(systemInterfaceAddresses);
}

} // namespace ksv
