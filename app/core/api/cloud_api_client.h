#pragma once

#include "core/api/cloud_api_exception.h"
#include "core/api/cloud_api_results.h"
#include "core/api/deletion_preview_entry.h"
#include "core/api/pool_choice.h"
#include "core/api/recovery_half.h"
#include "core/http/http_client.h"
#include "platform/time/timestamp.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kestrova {

class Clock;

// The one client of the maker's cloud account API: the account card, NAS
// registry members, tombstones and revocations, the cloud recovery half, and
// account deletion. It never retries, logs or caches; every call answers with
// a typed result or throws a CloudApiException.
class CloudApiClient : public QObject {
    Q_OBJECT
public:
    // The signed-in cloud user's ID token; nothing when there is none.
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    using AccountDeletedAction = std::function<void()>;

    struct Options {
        QString baseUrl;
        TokenSource tokenSource;
        AccountDeletedAction accountDeleted; // may be empty
        bool timeLimits = true;              // off under the UI test harness
    };

    CloudApiClient(Clock &clock, Options options);
    ~CloudApiClient() override;

    QCoro::Task<CardResult> getAccountCard();
    QCoro::Task<CardWriteResult> putAccountCard(Json card, std::optional<qint64> ifMatchVersion = std::nullopt,
                                                bool createOnly = false);
    QCoro::Task<MembersResult> getMembers(QString registryKey);
    QCoro::Task<std::optional<Json>> getTombstone(QString registryKey);
    QCoro::Task<> putRevocation(QString registryKey, Timestamp requestedAt, Timestamp expiresAt);
    QCoro::Task<> deleteRevocation(QString registryKey, QString userId);
    QCoro::Task<std::optional<RecoveryHalf>> getRecoveryHalf(QString nasDeviceId);
    QCoro::Task<> putRecoveryHalf(QString nasDeviceId, RecoveryHalf half);
    QCoro::Task<> deleteRecoveryHalf(QString nasDeviceId);
    QCoro::Task<QList<DeletionPreviewEntry>> deletionPreview();
    QCoro::Task<> deleteAccount(std::map<QString, PoolChoice> choices);

    bool isFinishingDeletion() const { return _finishing; }

signals:
    // A deletion finish ended with a failure other than a refusal of the
    // cloud (the application records it as an unhandled error).
    void deletionFinishFailed(QString message);

private:
    struct Answer;

    QCoro::Task<std::optional<QString>> token();
    // Sends with the token; every status is an answer, only transport
    // failures throw (HttpError).
    QCoro::Task<Answer> send(QByteArray method, QString path, QString token, RequestBody body = {},
                             HttpHeaders extraHeaders = {});
    QCoro::Task<> write(QByteArray method, QString path, RequestBody body, bool notFoundIsDone);
    QCoro::Task<> finishDeletion();

    Options _options;
    std::shared_ptr<HttpClient> _http;
    bool _finishing = false;
};

} // namespace kestrova
