/*
 * Formats a route for logs as its transport name, followed by a space and the URL unless the URL
 * is empty or the route is a direct session.
 */
#include "core/connection/route_log_text.h"

namespace kestrova {

QString routeLogText(ConnTransport transport, const QString &url)
{
    const QString kind = connTransportName(transport);
    if (transport == ConnTransport::p2pDirect || url.isEmpty())
        return kind;
    return kind + QLatin1Char(' ') + url;
}

} // namespace kestrova
