/*
 * Exposes the notifications controller's state to QML as the singleton that the bell and the panel
 * read. Each entry becomes a map whose relative time label is computed from the clock when items
 * is read. Actions go to the controller as detached tasks logged under one component name, and
 * open also hands a tapped entry's destination to the push opener. Each controller change re-emits
 * changed, and emits unreadChanged only when the count has moved.
 */
#include "features/notifications/notification_centre.h"

#include "core/notifications/push_opener.h"
#include "core/notifications/relative_time_label.h"
#include "features/notifications/notifications_controller.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace kestrova {
namespace {

// The component name under which the detached tasks report failures.
const QString centreComponent = QStringLiteral("notifications");

} // namespace

const Provider<NotificationCentre> notificationCentreProvider{
    "notificationCentre", [](Container &c) { return std::make_unique<NotificationCentre>(c); }};

NotificationCentre::NotificationCentre(Container &container)
    : _container(container),
      _controller(container.read(notificationsControllerProvider)),
      _clock(container.read(clockProvider))
{
    connect(&_controller, &NotificationsController::changed, this, [this] {
        emit changed();
        // exchange stores the new count and returns the old one, so going from 3 to 2 emits
        // unreadChanged while a change that leaves 3 in place does not.
        if (std::exchange(_lastUnread, unread()) != unread())
            emit unreadChanged();
    });
    // Starts from the real count, so the first change compares against it and not against 0.
    _lastUnread = unread();
}

NotificationCentre *NotificationCentre::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto &centre = containerOf(qmlEngine).read(notificationCentreProvider);
    // The JS engine never deletes this object; the provider's instance stays the single one.
    QJSEngine::setObjectOwnership(&centre, QJSEngine::CppOwnership);
    return &centre;
}

int NotificationCentre::unread() const
{
    return _controller.state().unread;
}

QVariantList NotificationCentre::items() const
{
    // One now is used for every row, so all labels within a read agree; labels only move when
    // items is read again.
    const Timestamp now = _clock.now();
    QVariantList rows;
    for (const AppNotification &entry : _controller.state().items) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), entry.id},
            {QStringLiteral("subject"), entry.subject},
            {QStringLiteral("body"), entry.body},
            {QStringLiteral("timeLabel"), relativeTimeLabel(entry.createdAt, now)},
            {QStringLiteral("tone"), AppStatusToneColors::name(entry.tone)},
            {QStringLiteral("read"), entry.read},
            {QStringLiteral("lockAction"), entry.action == QLatin1String("lock_account")},
            {QStringLiteral("nasId"), entry.nasId.value_or(QString())},
        });
    }
    return rows;
}

bool NotificationCentre::isLoading() const
{
    return _controller.state().isLoading;
}

bool NotificationCentre::isLoadingMore() const
{
    return _controller.state().isLoadingMore;
}

bool NotificationCentre::hasMore() const
{
    return _controller.state().hasMore;
}

QString NotificationCentre::error() const
{
    return _controller.state().error.value_or(QString());
}

QString NotificationCentre::markError() const
{
    return _controller.state().markError.value_or(QString());
}

void NotificationCentre::loadInitial()
{
    detach(_controller.loadInitial(), this, centreComponent);
}

void NotificationCentre::loadMore()
{
    detach(_controller.loadMore(), this, centreComponent);
}

void NotificationCentre::markAllRead()
{
    detach(_controller.markAllRead(), this, centreComponent);
}

bool NotificationCentre::open(const QString &id)
{
    const auto &items = _controller.state().items;
    const auto entry = std::find_if(items.cbegin(), items.cend(), [&id](const AppNotification &e) { return e.id == id; });
    if (entry == items.cend())
        return false;
    // Copied before markRead runs, because it can publish a new state and replace the list that
    // entry points into.
    const std::optional<PushDest> dest = entry->dest;
    const std::optional<QString> nasId = entry->nasId;
    detach(_controller.markRead(id), this, centreComponent);
    // An entry without a destination, or one that points to the list itself, only gets marked, and
    // false keeps the panel open.
    if (!dest || *dest == PushDest::notifications)
        return false;
    detach(_container.read(pushOpenerProvider).open(PushTarget{*dest, nasId}), this, centreComponent);
    return true;
}

} // namespace kestrova
