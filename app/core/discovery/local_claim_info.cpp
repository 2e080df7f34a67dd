/*
 * Reads a NAS's claim-info JSON into LocalClaimInfo. Each field becomes text whatever its JSON
 * type, and the port is coerced from a number or from numeric text. The claim QR reader uses the
 * same two helpers.
 */
#include "core/discovery/local_claim_info.h"

#include <cmath>
#include <limits>

namespace kestrova {
namespace {

std::optional<int> truncatedPort(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Truncates toward zero and rejects values that are not finite or fall outside int: 7070.9
    // gives 7070 and -1.5 gives -1. No port range is checked.
    const double truncated = std::trunc(value);
    if (truncated < std::numeric_limits<int>::min() || truncated > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(truncated);
}

} // namespace

std::optional<QString> claimFieldText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    // A null value counts as absent.
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return json::compact(*found);
}

std::optional<int> coerceClaimPort(const Json &value)
{
    if (value.is_number())
        return truncatedPort(value.get<double>());
    if (value.is_null())
        return std::nullopt;
    bool ok = false;
    // Other JSON types go through their compact text, so true reads as "true" and fails, while "
    // 8080 " gives 8080.
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>()) : json::compact(value);
    const double number = text.trimmed().toDouble(&ok);
    return ok ? truncatedPort(number) : std::nullopt;
}

LocalClaimInfo LocalClaimInfo::fromJson(const Json &object)
{
    LocalClaimInfo info;
    // A value that is not an object yields the defaults, with status "unavailable".
    if (!object.is_object())
        return info;
    info.status = claimFieldText(object, "status").value_or(QStringLiteral("unavailable"));
    info.name = claimFieldText(object, "name").value_or(QString());
    info.deviceId = claimFieldText(object, "device_id").value_or(QString());
    info.lanIp = claimFieldText(object, "lan_ip");
    info.claimCode = claimFieldText(object, "claim_code");
    info.claimedBy = claimFieldText(object, "claimed_by");
    // port stays empty when the key is missing.
    if (const auto port = object.find("port"); port != object.end())
        info.port = coerceClaimPort(*port);
    return info;
}

} // namespace kestrova
