/*
 * Builds page addresses on the maker's web site from one base address. It also opens web addresses
 * in the default browser, but only after checking that each is an absolute http or https address
 * with a host; every public opener goes through that same check.
 */
#include "core/utils/web_pages.h"

#include <QDesktopServices>

namespace kestrova {
namespace {

QUrl pageUrl(const QString &path)
{
    QUrl url = websiteUrl();
    QString base = url.path();
    // Trailing slashes are cut so a base path of "/" or "/en/" joins as "/privacy" or
    // "/en/privacy", without a doubled slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

bool openInBrowser(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    // The scheme comparison ignores case, and an address with no host, such as a relative one, is
    // refused before the desktop is asked.
    if (!address.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        address.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(address);
}

} // namespace

QUrl websiteUrl()
{
    const QString overridden = qEnvironmentVariable("KESTROVA_WEBSITE_URL");
    // An unset or empty variable falls back to the address fixed at build time.
    return QUrl(overridden.isEmpty() ? QStringLiteral(KESTROVA_WEBSITE_URL) : overridden);
}

QUrl privacyPolicyUrl()
{
    return pageUrl(QStringLiteral("/privacy"));
}

QUrl deleteAccountPageUrl()
{
    return pageUrl(QStringLiteral("/delete-account"));
}

bool openPrivacyPolicy()
{
    return openInBrowser(privacyPolicyUrl());
}

QUrl latestReleasePageUrl()
{
    return pageUrl(QStringLiteral("/download/latest"));
}

bool openDeleteAccountPage(const QUrl &address)
{
    return openInBrowser(address);
}

bool openWebPage(const QUrl &address)
{
    return openInBrowser(address);
}

} // namespace kestrova
