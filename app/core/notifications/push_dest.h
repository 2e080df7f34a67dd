#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// The screens a NAS notification can point to, in their wire order.
enum class PushDest { reports, diskHealth, drives, sharedWithMe, myShares, sync, backup, notifications, trash, update };

QString pushDestWireName(PushDest dest);
// The destination of a wire name; any other text is the notification list.
PushDest parsePushDest(const QString &text);

// Where a tapped notification leads: a screen, about a NAS when it names one.
struct PushTarget {
    PushDest dest = PushDest::notifications;
    std::optional<QString> nasId;

    // "push:" destination [":" NAS id]; none for any other payload.
    static std::optional<PushTarget> fromPayload(const QString &payload);

    bool operator==(const PushTarget &) const = default;
};

} // namespace kestrova
