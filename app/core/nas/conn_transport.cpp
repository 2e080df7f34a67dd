/*
 * Names each route kind for diagnostics.
 */
#include "core/nas/conn_transport.h"

namespace kestrova {

QString connTransportName(ConnTransport transport)
{
    switch (transport) {
    case ConnTransport::origin:
        return QStringLiteral("origin");
    case ConnTransport::lan:
        return QStringLiteral("lan");
    case ConnTransport::customDomain:
        return QStringLiteral("customDomain");
    case ConnTransport::p2pDirect:
        return QStringLiteral("p2pDirect");
    case ConnTransport::cloudflare:
        return QStringLiteral("cloudflare");
    case ConnTransport::offline:
        // offline breaks out to the shared return below. That return also covers any value outside
        // the listed enumerators, so the function always returns a name.
        break;
    }
    return QStringLiteral("offline");
}

} // namespace kestrova
