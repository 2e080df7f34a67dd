#pragma once

#include "core/notifications/push_dest.h"
#include "core/theme/app_status_tone.h"
#include "platform/time/timestamp.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrova {

// One entry of the notification centre: from the NAS's history, or made
// here from a realtime event ("n" and a counter as its id).
struct AppNotification {
    QString id;
    QString subject;
    QString body;
    Timestamp createdAt;
    AppStatusTone tone = AppStatusTone::info;
    bool read = false;
    // Only "lock_account" has an effect.
    std::optional<QString> action;
    // The NAS whose history the entry came from.
    std::optional<QString> nasId;
    std::optional<PushDest> dest;
    bool fromHistory = false;

    AppNotification asRead() const
    {
        AppNotification copy = *this;
        copy.read = true;
        return copy;
    }

    bool operator==(const AppNotification &) const = default;
};

struct NotificationHistoryPage {
    QList<AppNotification> items;
    bool hasMore = false;
};

} // namespace kestrova
