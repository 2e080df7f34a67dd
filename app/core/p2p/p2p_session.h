#pragma once

#include <QString>

namespace kestrova {

// One live direct session as the application sees it: the P2P library's
// loopback proxy on 127.0.0.1 and the session's path token.
struct P2PSession {
    int port = 0;
    QString pathToken;

    // The base URL under which the NAS's HTTP API is reached through the session.
    QString loopbackBase() const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::number(port) + QLatin1Char('/') + pathToken;
    }

    bool operator==(const P2PSession &) const = default;
};

} // namespace kestrova
