#pragma once

#include "core/nas/cloudflare_details.h"
#include "core/nas/connection_profile.h"
#include "core/nas/custom_domain_details.h"
#include "core/nas/endpoint_details.h"
#include "core/nas/p2p_details.h"
#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

// One NAS of the account card: how to reach it and what the user is there.
// An immutable value.
struct CardNasEntry {
    QString deviceId;
    QString name;
    QString role;
    EndpointDetails lan;
    CloudflareDetails cloudflare;
    Timestamp lastSeen;
    std::optional<QString> registryKey;   // never empty
    std::optional<QString> tombstoneKind; // never empty; "reset" or uninstalled
    bool pendingSync = false;             // only in the local cache
    CustomDomainDetails customDomain;
    P2PDetails p2p;

    // Loopback addresses "127.0.0.1" and "::1" are left out of the LAN block.
    static CardNasEntry fromConnectionProfile(const ConnectionProfile &profile, Timestamp lastSeen, QString role,
                                              std::optional<QString> registryKey = std::nullopt);
    ConnectionProfile toConnectionProfile() const;

    // The entry object of the cloud document (no pending flag) and of the
    // cache (with "pending_sync"). Reading throws JsonDecodeError on a block
    // member of the wrong type.
    static CardNasEntry fromEntryJson(const QString &deviceId, const Json &object);
    Json toEntryJson() const;
    Json toCacheEntryJson() const;

    CardNasEntry copyWith(std::optional<bool> pendingSync = std::nullopt,
                          std::optional<QString> tombstoneKind = std::nullopt) const;
    bool hasSameData(const CardNasEntry &other) const;

    std::optional<QString> primaryAddress() const;
    QStringList candidateUrls(const std::optional<QString> &servingOrigin = std::nullopt) const;
};

// The base URLs to try for a NAS: the serving origin first, then every LAN
// address with the block's port, through the one LAN URL builder.
QStringList candidateUrlsFor(const EndpointDetails &lan, const std::optional<QString> &servingOrigin = std::nullopt);

} // namespace kestrova
