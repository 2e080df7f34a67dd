/*
 * Parses, resolves and prints host:port texts for UDP endpoints, bracketing IPv6 and treating
 * IPv4-mapped IPv6 addresses as IPv4 throughout. splitHostPort is the one parser.
 * numericUdpAddress builds an endpoint from an IP literal, and resolveUdpAddress falls back to the
 * system resolver for names.
 */
#include "internal/p2p/udp_address.h"

#include <boost/asio/io_context.hpp>

#include <charconv>

namespace ksv {

boost::asio::ip::address unmapAddress(const boost::asio::ip::address &address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    return address;
}

std::string formatUdpAddress(const boost::asio::ip::address &address, std::uint16_t port)
{
    const auto plain = unmapAddress(address);
    if (plain.is_v6())
        return "[" + plain.to_string() + "]:" + std::to_string(port);
    return plain.to_string() + ":" + std::to_string(port);
}

std::string formatUdpAddress(const boost::asio::ip::udp::endpoint &endpoint)
{
    return formatUdpAddress(endpoint.address(), endpoint.port());
}

std::optional<HostPort> splitHostPort(std::string_view text)
{
    // The last colon separates the port, so "[::1]:80" splits into "[::1]" and "80" before the
    // brackets come off.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    // A bracketed host must end in "]", though its inner text may be empty. An empty unbracketed
    // host such as ":80" is also accepted here.
    if (!host.empty() && host.front() == '[') {
        if (host.back() != ']')
            return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find_first_of(":[]") != std::string_view::npos) {
        return std::nullopt; // a bare IPv6 address needs brackets
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars takes no sign and reports out-of-range values, so "+80", "80x" and "70000" are
    // all rejected. The port text is kept as written, e.g. "080".
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535)
        return std::nullopt;
    return HostPort{std::string(host), std::string(port)};
}

std::optional<boost::asio::ip::udp::endpoint> numericUdpAddress(std::string_view text, AddressFamily family)
{
    const auto parts = splitHostPort(text);
    if (!parts)
        return std::nullopt;
    boost::system::error_code ec;
    const auto literal = boost::asio::ip::make_address(parts->host, ec);
    if (ec)
        return std::nullopt;
    const auto address = unmapAddress(literal);
    if (family == AddressFamily::ipv4 && !address.is_v4())
        return std::nullopt;
    // stoul cannot fail here because splitHostPort already checked that the port is decimal and at
    // most 65535.
    return boost::asio::ip::udp::endpoint(address, static_cast<std::uint16_t>(std::stoul(parts->port)));
}

std::optional<boost::asio::ip::udp::endpoint> resolveUdpAddress(std::string_view text, AddressFamily family)
{
    const auto parts = splitHostPort(text);
    if (!parts || parts->host.empty())
        return std::nullopt;
    boost::system::error_code ec;
    boost::asio::ip::make_address(parts->host, ec);
    // A literal never goes to the resolver; numericUdpAddress applies the family rule to it.
    if (!ec)
        return numericUdpAddress(text, family);
    // The lookup runs synchronously on a private io_context. numeric_service keeps the port from
    // being looked up as a service name.
    boost::asio::io_context context;
    boost::asio::ip::udp::resolver resolver(context);
    const auto results = family == AddressFamily::ipv4
        ? resolver.resolve(boost::asio::ip::udp::v4(), parts->host, parts->port,
                           boost::asio::ip::resolver_base::numeric_service, ec)
        : resolver.resolve(parts->host, parts->port, boost::asio::ip::resolver_base::numeric_service, ec);
    if (ec || results.empty())
        return std::nullopt;
    // With family any, the first IPv4 entry is preferred; the first entry of either family is used
    // only when none is IPv4.
    for (const auto &entry : results) {
        if (entry.endpoint().address().is_v4())
            return entry.endpoint();
    }
    return results.begin()->endpoint();
}

} // namespace ksv
