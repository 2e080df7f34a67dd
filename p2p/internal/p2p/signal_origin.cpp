/*
 * Splits a signalling URL into the pieces the transports need, and escapes text as one URL path
 * segment. parse accepts only http or https with a host, strips trailing slashes from any path
 * prefix, fills in the scheme's default port when none is given and builds the Host header value,
 * bracketing hosts that hold a colon.
 */
#include "internal/p2p/signal_origin.h"

#include "internal/p2p/udp_address.h"

#include <algorithm>
#include <cctype>

namespace ksv {
namespace {

// Only the text's side is lowered, so the prefix must be given in lowercase.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return p == std::tolower(static_cast<unsigned char>(t)); });
}

} // namespace

std::optional<SignalOrigin> SignalOrigin::parse(std::string_view url)
{
    SignalOrigin origin;
    if (startsWithNoCase(url, "https://")) {
        origin.secure = true;
        url.remove_prefix(8);
    } else if (startsWithNoCase(url, "http://")) {
        url.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    if (url.find_first_of("?#@") != std::string_view::npos)
        return std::nullopt;
    const std::size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view prefix = url.substr(slash);
        while (!prefix.empty() && prefix.back() == '/')
            prefix.remove_suffix(1);
        origin.pathPrefix = std::string(prefix);
    }
    if (authority.empty())
        return std::nullopt;

    const std::string defaultPort = origin.secure ? "443" : "80";
    const bool bracketed = authority.front() == '[';
    const std::size_t closing = authority.find(']');
    const std::size_t colon = authority.rfind(':');
    // A colon is a port separator only outside brackets: "[::1]:8443" has one, "[::1]" does not.
    const bool hasPort = colon != std::string_view::npos && (!bracketed || (closing != std::string_view::npos && colon > closing));
    if (hasPort) {
        const auto split = splitHostPort(authority);
        if (!split || split->host.empty())
            return std::nullopt;
        origin.host = split->host;
        origin.port = split->port;
    } else {
        if (bracketed) {
            // A bracketed host without a port must end at its "]", so "[::1]x" is refused.
            if (closing != authority.size() - 1)
                return std::nullopt;
            origin.host = std::string(authority.substr(1, authority.size() - 2));
        } else {
            origin.host = std::string(authority);
        }
        origin.port = defaultPort;
    }
    if (origin.host.empty())
        return std::nullopt;
    const std::string host = origin.host.find(':') != std::string::npos ? "[" + origin.host + "]" : origin.host;
    // The port is left out when it equals the scheme's default string, so port "443" over https
    // gives Host "host".
    origin.hostHeader = origin.port == defaultPort ? host : host + ":" + origin.port;
    return origin;
}

std::string escapePathSegment(std::string_view text)
{
    // Each other byte becomes %XX in uppercase hex, so "a b/c" becomes "a%20b%2Fc"; empty text
    // stays empty.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace ksv
