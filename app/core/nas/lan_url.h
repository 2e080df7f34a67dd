#pragma once

#include <QString>

namespace kestrova {

// The one builder of a NAS's LAN base URL: "http://" address ":" port, with an
// IPv6 literal in brackets ("http://fe80::1:7070" would be no URL).
QString lanUrl(const QString &address, int port);

} // namespace kestrova
