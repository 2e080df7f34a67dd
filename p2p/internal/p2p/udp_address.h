#pragma once

#include <boost/asio/ip/udp.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ksv {

// "a.b.c.d:port", or "[v6]:port" for IPv6; an IPv4-mapped IPv6 address is
// written as IPv4.
std::string formatUdpAddress(const boost::asio::ip::address &address, std::uint16_t port);
std::string formatUdpAddress(const boost::asio::ip::udp::endpoint &endpoint);

// An IPv4-mapped IPv6 address as the IPv4 address it stands for.
boost::asio::ip::address unmapAddress(const boost::asio::ip::address &address);

struct HostPort {
    std::string host; // without brackets
    std::string port;
};

// Splits "host:port" / "[v6]:port"; nullopt when the text has no such form
// or the port is not a number from 0 to 65535.
std::optional<HostPort> splitHostPort(std::string_view text);

enum class AddressFamily { any, ipv4 };

// "ip:port" / "[v6]:port" read without any name lookup; nullopt for a host
// name, another form, or an address of the wrong family.
std::optional<boost::asio::ip::udp::endpoint> numericUdpAddress(std::string_view text,
                                                                AddressFamily family = AddressFamily::any);

// Resolves "host:port": an IP literal directly, a name through the system
// resolver (its first address of the family). nullopt when it does not resolve.
std::optional<boost::asio::ip::udp::endpoint> resolveUdpAddress(std::string_view text, AddressFamily family);

} // namespace ksv
