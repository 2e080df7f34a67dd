#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kestrova {

struct ConnectionProfile;

// A candidate route of the endpoint race.
enum class ConnRung { origin, lan, customDomain, p2pDirect, cloudflare };

// The candidate routes a profile allows, in race order. The custom domain must
// report itself healthy; the tunnel's own health flag is not consulted.
std::vector<ConnRung> eligibleRungs(bool hasP2pClient, bool isWeb, const ConnectionProfile &profile,
                                    const std::optional<QString> &servingOrigin);

} // namespace kestrova
