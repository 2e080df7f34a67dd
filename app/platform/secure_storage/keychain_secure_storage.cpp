#include "platform/secure_storage/keychain_secure_storage.h"

#include "platform/json/json.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

#include <memory>

namespace kestrova {
namespace {

SecureStorageError storageError(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::AccessDeniedByUser:
        return SecureStorageError(SecureStorageError::userCancelled, job.errorString());
    case QKeychain::AccessDenied:
        return SecureStorageError(SecureStorageError::authenticationFailed, job.errorString());
    case QKeychain::NoBackendAvailable:
        return SecureStorageError(SecureStorageError::unavailable, job.errorString());
    default:
        return SecureStorageError(SecureStorageError::failed, job.errorString());
    }
}

template <class JobType>
std::unique_ptr<JobType> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<JobType>(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<> finish(QKeychain::Job &job)
{
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::readEntry(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await finish(*job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw storageError(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStorage::writeEntry(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await finish(*job);
    if (job->error() != QKeychain::NoError)
        throw storageError(*job);
}

QCoro::Task<> KeychainSecureStorage::deleteEntry(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await finish(*job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw storageError(*job);
}

QCoro::Task<> KeychainSecureStorage::loadIndex()
{
    if (_index)
        co_return;
    const auto stored = co_await readEntry(QString::fromLatin1(indexKey));
    if (_index) // another call loaded it meanwhile
        co_return;
    QStringList keys;
    if (stored) {
        const auto document = Json::parse(json::utf8(*stored), nullptr, false);
        if (document.is_array())
            for (const auto &key : document)
                if (key.is_string())
                    keys.append(json::text(key.get<std::string>()));
    }
    _index = keys;
}

QCoro::Task<> KeychainSecureStorage::saveIndex()
{
    // One save at a time; changes made while saving are written by a second round.
    _indexDirty = true;
    if (_indexSaving)
        co_return;
    _indexSaving = true;
    try {
        while (_indexDirty) {
            _indexDirty = false;
            Json keys = Json::array();
            for (const QString &key : *_index)
                keys.push_back(json::utf8(key));
            co_await writeEntry(QString::fromLatin1(indexKey), json::compact(keys));
        }
    } catch (...) {
        _indexSaving = false;
        throw;
    }
    _indexSaving = false;
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    co_return co_await readEntry(key);
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    co_await loadIndex();
    co_await writeEntry(key, value);
    if (!_index->contains(key)) {
        _index->append(key);
        co_await saveIndex();
    }
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    co_await loadIndex();
    co_await deleteEntry(key);
    if (_index->removeAll(key) > 0)
        co_await saveIndex();
}

QCoro::Task<QMap<QString, QString>> KeychainSecureStorage::readAll()
{
    co_await loadIndex();
    QMap<QString, QString> values;
    const QStringList keys = *_index;
    for (const QString &key : keys)
        if (auto value = co_await readEntry(key))
            values.insert(key, *value);
    co_return values;
}

} // namespace kestrova
