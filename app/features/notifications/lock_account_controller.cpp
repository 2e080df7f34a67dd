/*
 * Drives the QML lock dialog through confirm, working, done and error. start runs runLock as a
 * detached task that awaits the service and stores either the result or a failure sentence, and
 * retryCloudHalf repeats only the cloud-half deletion. The service is taken from the container
 * found for this object at componentComplete; without one, both actions do nothing. Each task
 * keeps a QPointer to the controller and stops after its await if the dialog has been destroyed.
 */
#include "features/notifications/lock_account_controller.h"

#include "core/api/api_exception.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"
#include "platform/state/container.h"

#include <QPointer>

namespace kestrova {

LockAccountController::LockAccountController(QObject *parent) : QObject(parent) {}

LockAccountController::~LockAccountController() = default;

void LockAccountController::componentComplete()
{
    // When no container is found, _service stays null and start and retryCloudHalf return at once.
    if (Container *container = findContainer(this))
        _service = &container->read(accountLockServiceProvider);
}

QString LockAccountController::phase() const
{
    switch (_phase) {
    case Phase::confirm:
        return QStringLiteral("confirm");
    case Phase::working:
        return QStringLiteral("working");
    case Phase::done:
        return QStringLiteral("done");
    case Phase::error:
        return QStringLiteral("error");
    }
    // This is reached only for a value outside the enum.
    return QStringLiteral("confirm");
}

QString LockAccountController::lockFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        // The too-new code gets its own explanation; other API errors show the server's message as
        // it came.
        if (error.code() == tooNewCode)
            return QStringLiteral("This device signed in after the alert, so it can't lock the account. "
                                  "Use a device you were already signed in on.");
        return error.message();
    } catch (const LockNasMismatch &) {
        return QStringLiteral("This notice is from a different NAS than the one you are connected to. "
                              "Switch to that NAS, then try again.");
    } catch (...) {
        // Every other failure, such as a network error, gets this generic text.
        return QStringLiteral("Could not reach your NAS.");
    }
}

void LockAccountController::start()
{
    // A second tap while a lock is running starts nothing.
    if (!_service || _phase == Phase::working)
        return;
    _phase = Phase::working;
    // A previous failure's text is cleared before the new attempt.
    _error.reset();
    emit changed();
    detach(runLock(), this, QStringLiteral("account_lock"));
}

QCoro::Task<> LockAccountController::runLock()
{
    QPointer self(this);
    // Named, not written inside the await: GCC 12 destroys a conditional
    // temporary of a coroutine call twice.
    std::optional<QString> nasId;
    // An empty nasId property becomes no NAS, so the service skips its NAS check.
    if (!_nasId.isEmpty())
        nasId = _nasId;
    std::optional<AccountLockResult> result;
    std::exception_ptr failure;
    try {
        result = co_await _service->lock(_notificationId, std::move(nasId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return; // the dialog was closed
    if (failure) {
        _phase = Phase::error;
        _error = lockFailureText(failure);
    } else {
        _phase = Phase::done;
        // On success the error stays cleared, since start already reset it.
        _result = result;
    }
    emit changed();
}

void LockAccountController::retryCloudHalf()
{
    // Only one retry runs at a time.
    if (!_service || _retrying)
        return;
    _retrying = true;
    emit changed();
    detach(runRetry(), this, QStringLiteral("account_lock"));
}

QCoro::Task<> LockAccountController::runRetry()
{
    QPointer self(this);
    bool failed = false;
    try {
        co_await _service->retryCloudHalf();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    _retrying = false;
    // recoveryWasOn is set to true whatever the earlier result held, and cloudHalfFailed reflects
    // only this attempt.
    _result = AccountLockResult{.recoveryWasOn = true, .cloudHalfFailed = failed};
    emit changed();
}

} // namespace kestrova
