/*
 * Builds a NAS's plain-HTTP base URL from an address and a port.
 */
#include "core/nas/lan_url.h"

namespace kestrova {

QString lanUrl(const QString &address, int port)
{
    // Any colon marks an IPv6 literal; an address that already starts with '[' is used as given,
    // so brackets are never doubled.
    const bool ipv6 = address.contains(QLatin1Char(':')) && !address.startsWith(QLatin1Char('['));
    const QString host = ipv6 ? QLatin1Char('[') + address + QLatin1Char(']') : address;
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port);
}

} // namespace kestrova
