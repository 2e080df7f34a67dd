/*
 * Picks the label and tone of the top bar's connection chip. The transport in use decides the
 * chip, and only when offline is the active profile consulted.
 */
#include "features/shell/connection_chip.h"

namespace kestrova {
namespace {

bool onlyDirectRouteLeft(const ConnectionProfile &profile)
{
    // True when P2P is on, the Cloudflare route is off, and the custom domain is either off or
    // unhealthy.
    return profile.p2p.enabled && !profile.cloudflare.enabled &&
           !(profile.customDomain.enabled && profile.customDomain.healthy);
}

} // namespace

ConnectionChip connectionChipFor(ConnTransport transport, const std::optional<ConnectionProfile> &activeProfile,
                                 bool hasP2pClient)
{
    switch (transport) {
    case ConnTransport::origin:
        return {QStringLiteral("Direct"), QStringLiteral("info")};
    case ConnTransport::lan:
        return {QStringLiteral("Online"), QStringLiteral("info")};
    case ConnTransport::customDomain:
        return {QStringLiteral("Custom domain"), QStringLiteral("warning")};
    case ConnTransport::p2pDirect:
        return {QStringLiteral("Direct"), QStringLiteral("direct")};
    case ConnTransport::cloudflare:
        return {QStringLiteral("Cloudflare"), QStringLiteral("warning")};
    case ConnTransport::offline:
        break;
    }
    // Example: offline, with a profile that has only P2P enabled and no P2P client, gives "App
    // only"; with a P2P client, or with no profile, it stays "Offline".
    if (activeProfile && !hasP2pClient && onlyDirectRouteLeft(*activeProfile))
        return {QStringLiteral("App only"), QStringLiteral("neutral")};
    return {QStringLiteral("Offline"), QStringLiteral("danger")};
}

} // namespace kestrova
