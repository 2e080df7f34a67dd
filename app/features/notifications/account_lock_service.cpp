/*
 * Runs the account lock in order: it checks the notification's NAS against the active one, reads
 * the push token, asks the NAS to lock, and deletes the cloud half of the recovery key only when
 * the NAS reports that phone recovery was on. The provider fills each operation with a lambda that
 * looks up its service in the container when it is called.
 */
#include "features/notifications/account_lock_service.h"

#include "core/notifications/active_nas_id.h"
#include "core/e2ee/e2ee_recovery_service.h"
#include "core/notifications/push_service.h"
#include "features/auth/auth_repository.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

namespace kestrova {

const Provider<AccountLockService> accountLockServiceProvider{"accountLockService", [](Container &c) {
    AccountLockService::Operations operations;
    operations.activeNasId = c.read(activeNasIdProvider);
    // The lambdas hold the container by reference, so it must outlive this service.
    operations.pushToken = [&c] { return c.read(fcmServiceProvider).currentTokenForLogout(); };
    operations.lockAtNas = [&c](QString notificationId, std::optional<QString> pushToken) {
        return c.read(authRepositoryProvider).lockAccount(std::move(notificationId), std::move(pushToken));
    };
    operations.deleteCloudHalf = [&c] { return c.read(e2eeRecoveryServiceProvider).deleteCloudHalf(); };
    return std::make_unique<AccountLockService>(std::move(operations));
}};

QCoro::Task<AccountLockResult> AccountLockService::lock(QString notificationId, std::optional<QString> nasId)
{
    // A notification without a NAS id skips the check; with one, a missing active NAS also counts
    // as a mismatch.
    if (nasId && *nasId != _operations.activeNasId())
        throw LockNasMismatch();
    std::optional<QString> pushToken;
    try {
        // A failed token read is logged, and the lock goes on without a token.
        pushToken = co_await _operations.pushToken();
    } catch (...) {
        ignoreFailure(QStringLiteral("account_lock"), QStringLiteral("reading the push token"));
    }
    // A refusal from the NAS is not caught here and reaches the caller unchanged.
    const bool recoveryWasOn = co_await _operations.lockAtNas(std::move(notificationId), std::move(pushToken));
    if (!recoveryWasOn)
        co_return AccountLockResult{};
    bool cloudHalfFailed = false;
    // A failure here does not undo the lock; it is only reported in the result so that
    // retryCloudHalf can be offered.
    try {
        co_await _operations.deleteCloudHalf();
    } catch (...) {
        cloudHalfFailed = true;
    }
    co_return AccountLockResult{.recoveryWasOn = true, .cloudHalfFailed = cloudHalfFailed};
}

QCoro::Task<> AccountLockService::retryCloudHalf()
{
    // Unlike in lock, a failure here reaches the caller.
    return _operations.deleteCloudHalf();
}

} // namespace kestrova
