/*
 * Turns realtime events into live notification entries and folds history pages and live entries
 * into the centre's state. liveEntryFromEvent builds an entry from an event's type, data and
 * timestamp. withLiveEntry and withFileChange put that entry in front, and withHistoryPage appends
 * pages while dropping duplicates found by id or by dedupeKey.
 */
#include "features/notifications/notifications_merge.h"

#include <QSet>

#include <algorithm>

namespace kestrova::notificationsmerge {
namespace {

// A member that is missing or is not a JSON string counts as absent, so a numeric "severity" is
// treated like no severity.
std::optional<QString> eventString(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::text(found->get<std::string>());
}

AppStatusTone alertTone(const Json &data)
{
    // Severity is compared in lower case, so "Critical" and "ERROR" both give danger.
    const QString severity = eventString(data, "severity").value_or(QString()).toLower();
    if (severity == QLatin1String("critical") || severity == QLatin1String("danger")
        || severity == QLatin1String("error"))
        return AppStatusTone::danger;
    if (severity == QLatin1String("warning"))
        return AppStatusTone::warning;
    if (severity == QLatin1String("info"))
        return AppStatusTone::info;
    // Without a recognised severity the alert type decides: "smart" gives danger, and anything
    // else, absent included, gives warning.
    return eventString(data, "alert_type") == QLatin1String("smart") ? AppStatusTone::danger : AppStatusTone::warning;
}

struct FileEventWording {
    const char *type;
    const char *subject;
    const char *word;
};

constexpr FileEventWording fileEventWordings[] = {
    {"file:created", "New file", "added"},
    {"file:renamed", "File renamed", "renamed"},
    {"file:moved", "File moved", "moved"},
    {"file:deleted", "File deleted", "deleted"},
};

FileEventWording fileEventWording(const QString &type)
{
    for (const FileEventWording &wording : fileEventWordings) {
        if (type == QLatin1String(wording.type))
            return wording;
    }
    // Any other type gets the generic wording with an empty type.
    return {"", "File updated", "updated"};
}

} // namespace

QString dedupeKey(const AppNotification &entry)
{
    // Microseconds become milliseconds, then whole two-minute buckets: 119000 ms falls in bucket 0
    // and 121000 ms in bucket 1, so entries seconds apart can still get different keys.
    const qint64 bucket = entry.createdAt.microsSinceEpoch() / 1000 / 120000;
    return entry.subject + QLatin1Char('|') + entry.body + QLatin1Char('|') + QString::number(bucket);
}

QList<AppNotification> withHistoryPage(const QList<AppNotification> &current, const QList<AppNotification> &page,
                                       bool reset)
{
    QSet<QString> ids;
    QSet<QString> keys;
    for (const AppNotification &entry : current) {
        ids.insert(entry.id);
        keys.insert(dedupeKey(entry));
    }
    // The current entries come first and keep their order; without reset the new ones simply
    // follow them.
    QList<AppNotification> merged = current;
    for (const AppNotification &entry : page) {
        if (!ids.contains(entry.id) && !keys.contains(dedupeKey(entry)))
            merged.append(entry);
    }
    if (reset) {
        std::stable_sort(merged.begin(), merged.end(),
                         [](const AppNotification &a, const AppNotification &b) { return a.createdAt > b.createdAt; });
    }
    return merged;
}

NotificationsState withLiveEntry(NotificationsState state, AppNotification entry)
{
    state.items.prepend(std::move(entry));
    // The cap cuts from the tail: with 100 entries the prepend makes 101 and the last one goes,
    // yet the unread count still rises.
    if (state.items.size() > maxItems)
        state.items.resize(maxItems);
    ++state.unread;
    state.error.reset();
    state.markError.reset();
    return state;
}

NotificationsState withFileChange(NotificationsState state, AppNotification entry)
{
    const auto same = std::find_if(state.items.begin(), state.items.end(), [&entry](const AppNotification &item) {
        // Only live entries are matched, so a history entry with the same text stays and the new
        // one is added beside it.
        return !item.fromHistory && item.subject == entry.subject && item.body == entry.body;
    });
    if (same == state.items.end())
        return withLiveEntry(std::move(state), std::move(entry));
    const bool wasUnread = !same->read;
    state.items.erase(same);
    state.items.prepend(std::move(entry));
    // Replacing an unread entry leaves the count as it was; replacing a read one adds one, since
    // the new entry is unread.
    if (!wasUnread)
        ++state.unread;
    state.error.reset();
    state.markError.reset();
    return state;
}

std::optional<AppNotification> liveEntryFromEvent(const Json &event, const QString &id, const Timestamp &now)
{
    const QString type = eventString(event, "type").value_or(QString());
    const auto dataMember = event.find("data");
    // A missing or non-object "data" becomes an empty object, so the lookups below find nothing.
    const Json data = dataMember != event.end() && dataMember->is_object() ? *dataMember : Json::object();
    const auto timestamp = eventString(event, "timestamp");
    const auto parsed = timestamp ? Timestamp::parseIso8601(*timestamp) : std::nullopt;

    AppNotification entry;
    entry.id = id;
    // A missing or unparsable timestamp falls back to the given time.
    entry.createdAt = parsed ? *parsed : now;
    if (type == QLatin1String("alert:new")) {
        entry.subject = QStringLiteral("Alert");
        entry.body = eventString(data, "message").value_or(QStringLiteral("System alert"));
        entry.tone = alertTone(data);
        return entry;
    }
    if (type.startsWith(QLatin1String("file:"))) {
        const auto system = data.find("system");
        // Events flagged as system changes make no entry.
        if (system != data.end() && system->is_boolean() && system->get<bool>())
            return std::nullopt;
        // "new_name" wins over "name"; with neither, the body is the subject alone, e.g. "File
        // moved", otherwise e.g. "report.pdf — moved".
        const QString name = eventString(data, "new_name").value_or(eventString(data, "name").value_or(QString()));
        const FileEventWording wording = fileEventWording(type);
        entry.subject = QString::fromLatin1(wording.subject);
        entry.body = name.isEmpty() ? entry.subject : name + QStringLiteral(" — ") + QString::fromLatin1(wording.word);
        entry.tone = AppStatusTone::info;
        return entry;
    }
    return std::nullopt;
}

} // namespace kestrova::notificationsmerge
