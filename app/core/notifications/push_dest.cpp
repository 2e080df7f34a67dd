/*
 * Translates push destinations to and from their wire names through one shared table, and reads
 * "push:" payloads into a target. Unknown names never fail: both lookups fall back to the
 * notification list.
 */
#include "core/notifications/push_dest.h"

#include <array>
#include <utility>

namespace kestrova {
namespace {

constexpr std::array<std::pair<PushDest, const char *>, 10> pushDestWireNames{{
    {PushDest::reports, "reports"},
    {PushDest::diskHealth, "disk_health"},
    {PushDest::drives, "drives"},
    {PushDest::sharedWithMe, "shared_with_me"},
    {PushDest::myShares, "my_shares"},
    {PushDest::sync, "sync"},
    {PushDest::backup, "backup"},
    {PushDest::notifications, "notifications"},
    {PushDest::trash, "trash"},
    {PushDest::update, "update"},
}};

} // namespace

QString pushDestWireName(PushDest dest)
{
    // Linear search of the ten-entry table; the first matching entry wins.
    for (const auto &[value, name] : pushDestWireNames) {
        if (value == dest)
            return QString::fromLatin1(name);
    }
    // Reached only for a value missing from the table.
    return QStringLiteral("notifications");
}

PushDest parsePushDest(const QString &text)
{
    for (const auto &[value, name] : pushDestWireNames) {
        if (text == QLatin1String(name))
            return value;
    }
    return PushDest::notifications;
}

std::optional<PushTarget> PushTarget::fromPayload(const QString &payload)
{
    // Example: "push:drives:abc" gives drives about "abc"; "push:drives:" gives drives with no
    // NAS; "push:" gives the notification list.
    static const QString prefix = QStringLiteral("push:");
    if (!payload.startsWith(prefix))
        return std::nullopt;
    const QString rest = payload.mid(prefix.size());
    // Only the first colon splits, so a NAS id may itself contain colons.
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return PushTarget{parsePushDest(rest), std::nullopt};
    const QString nasId = rest.mid(colon + 1);
    return PushTarget{parsePushDest(rest.left(colon)), nasId.isEmpty() ? std::nullopt : std::optional(nasId)};
}

} // namespace kestrova
