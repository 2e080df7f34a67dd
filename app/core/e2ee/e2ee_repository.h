#pragma once

#include "core/e2ee/recovery_release.h"
#include "core/e2ee/recovery_status.h"
#include "core/e2ee/wrapped_keys.h"
#include "core/http/http_client.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

// The client of the active NAS's encryption endpoints: the user's key record
// and the NAS half of phone recovery. Every request goes through the active
// NAS's client as it is at the time of the call.
//
// Failures: an HTTP failure throws its ApiException (the one exception is
// getKeys on "NOT_FOUND_E2EE_KEYS"); an answer of the wrong shape throws
// JsonDecodeError, or E2eeFormatException for Argon2id settings out of bounds.
class E2eeRepository {
public:
    using ClientSource = std::function<std::shared_ptr<HttpClient>()>;

    explicit E2eeRepository(ClientSource activeNasClient);

    // None while encryption is not set up.
    QCoro::Task<std::optional<WrappedKeys>> getKeys();
    // Answers the record the NAS stored.
    QCoro::Task<WrappedKeys> putKeys(WrappedKeys record);
    QCoro::Task<RecoveryStatus> getRecovery();
    // The three values in base64.
    QCoro::Task<> putRecovery(QString escrowId, QString rkNas, QString wrappedMasterKey);
    QCoro::Task<> deleteRecovery();
    QCoro::Task<RecoveryRelease> release(QString reauthToken);

    static constexpr char keysPath[] = "/api/v1/e2ee/keys";
    static constexpr char recoveryPath[] = "/api/v1/e2ee/recovery";
    static constexpr char releasePath[] = "/api/v1/e2ee/recovery/release";
    static constexpr char keysMissingCode[] = "NOT_FOUND_E2EE_KEYS";

private:
    // The answer's JSON body (null when it has none).
    QCoro::Task<Json> send(QByteArray method, QString path, RequestBody body = {});

    ClientSource _activeNasClient;
};

extern const Provider<E2eeRepository> e2eeRepositoryProvider;

} // namespace kestrova
