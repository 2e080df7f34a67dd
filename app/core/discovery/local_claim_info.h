#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace kestrova {

// The claim panel's reading of a NAS's claim-info answer. Every member is taken
// as text when present, whatever its JSON type.
struct LocalClaimInfo {
    QString status = QStringLiteral("unavailable");
    QString name;
    QString deviceId;
    std::optional<QString> lanIp;
    std::optional<QString> claimCode;
    std::optional<QString> claimedBy;
    std::optional<int> port;

    static LocalClaimInfo fromJson(const Json &object);

    bool isUnclaimed() const { return status == QStringLiteral("unclaimed"); }
    bool isAvailable() const { return status != QStringLiteral("unavailable"); }
    bool isDegraded() const { return status == QStringLiteral("degraded"); }
    bool isUnreachable() const { return status == QStringLiteral("unreachable"); }
    bool isStarting() const { return status == QStringLiteral("starting"); }

    bool operator==(const LocalClaimInfo &) const = default;
};

} // namespace kestrova
