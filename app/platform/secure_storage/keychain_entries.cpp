/*
 * Runs each operation as a qtkeychain job for one key under the service name. makeJob sets the job
 * up, and finish starts it and suspends until its finished signal. The job's error then decides
 * between a result, an empty answer and a thrown SecureStorageError.
 */
#include "platform/secure_storage/keychain_entries.h"

#include "platform/secure_storage/secure_storage.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

#include <memory>

namespace kestrova {
namespace {

// Maps qtkeychain errors to SecureStorageError codes; of these, only the first two count as
// refusals.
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
    // The unique_ptr owns the job, so the job must not delete itself when finished while the
    // caller still reads its error.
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

QCoro::Task<std::optional<QString>> KeychainEntries::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await finish(*job);
    // A missing entry is an empty answer, not a failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw storageError(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainEntries::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await finish(*job);
    if (job->error() != QKeychain::NoError)
        throw storageError(*job);
}

QCoro::Task<> KeychainEntries::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await finish(*job);
    // Removing a missing entry succeeds.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw storageError(*job);
}

} // namespace kestrova
