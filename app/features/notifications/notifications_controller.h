#pragma once

#include "features/notifications/notifications_state.h"
#include "platform/json/json.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace kestrova {

class ActiveNotificationsRepository;
class Clock;

// The notification centre: the active NAS's history, read page by page and
// merged with live entries made from realtime events, the unread count and
// the marks. A reload keeps the live entries and replaces the history; only
// the newest reload publishes (its generation), and a result is merged with
// the list as it is when the result arrives.
class NotificationsController : public QObject {
    Q_OBJECT
public:
    NotificationsController(ActiveNotificationsRepository &repository, Clock &clock);
    ~NotificationsController() override;

    const NotificationsState &state() const { return _state; }

    // Reloads from page 1 with the unread count.
    QCoro::Task<> loadInitial();
    // The next page, unless a read runs or the NAS has no more.
    QCoro::Task<> loadMore();
    // Failures leave the count as it is.
    QCoro::Task<> refreshUnreadCount();
    // Marked at once; a refusal by the NAS puts the entries back and says so.
    QCoro::Task<> markRead(QString id);
    QCoro::Task<> markAllRead();

    // The live entry of a realtime event. Every event with a type takes the
    // next live id, whether it makes an entry or not.
    std::optional<AppNotification> fromEvent(const Json &event);
    void append(AppNotification entry);
    void appendFileChange(AppNotification entry);

    // Forgets every entry and drops the reads under way (another user signs in).
    void clear();

signals:
    void changed();

private:
    QCoro::Task<> fetch(bool reset);
    void publish(NotificationsState next);
    void publishMarkFailure(std::exception_ptr failure, const QString &fallback,
                            const QList<AppNotification> &before);

    ActiveNotificationsRepository &_repository;
    Clock &_clock;
    NotificationsState _state;
    quint64 _liveCounter = 0;
    quint64 _loadGeneration = 0;
};

extern const Provider<NotificationsController> notificationsControllerProvider;

} // namespace kestrova
