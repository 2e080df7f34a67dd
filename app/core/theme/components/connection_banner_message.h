#pragma once

#include "core/config/quick_tunnel_domain.h"
#include "core/nas/nas_connection_state.h"

#include <QString>

#include <chrono>
#include <optional>

namespace kestrova {

// What the connection banner has to say about a connection state.
struct ConnectionBannerMessage {
    // Empty on routes that need no word (LAN, direct, offline).
    QString text;
    // Material icon name.
    QString icon;
    // A tunnel notice shows only this long after its text first appears.
    std::optional<std::chrono::milliseconds> duration;
    // "Reconnecting…" shows even when an earlier notice had run out.
    bool always = false;

    bool operator==(const ConnectionBannerMessage &) const = default;
};

ConnectionBannerMessage connectionBannerMessage(const NasConnectionState &state,
                                                const QString &tunnelDomain = quickTunnelDomain());

// The notice of a tunnel route: the tunnel's host, or the quick tunnel's name
// when the host is one of the provider's temporary ones (or there is none).
QString cloudflareNotice(const QString &url, const QString &tunnelDomain = quickTunnelDomain());

} // namespace kestrova
