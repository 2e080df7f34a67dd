#pragma once

#include "core/http/http_client.h"
#include "core/notifications/app_notification.h"
#include "platform/json/json.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kestrova {

class Clock;

// The client of the active NAS's notification history. Entries are stamped
// with the device id of the NAS that was active when the repository was
// made. HTTP failures surface as ApiException, malformed answers as
// JsonDecodeError.
class NotificationsRepository {
public:
    static constexpr int pageSize = 20;
    static constexpr const char *notificationsPath = "/api/v1/notifications";
    static constexpr const char *unreadCountPath = "/api/v1/notifications/unread-count";
    static constexpr const char *readPath = "/api/v1/notifications/read";

    NotificationsRepository(std::shared_ptr<HttpClient> client, std::optional<QString> nasId, Clock &clock);

    // Pages count from 1; a full page of 20 means more may follow.
    QCoro::Task<NotificationHistoryPage> listHistory(int page);
    QCoro::Task<int> unreadCount();
    QCoro::Task<> markRead(QString id);
    QCoro::Task<> markAllRead();

    // One history object; throws JsonDecodeError without a text "id".
    AppNotification fromHistoryJson(const Json &object) const;

    const std::shared_ptr<HttpClient> &client() const { return _client; }

private:
    QCoro::Task<Json> sendForJson(QByteArray method, QString path, RequestBody body, RequestOptions options);

    std::shared_ptr<HttpClient> _client;
    std::optional<QString> _nasId;
    Clock &_clock;
};

// The repository of the active NAS's client: a new client (the route moved)
// makes a new repository, stamped with the active NAS's id of that moment.
class ActiveNotificationsRepository {
public:
    explicit ActiveNotificationsRepository(Container &container) : _container(container) {}

    // Shared, so that a request under way keeps the repository it began with.
    std::shared_ptr<NotificationsRepository> current();

private:
    Container &_container;
    std::shared_ptr<NotificationsRepository> _repository;
};

extern const Provider<ActiveNotificationsRepository> notificationsRepositoryProvider;

} // namespace kestrova
