#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kestrova {

// The notification belongs to another NAS than the active one.
class LockNasMismatch : public std::runtime_error {
public:
    LockNasMismatch() : std::runtime_error("the notification belongs to another NAS") {}
};

struct AccountLockResult {
    // The NAS turned phone recovery off.
    bool recoveryWasOn = false;
    // Removing the cloud half of the recovery key failed.
    bool cloudHalfFailed = false;

    bool operator==(const AccountLockResult &) const = default;
};

// "This wasn't me": the NAS signs out every other device of the account and
// switches off what was made since the alert, then the cloud half of the
// recovery key goes when phone recovery was on.
class AccountLockService {
public:
    struct Operations {
        std::function<std::optional<QString>()> activeNasId;
        std::function<QCoro::Task<std::optional<QString>>()> pushToken;
        // Gives whether phone recovery was on.
        std::function<QCoro::Task<bool>(QString notificationId, std::optional<QString> pushToken)> lockAtNas;
        std::function<QCoro::Task<>()> deleteCloudHalf;
    };

    explicit AccountLockService(Operations operations) : _operations(std::move(operations)) {}

    // Throws LockNasMismatch before any request for another NAS's
    // notification, and the NAS's refusal as it came.
    QCoro::Task<AccountLockResult> lock(QString notificationId, std::optional<QString> nasId);
    QCoro::Task<> retryCloudHalf();

private:
    Operations _operations;
};

extern const Provider<AccountLockService> accountLockServiceProvider;

} // namespace kestrova
