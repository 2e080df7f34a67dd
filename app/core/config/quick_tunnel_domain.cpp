/*
 * Returns the quick tunnel domain: the environment variable when set and non-empty, otherwise the
 * build value.
 */
#include "core/config/quick_tunnel_domain.h"

#include <QtGlobal>

namespace kestrova {

QString quickTunnelDomain()
{
    const QString overridden = qEnvironmentVariable("KESTROVA_QUICK_TUNNEL_DOMAIN");
    return overridden.isEmpty() ? QStringLiteral(KESTROVA_QUICK_TUNNEL_DOMAIN) : overridden;
}

} // namespace kestrova
