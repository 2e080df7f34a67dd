/*
 * Stores secrets one entry per key and keeps the list of keys as a JSON array of strings in the
 * entry named indexKey. The index is read once and cached in _index. write and remove each take a
 * turn of _changes before they update entry and index, while read goes straight to the store.
 */
#include "platform/secure_storage/keychain_secure_storage.h"

#include "platform/json/json.h"
#include "platform/secure_storage/keychain_entries.h"

namespace kestrova {

KeychainSecureStorage::KeychainSecureStorage(QString service)
    : KeychainSecureStorage(std::make_shared<KeychainEntries>(std::move(service)))
{
}

KeychainSecureStorage::KeychainSecureStorage(std::shared_ptr<CredentialEntries> entries) : _entries(std::move(entries))
{
}

QCoro::Task<> KeychainSecureStorage::loadIndex()
{
    if (_index)
        co_return;
    const auto stored = co_await _entries->read(QString::fromLatin1(indexKey));
    if (_index) // another call loaded it meanwhile
        co_return;
    QStringList keys;
    // A missing, unparsable or non-array index reads as empty, and non-string members are skipped.
    if (stored) {
        const std::optional<Json> document = json::parse(json::utf8(*stored));
        if (document && document->is_array())
            for (const auto &key : *document)
                if (key.is_string())
                    keys.append(json::text(key.get<std::string>()));
    }
    _index = keys;
}

QCoro::Task<> KeychainSecureStorage::storeIndex(QStringList keys)
{
    Json stored = Json::array();
    for (const QString &key : keys)
        stored.push_back(json::utf8(key));
    co_await _entries->write(QString::fromLatin1(indexKey), json::compact(stored));
    // The cache changes only after the store accepted the write, so a failed write leaves the
    // cache as it was.
    _index = std::move(keys);
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    co_return co_await _entries->read(key);
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    const TurnQueue::Turn turn = co_await _changes.next();
    co_await loadIndex();
    // Listed first: stopped in between, the key is listed without an entry.
    if (!_index->contains(key)) {
        // For the index ["a"], write("b") stores ["a", "b"] and then entry b; a key already listed
        // is not listed twice.
        QStringList listed = *_index;
        listed.append(key);
        co_await storeIndex(std::move(listed));
    }
    co_await _entries->write(key, value);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    const TurnQueue::Turn turn = co_await _changes.next();
    co_await loadIndex();
    // Unlisted last: stopped in between, the key is listed without an entry.
    co_await _entries->remove(key);
    if (_index->contains(key)) {
        QStringList rest = *_index;
        rest.removeAll(key);
        co_await storeIndex(std::move(rest));
    }
}

QCoro::Task<QMap<QString, QString>> KeychainSecureStorage::readAll()
{
    co_await loadIndex();
    QMap<QString, QString> values;
    // readAll takes no turn, so it works on a copy of the index taken here.
    const QStringList keys = *_index;
    for (const QString &key : keys) // a listed key without its entry is skipped
        if (auto value = co_await _entries->read(key))
            values.insert(key, *value);
    co_return values;
}

} // namespace kestrova
