#pragma once

#include "core/notifications/app_notification.h"
#include "features/notifications/notifications_state.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrova {

// How the centre joins history pages and live events; pure, so that the
// rules can be checked case by case.
namespace notificationsmerge {

inline constexpr qsizetype maxItems = 100;

// Subject, body and the two-minute bucket of the creation time.
QString dedupeKey(const AppNotification &entry);

// `current` followed by the entries of `page` that match none of `current`
// by id or key (entries of the page are not compared with each other);
// newest first when `reset`, keeping the order of equal times.
QList<AppNotification> withHistoryPage(const QList<AppNotification> &current, const QList<AppNotification> &page,
                                       bool reset);

// The entry first, the list cut to 100, one more unread.
NotificationsState withLiveEntry(NotificationsState state, AppNotification entry);
// The same, but a live entry of equal subject and body is replaced (the
// length stays) and counts as unread only once.
NotificationsState withFileChange(NotificationsState state, AppNotification entry);

// The entry a realtime event makes, given the id it takes; none for events
// that make none.
std::optional<AppNotification> liveEntryFromEvent(const Json &event, const QString &id, const Timestamp &now);

} // namespace notificationsmerge
} // namespace kestrova
