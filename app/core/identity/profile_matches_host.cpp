/*
 * Matches a host hint against a connection profile. The tunnel URL and the custom domain are
 * reduced to lower-case hosts, and each LAN address is compared as lower-case text.
 */
#include "core/identity/profile_matches_host.h"

#include <QUrl>

namespace kestrova {

QString hostOf(const QString &value)
{
    if (value.isEmpty())
        return QString();
    const QString withScheme = value.contains(QLatin1String("://")) ? value : QStringLiteral("https://") + value;
    const QUrl url(withScheme, QUrl::StrictMode);
    if (!url.isValid())
        return QString();
    return url.host().toLower();
}

bool profileMatchesHost(const ConnectionProfile &profile, const QString &hostHint)
{
    const QString hint = hostHint.toLower();
    if (hint.isEmpty())
        return false;
    if (hostOf(profile.cloudflare.url) == hint || hostOf(profile.customDomain.domain) == hint)
        return true;
    for (const QString &ip : profile.lan.ips) {
        if (ip.toLower() == hint)
            return true;
    }
    return false;
}

} // namespace kestrova
