/*
 * Builds the web application's sign-in hand-off addresses and decides whether a serving origin
 * counts as a NAS. Both addresses use the website's host with https and the /signin path, and
 * carry the NAS host and an optional step as query items. The provider applies the NAS test to the
 * serving origin.
 */
#include "core/identity/handoff_urls.h"

#include "core/config/service_endpoints.h"
#include "core/discovery/local_nas_probe.h"
#include "core/identity/profile_matches_host.h"
#include "core/utils/web_pages.h"
#include "platform/state/container.h"

#include <QUrlQuery>

namespace kestrova {
namespace {

QUrl handoffUrl(const QList<std::pair<QString, QString>> &items)
{
    QUrl url = websiteUrl();
    // The scheme is forced to https whatever websiteUrl gives.
    url.setScheme(QStringLiteral("https"));
    url.setPath(QStringLiteral("/signin"));
    QUrlQuery query;
    query.setQueryItems(items);
    url.setQuery(query);
    return url;
}

} // namespace

std::optional<QString> nasHandoffHost(const std::optional<QString> &servingOrigin)
{
    if (!servingOrigin)
        return std::nullopt;
    const QString host = hostOf(*servingOrigin);
    // The website host is lowercased before the comparison, so an origin on the website or login
    // host, in any case, is not taken for a NAS.
    if (host.isEmpty() || host == websiteUrl().host().toLower() || host == hostOf(loginSiteUrl()))
        return std::nullopt;
    return host;
}

QUrl signInHandoffUrl(const QString &nasHost)
{
    return handoffUrl({{QStringLiteral("nas"), nasHost}});
}

QUrl phoneStepHandoffUrl(const QString &nasHost, HandoffStep step)
{
    return handoffUrl({{QStringLiteral("nas"), nasHost}, {QStringLiteral("next"), handoffStepWireName(step)}});
}

const Provider<std::optional<QString>> signInHandoffHostProvider{"signInHandoffHost", [](Container &c) {
    // The serving origin comes from its own provider, so this hint is none whenever that origin is
    // none.
    return std::make_unique<std::optional<QString>>(nasHandoffHost(c.read(servingOriginProvider)));
}};

} // namespace kestrova
