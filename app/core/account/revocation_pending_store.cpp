/*
 * Persists the queue of revocations to resend as one JSON array under a single secure-storage key.
 * add and remove read the whole list, change it in memory and write it all back through store.
 * read turns missing, unparseable or unreadable data into an empty list, and every storage failure
 * is logged and swallowed, so callers never see storage errors.
 */
#include "core/account/revocation_pending_store.h"

#include "core/storage/secure_storage_provider.h"
#include "platform/json/json.h"
#include "platform/logging/ignore_failure.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

const QString pendingRevocationsKey = QString::fromLatin1(RevocationPendingStore::storageKey);

QList<PendingRevocation> pendingFromJson(const std::optional<Json> &array)
{
    QList<PendingRevocation> pending;
    // Anything but an array, including text that did not parse, reads as an empty queue.
    if (!array || !array->is_array())
        return pending;
    for (const Json &element : *array) {
        // Bad elements are skipped one by one rather than discarding the list. Example: [5,
        // {"device_id":""}, {"device_id":"x"}] yields only device x, without a key.
        if (!element.is_object())
            continue;
        const auto device = element.find("device_id");
        if (device == element.end() || !device->is_string() || device->get_ref<const std::string &>().empty())
            continue;
        std::optional<QString> registryKey;
        // A registry_key that is not a string is treated as absent.
        if (const auto key = element.find("registry_key"); key != element.end() && key->is_string())
            registryKey = json::text(key->get_ref<const std::string &>());
        pending.append({json::text(device->get_ref<const std::string &>()), std::move(registryKey)});
    }
    return pending;
}

Json pendingToJson(const QList<PendingRevocation> &pending)
{
    Json array = Json::array();
    for (const PendingRevocation &revocation : pending) {
        Json element{{"device_id", json::utf8(revocation.deviceId)}};
        // An absent key is omitted rather than written as null, and pendingFromJson reads the
        // omission back as absent.
        if (revocation.registryKey)
            element["registry_key"] = json::utf8(*revocation.registryKey);
        array.push_back(std::move(element));
    }
    return array;
}

} // namespace

QCoro::Task<QList<PendingRevocation>> RevocationPendingStore::read() const
{
    try {
        auto reading = _storage.read(pendingRevocationsKey);
        const std::optional<QString> text = co_await std::move(reading);
        if (!text)
            co_return QList<PendingRevocation>();
        co_return pendingFromJson(json::parse(text->toUtf8()));
    } catch (...) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("reading the pending revocations"));
        co_return QList<PendingRevocation>();
    }
}

QCoro::Task<> RevocationPendingStore::add(QString deviceId, std::optional<QString> registryKey)
{
    auto reading = read();
    QList<PendingRevocation> pending = co_await std::move(reading);
    // A device already queued keeps its first key; the new key is dropped.
    for (const PendingRevocation &queued : std::as_const(pending)) {
        if (queued.deviceId == deviceId)
            co_return;
    }
    pending.append({std::move(deviceId), std::move(registryKey)});
    auto storing = store(std::move(pending));
    co_await std::move(storing);
}

QCoro::Task<> RevocationPendingStore::remove(QString deviceId)
{
    auto reading = read();
    QList<PendingRevocation> pending = co_await std::move(reading);
    const auto removed =
        pending.removeIf([&deviceId](const PendingRevocation &queued) { return queued.deviceId == deviceId; });
    // Nothing matched, so storage is not written.
    if (removed == 0)
        co_return;
    auto storing = store(std::move(pending));
    co_await std::move(storing);
}

QCoro::Task<> RevocationPendingStore::clear()
{
    try {
        // Removes the key entirely; a later read finds no text and answers empty.
        auto removing = _storage.remove(pendingRevocationsKey);
        co_await std::move(removing);
    } catch (...) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("clearing the pending revocations"));
    }
}

QCoro::Task<> RevocationPendingStore::store(QList<PendingRevocation> pending)
{
    try {
        // The whole list is rewritten each time, including when a remove left it empty.
        auto writing = _storage.write(pendingRevocationsKey, json::compact(pendingToJson(pending)));
        co_await std::move(writing);
    } catch (...) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("storing the pending revocations"));
    }
}

const Provider<RevocationPendingStore> revocationPendingStoreProvider{
    "revocationPendingStore",
    [](Container &c) { return std::make_unique<RevocationPendingStore>(c.read(secureStorageProvider)); }};

} // namespace kestrova
