#pragma once

#include <QString>

namespace kestrova {

// The kind of route to a NAS. The declaration position is the preference:
// lower is preferred. `origin` (the web build's serving origin) never occurs on
// the desktop; it comes before `lan` so that the web build prefers its origin.
enum class ConnTransport { origin, lan, customDomain, p2pDirect, cloudflare, offline };

// The route kind's declaration position, the connection manager's rank.
constexpr int connTransportPosition(ConnTransport transport)
{
    return static_cast<int>(transport);
}

// The value's name as written in diagnostics ("p2pDirect").
QString connTransportName(ConnTransport transport);

} // namespace kestrova
