#pragma once

#include <boost/asio/ip/address.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ksv {

// The addresses of the machine's interfaces; nullopt when they cannot be listed.
using InterfaceAddressSource = std::function<std::optional<std::vector<boost::asio::ip::address>>()>;

std::optional<std::vector<boost::asio::ip::address>> systemInterfaceAddresses();

// The private IPv4 addresses (10/8, 172.16/12, 192.168/16) among what
// `source` lists, as dotted texts in the source's order; loopback and every
// other IPv6 address are dropped, IPv4-mapped IPv6 counts as IPv4.
std::vector<std::string> enumerateLANWithFn(const InterfaceAddressSource &source);
std::vector<std::string> enumerateLAN();

} // namespace ksv
