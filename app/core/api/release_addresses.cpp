/*
 * Builds the release addresses from build-time settings; a non-empty environment variable of the
 * same name replaces each one.
 */
#include "core/api/release_addresses.h"

#include <QString>

namespace kestrova {
namespace {

QString setting(const char *name, const char *built)
{
    // An empty variable counts as unset, so the built value is used.
    const QString overridden = qEnvironmentVariable(name);
    return overridden.isEmpty() ? QString::fromUtf8(built) : overridden;
}

QString downloadSite()
{
    QString site = setting("KESTROVA_DOWNLOAD_URL", KESTROVA_DOWNLOAD_URL);
    // Trailing slashes are removed so that the paths joined on after the site do not produce a
    // doubled slash.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

} // namespace

QUrl latestReleasePageUri()
{
    return QUrl(downloadSite() + QStringLiteral("/releases/latest"));
}

QUrl latestReleaseApiUri()
{
    QString repository = setting("KESTROVA_RELEASE_REPO_PATH", KESTROVA_RELEASE_REPO_PATH);
    while (repository.endsWith(QLatin1Char('/')))
        repository.chop(1);
    // The repository path ends up with no trailing slash and a leading one, so "owner/app/"
    // becomes "/owner/app".
    if (!repository.startsWith(QLatin1Char('/')))
        repository.prepend(QLatin1Char('/'));
    return QUrl(downloadSite() + repository + QStringLiteral("/releases/latest"));
}

} // namespace kestrova
