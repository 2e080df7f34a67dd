#pragma once

#include "internal/p2p/handoff_table.h"
#include "internal/p2p/http_fields.h"

#include <optional>
#include <string>
#include <string_view>

namespace ksv {

// How the loopback proxy reads a request once its head is parsed, apart from
// its sockets: where the target leads and which fields go upstream.
struct LoopbackTarget {
    enum class Kind {
        notFound,   // 404: not under the path token, or no path at all
        badRequest, // 400: an escape that does not decode
        handoff,    // "/h/<key>/…": checked against the handoff table
        forward,    // under the path token: `upstreamTarget` at the NAS
    };
    Kind kind = Kind::notFound;
    std::string rawPath;              // as sent, without the query
    std::string decodedPath;          // unescaped
    std::optional<std::string> query; // after "?", as sent
    std::string upstreamTarget;       // forward: the NAS's path and query
};

// Where the request target leads, for the loopback serving `pathToken`.
LoopbackTarget routeLoopbackTarget(std::string_view target, std::string_view pathToken);

// The NAS's target of a handoff request: only the standard form of a path
// whose key the table knows, and only its content path (an escaped "/" cannot
// smuggle another path past the key check). None answers 404.
std::optional<std::string> handoffUpstreamTarget(const LoopbackTarget &target, HandoffTable &table);

// The request's fields as they go upstream over HTTP/3: names in lower case,
// without Host, Expect (the proxy meets it by reading the body), the
// hop-by-hop fields and the forwarding fields.
HttpFields upstreamFields(const HttpFields &incoming);

} // namespace ksv
