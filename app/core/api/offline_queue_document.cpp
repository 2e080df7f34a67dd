/*
 * Converts the offline queue's stored document to and from JSON. Writing turns each queued or
 * rejected change into an object with its id, type name, payload, NAS, namespace and attempt
 * count. Reading walks the "queue" and "rejected" arrays one entry at a time and skips any entry
 * that lacks a string id, a known type name or an object payload. Queued changes that name no NAS
 * are moved to the rejected list, after the stored rejections.
 */
#include "core/api/offline_queue_document.h"

#include <limits>

namespace kestrova {
namespace {

Json toJson(const QueuedMutation &mutation)
{
    return Json{{"id", json::utf8(mutation.id)},
                {"type", json::utf8(mutationTypeName(mutation.type))},
                {"payload", mutation.payload},
                {"nasId", json::utf8(mutation.nasId)},
                {"namespace", json::utf8(mutation.userNamespace)},
                {"attempts", mutation.attempts}};
}

Json toJson(const std::vector<QueuedMutation> &mutations)
{
    Json list = Json::array();
    for (const auto &mutation : mutations)
        list.push_back(toJson(mutation));
    return list;
}

QString optionalText(const Json &entry, const char *key)
{
    const auto value = entry.find(key);
    // A missing key, or a value that is not a string (null, a number), reads as an empty text; for
    // "nasId" that empty text is what fromJson takes as a change with no NAS.
    return value != entry.end() && value->is_string() ? json::text(value->get<std::string>()) : QString();
}

std::optional<QueuedMutation> readEntry(const Json &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto id = entry.find("id");
    const auto type = entry.find("type");
    const auto payload = entry.find("payload");
    // All three are required: an entry without them could not be sent, so only that entry is
    // dropped rather than failing the whole document.
    if (id == entry.end() || !id->is_string() || type == entry.end() || !type->is_string()
        || payload == entry.end() || !payload->is_object())
        return std::nullopt;
    // A type name that mutationTypeFromName does not know drops the entry as well.
    const auto kind = mutationTypeFromName(json::text(type->get<std::string>()));
    if (!kind)
        return std::nullopt;
    QueuedMutation mutation{json::text(id->get<std::string>()), *kind, *payload};
    mutation.nasId = optionalText(entry, "nasId");
    mutation.userNamespace = optionalText(entry, "namespace");
    // Only an unsigned integer counts; anything else leaves the attempts as QueuedMutation sets
    // them. A value above int's range is clamped, so 5000000000 becomes 2147483647 rather than
    // wrapping to a negative count.
    if (const auto attempts = entry.find("attempts"); attempts != entry.end() && attempts->is_number_unsigned())
        mutation.attempts = int(std::min<quint64>(attempts->get<quint64>(), std::numeric_limits<int>::max()));
    return mutation;
}

std::vector<QueuedMutation> readList(const Json &document, const char *key)
{
    std::vector<QueuedMutation> mutations;
    const auto list = document.find(key);
    if (list == document.end() || !list->is_array())
        return mutations;
    // Unreadable entries are skipped one by one, so the rest of the list survives them.
    for (const Json &entry : *list)
        if (auto mutation = readEntry(entry))
            mutations.push_back(std::move(*mutation));
    return mutations;
}

} // namespace

Json OfflineQueueDocument::toJson() const
{
    return Json{{"counter", counter}, {"queue", kestrova::toJson(queue)}, {"rejected", kestrova::toJson(rejected)}};
}

OfflineQueueDocument OfflineQueueDocument::fromJson(const Json &stored)
{
    OfflineQueueDocument document;
    // A missing counter, or one that is not an unsigned number, leaves it at 0.
    if (const auto counter = stored.find("counter"); counter != stored.end() && counter->is_number_unsigned())
        document.counter = counter->get<quint64>();
    // Stored rejections are read first, so that queued changes without a NAS land behind them.
    document.rejected = readList(stored, "rejected");
    // The order of the changes that do name a NAS is kept, since replays send them in this order.
    for (auto &mutation : readList(stored, "queue")) {
        if (mutation.nasId.isEmpty())
            document.rejected.push_back(std::move(mutation));
        else
            document.queue.push_back(std::move(mutation));
    }
    return document;
}

} // namespace kestrova
