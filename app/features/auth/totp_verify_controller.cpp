/*
 * Drives the two-factor sign-in screen. QML passes both field texts to verify, and the current
 * mode picks one of them. Empty text, or an authenticator code that validateOtp refuses, sets an
 * error without sending anything. Valid text starts runVerify as a detached coroutine, which marks
 * the controller busy, awaits the auth controller and turns any failure into a message. Every
 * state change is announced through the single changed signal.
 */
#include "features/auth/totp_verify_controller.h"

#include "core/api/api_exception.h"
#include "features/auth/auth_controller.h"
#include "features/auth/form_validators.h"
#include "features/auth/totp_error_message.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

namespace kestrova {

TotpVerifyController::TotpVerifyController(QObject *parent) : QObject(parent) {}

TotpVerifyController::~TotpVerifyController() = default;

void TotpVerifyController::componentComplete()
{
    // The auth controller is found only once the QML component is complete, so verify and signOut
    // do nothing before then.
    if (Container *container = findContainer(this))
        _auth = &container->read(authControllerProvider);
}

void TotpVerifyController::verify(const QString &code, const QString &backupCode)
{
    // Presses are ignored while a verification is running, or when no auth controller was found.
    if (_busy || !_auth)
        return;
    const QString text = (_useBackup ? backupCode : code).trimmed();
    if (text.isEmpty()) {
        _error = _useBackup ? QStringLiteral("Enter a backup code") : QStringLiteral("Enter the 6-digit code");
        emit changed();
        return;
    }
    if (!_useBackup) {
        if (const auto refusal = validateOtp(text)) {
            _error = *refusal;
            emit changed();
            return;
        }
    }
    detach(runVerify(text), this, QStringLiteral("TotpVerifyScreen"));
}

QCoro::Task<> TotpVerifyController::runVerify(QString text)
{
    // The screen may be destroyed during the await; checking the guard afterwards keeps the code
    // from touching a deleted object.
    QPointer self(this);
    _busy = true;
    _error.reset();
    emit changed();
    try {
        co_await _auth->completeTotpLogin(text);
    } catch (const ApiException &error) {
        if (self)
            _error = totpErrorMessage(error);
    } catch (...) {
        if (self)
            _error = QStringLiteral("Could not verify code. Check your connection.");
    }
    // On success no error is set and busy is cleared; leaving the screen is left to the sign-in
    // state.
    if (!self)
        co_return;
    _busy = false;
    emit changed();
}

void TotpVerifyController::toggleBackup()
{
    // Switching mode drops the old error, because it described the other field.
    _useBackup = !_useBackup;
    _error.reset();
    emit changed();
}

void TotpVerifyController::clearError()
{
    if (!_error)
        return;
    _error.reset();
    emit changed();
}

void TotpVerifyController::signOut()
{
    if (_auth)
        _auth->signOut();
}

} // namespace kestrova
