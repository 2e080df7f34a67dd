#pragma once

#include "core/notifications/app_notification.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrova {

// What the notification centre shows; replaced whole on every change.
struct NotificationsState {
    QList<AppNotification> items;
    int unread = 0;
    // The last history page read; pages count from 1.
    int page = 0;
    bool hasMore = true;
    bool isLoading = false;
    bool isLoadingMore = false;
    // The last failure of reading the history.
    std::optional<QString> error;
    // A mark that the NAS refused; the entries were put back as they were.
    std::optional<QString> markError;

    bool operator==(const NotificationsState &) const = default;
};

} // namespace kestrova
