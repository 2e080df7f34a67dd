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

// A port as a NAS or a claim QR code may write it: a number (its integer
// part), or text that reads as one; none otherwise.
std::optional<int> coerceClaimPort(const Json &value);
// A present, non-null value as text: strings as they are, anything else as
// compact JSON.
std::optional<QString> claimFieldText(const Json &object, const char *key);

} // namespace kestrova
