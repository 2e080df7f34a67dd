/*
 * Resolves each service origin from its environment variable, falling back to the value compiled
 * in under the same name, with trailing slashes removed.
 */
#include "core/config/service_endpoints.h"

#include <QtGlobal>

namespace kestrova {

namespace {

// The environment's value of a setting, else the build's; no trailing slash.
QString setting(const char *name, const char *built)
{
    QString origin = qEnvironmentVariable(name);
    // A variable that is set but empty also falls back to the build value.
    if (origin.isEmpty())
        origin = QString::fromUtf8(built);
    // Strips every trailing slash, so "a//" becomes "a" and a path appended with a leading slash
    // never doubles it.
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

} // namespace

QString cloudApiBaseUrl()
{
    return setting("KESTROVA_CLOUD_API_URL", KESTROVA_CLOUD_API_URL);
}

QString loginSiteUrl()
{
    return setting("KESTROVA_LOGIN_URL", KESTROVA_LOGIN_URL);
}

QString secureTokenBaseUrl()
{
    return setting("KESTROVA_SECURE_TOKEN_URL", KESTROVA_SECURE_TOKEN_URL);
}

QString identityToolkitBaseUrl()
{
    return setting("KESTROVA_IDENTITY_TOOLKIT_URL", KESTROVA_IDENTITY_TOOLKIT_URL);
}

} // namespace kestrova
