/*
 * Builds the ordered list of routes a profile allows: the order of the push_back calls is the race
 * order, with origin first and the tunnel last.
 */
#include "core/connection/conn_rung.h"

#include "core/nas/connection_profile.h"

namespace kestrova {

std::vector<ConnRung> eligibleRungs(bool hasP2pClient, bool isWeb, const ConnectionProfile &profile,
                                    const std::optional<QString> &servingOrigin)
{
    std::vector<ConnRung> rungs;
    if (servingOrigin)
        rungs.push_back(ConnRung::origin);
    // LAN and direct rungs are never offered on the web, and the direct rung also needs a P2P
    // client.
    if (!isWeb && !profile.lan.ips.isEmpty())
        rungs.push_back(ConnRung::lan);
    const CustomDomainDetails &domain = profile.customDomain;
    if (domain.enabled && domain.healthy && !domain.domain.isEmpty())
        rungs.push_back(ConnRung::customDomain);
    if (!isWeb && profile.p2p.enabled && hasP2pClient)
        rungs.push_back(ConnRung::p2pDirect);
    if (profile.cloudflare.enabled && profile.cloudflare.url.startsWith(QLatin1String("https://")))
        rungs.push_back(ConnRung::cloudflare);
    return rungs;
}

} // namespace kestrova
