/*
 * Talks to the active NAS's notification endpoints: paged history, unread count, and marking
 * entries read. ActiveNotificationsRepository hands out a NotificationsRepository bound to the
 * current HTTP client and NAS id, and builds a new one when the client changes. Every request goes
 * through sendForJson, which turns HttpError into ApiException and gives the decoded body. History
 * entries become AppNotification values, with the tone taken from their event type and the NAS id
 * the repository was built with.
 */
#include "core/notifications/notifications_repository.h"

#include "core/api/active_nas_dio.h"
#include "core/api/api_exception.h"
#include "core/http/http_error.h"
#include "core/notifications/active_nas_id.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {
namespace {

AppStatusTone toneOfEventType(const std::optional<QString> &type)
{
    // An absent type never equals a string, so it falls through to info, as any unknown type does.
    if (type == QLatin1String("drive_alert") || type == QLatin1String("storage_warning")
        || type == QLatin1String("sync_conflict"))
        return AppStatusTone::warning;
    if (type == QLatin1String("security"))
        return AppStatusTone::danger;
    if (type == QLatin1String("backup_result"))
        return AppStatusTone::success;
    return AppStatusTone::info;
}

std::optional<QString> stringMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    // An absent or non-string member gives none instead of throwing, so optional fields accept
    // nulls.
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::text(found->get<std::string>());
}

} // namespace

const Provider<ActiveNotificationsRepository> notificationsRepositoryProvider{
    "notificationsRepository", [](Container &c) { return std::make_unique<ActiveNotificationsRepository>(c); }};

std::shared_ptr<NotificationsRepository> ActiveNotificationsRepository::current()
{
    const std::shared_ptr<HttpClient> &client = _container.read(dioProvider).client();
    // The NAS id is read only here, so a cached repository keeps the id that belonged to its
    // client; callers still holding an older pointer keep using the old client.
    if (!_repository || _repository->client() != client) {
        _repository = std::make_shared<NotificationsRepository>(client, _container.read(activeNasIdProvider)(),
                                                                _container.read(clockProvider));
    }
    return _repository;
}

NotificationsRepository::NotificationsRepository(std::shared_ptr<HttpClient> client, std::optional<QString> nasId,
                                                 Clock &clock)
    : _client(std::move(client)), _nasId(std::move(nasId)), _clock(clock)
{
}

QCoro::Task<Json> NotificationsRepository::sendForJson(QByteArray method, QString path, RequestBody body,
                                                       RequestOptions options)
{
    std::optional<HttpResponse> answer;
    try {
        answer = co_await _client->send(std::move(method), std::move(path), std::move(body), std::move(options));
    } catch (const HttpError &error) {
        // Only HttpError is translated; any other failure passes unchanged.
        throw ApiException::fromDioError(error);
    }
    const Json *decoded = answer->json();
    // A body that did not decode as JSON becomes a null Json, which the callers' requireObject
    // then rejects.
    co_return decoded ? *decoded : Json();
}

QCoro::Task<NotificationHistoryPage> NotificationsRepository::listHistory(int page)
{
    RequestOptions options;
    options.query.addQueryItem(QStringLiteral("page"), QString::number(page));
    auto request = sendForJson(QByteArrayLiteral("GET"), QString::fromLatin1(notificationsPath), RequestBody(),
                               std::move(options));
    const Json answer = co_await std::move(request);
    json::requireObject(answer, "the NAS's notification page");
    NotificationHistoryPage result;
    const auto items = answer.find("items");
    // A missing or null items member gives an empty page rather than an error.
    if (items != answer.end() && !items->is_null()) {
        if (!items->is_array())
            throw JsonDecodeError("the notification page's items are not a list");
        for (const Json &item : *items)
            result.items.append(fromHistoryJson(json::requireObject(item, "a notification")));
    }
    // A full page is taken as a sign of more pages: exactly pageSize items sets hasMore, so a last
    // page of exactly that size costs one extra, empty fetch.
    result.hasMore = result.items.size() == pageSize;
    co_return result;
}

QCoro::Task<int> NotificationsRepository::unreadCount()
{
    auto request = sendForJson(QByteArrayLiteral("GET"), QString::fromLatin1(unreadCountPath), RequestBody(),
                               RequestOptions());
    const Json answer = co_await std::move(request);
    co_return int(json::readInt(json::requireObject(answer, "the NAS's unread count"), "count"));
}

QCoro::Task<> NotificationsRepository::markRead(QString id)
{
    // Built apart: GCC 12 mishandles temporaries inside a co_await expression.
    auto request = sendForJson(QByteArrayLiteral("POST"), QString::fromLatin1(readPath),
                               RequestBody::fromJson(Json{{"id", json::utf8(id)}}), RequestOptions());
    co_await std::move(request);
}

QCoro::Task<> NotificationsRepository::markAllRead()
{
    auto request = sendForJson(QByteArrayLiteral("POST"), QString::fromLatin1(readPath),
                               RequestBody::fromJson(Json{{"all", true}}), RequestOptions());
    co_await std::move(request);
}

AppNotification NotificationsRepository::fromHistoryJson(const Json &object) const
{
    AppNotification entry;
    // Only id goes through requireString; subject and body use readString.
    entry.id = json::requireString(object, "id");
    entry.subject = json::readString(object, "subject");
    entry.body = json::readString(object, "body");
    const auto createdAt = stringMember(object, "created_at");
    const auto parsed = createdAt ? Timestamp::parseIso8601(*createdAt) : std::nullopt;
    // A missing or unparseable time falls back to the clock's current local time.
    entry.createdAt = parsed ? *parsed : _clock.now().toLocal();
    const auto readAt = object.find("read_at");
    // Any non-null read_at marks the entry read; its value is not used.
    entry.read = readAt != object.end() && !readAt->is_null();
    const auto data = object.find("data");
    // Action and destination come only from an object-valued data member; data of any other shape
    // is ignored.
    if (data != object.end() && data->is_object()) {
        entry.action = stringMember(*data, "action");
        if (const auto dest = stringMember(*data, "dest"))
            entry.dest = parsePushDest(*dest);
    }
    entry.tone = toneOfEventType(stringMember(object, "event_type"));
    // The entry is tagged with the NAS id captured when this repository was built.
    entry.nasId = _nasId;
    entry.fromHistory = true;
    return entry;
}

} // namespace kestrova
