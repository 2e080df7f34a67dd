#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ksv {

// The signalling service's origin ("https://host[:port]", optionally with a
// path prefix), split for the HTTP and WebSocket clients.
struct SignalOrigin {
    bool secure = false;     // https (and wss)
    std::string host;        // without brackets
    std::string port;        // decimal
    std::string hostHeader;  // host[:port] as the Host header carries it
    std::string pathPrefix;  // "" or "/prefix" without a trailing "/"

    // nullopt unless the text is an http or https URL without user, query or fragment.
    static std::optional<SignalOrigin> parse(std::string_view url);
};

// `text` escaped as one URL path segment (everything but A-Z a-z 0-9 - . _ ~).
std::string escapePathSegment(std::string_view text);

} // namespace ksv
