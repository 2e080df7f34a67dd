#include "core/discovery/local_claim_info.h"

#include <cmath>
#include <limits>

namespace kestrova {
namespace {

// Any present value as text: strings as they are, numbers and booleans as
// written, objects and arrays as compact JSON. Null counts as absent.
std::optional<QString> textOf(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return json::compact(*found);
}

std::optional<int> truncatedPort(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double truncated = std::trunc(value);
    if (truncated < std::numeric_limits<int>::min() || truncated > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(truncated);
}

std::optional<int> portOf(const Json &object)
{
    const auto found = object.find("port");
    if (found == object.end())
        return std::nullopt;
    if (found->is_number())
        return truncatedPort(found->get<double>());
    if (found->is_string()) {
        bool ok = false;
        const double value = QString::fromStdString(found->get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return truncatedPort(value);
    }
    return std::nullopt;
}

} // namespace

LocalClaimInfo LocalClaimInfo::fromJson(const Json &object)
{
    LocalClaimInfo info;
    if (!object.is_object())
        return info;
    info.status = textOf(object, "status").value_or(QStringLiteral("unavailable"));
    info.name = textOf(object, "name").value_or(QString());
    info.deviceId = textOf(object, "device_id").value_or(QString());
    info.lanIp = textOf(object, "lan_ip");
    info.claimCode = textOf(object, "claim_code");
    info.claimedBy = textOf(object, "claimed_by");
    info.port = portOf(object);
    return info;
}

} // namespace kestrova
