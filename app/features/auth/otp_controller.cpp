/*
 * Drives the SMS code screen through the auth controller that componentComplete finds, relaying
 * its changed signal. verify validates the trimmed code locally before starting a detached check.
 * resend asks for a new code for the phone in the auth state and reports the result through the
 * notice signal. Neither starts while a verify or resend is running, and each coroutine checks a
 * QPointer before touching the controller after its await.
 */
#include "features/auth/otp_controller.h"

#include "features/auth/auth_controller.h"
#include "features/auth/form_validators.h"
#include "features/auth/phone_otp_exception.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

namespace kestrova {

OtpController::OtpController(QObject *parent) : QObject(parent) {}

OtpController::~OtpController() = default;

void OtpController::componentComplete()
{
    Container *container = findContainer(this);
    if (!container)
        return;
    _auth = &container->read(authControllerProvider);
    connect(_auth, &AuthController::changed, this, &OtpController::changed);
    emit changed();
}

QString OtpController::maskedPhone() const
{
    // Empty when there is no controller or when the auth controller has no masked number.
    return _auth ? _auth->otpMaskedPhone().value_or(QString()) : QString();
}

void OtpController::verify(const QString &code)
{
    if (!_auth || _verifying || _resending)
        return;
    const QString trimmed = code.trimmed();
    // A local refusal is shown at once, and nothing is sent.
    if (const std::optional<QString> refusal = validateOtp(trimmed)) {
        _error = *refusal;
        emit changed();
        return;
    }
    detach(runVerify(trimmed), this, QStringLiteral("OtpScreen"));
}

QCoro::Task<> OtpController::runVerify(QString code)
{
    QPointer self(this);
    _verifying = true;
    _error.clear();
    emit changed();
    const bool verified = co_await _auth->verifyOtp(code);
    if (!self)
        co_return;
    // A failed check takes the auth controller's last error, or a generic sentence when there is
    // none; verifying clears either way.
    if (!verified)
        _error = _auth->lastOtpError().value_or(QStringLiteral("Invalid code. Try again."));
    _verifying = false;
    emit changed();
}

void OtpController::resend()
{
    // Ignored when the auth state holds no phone, as there is no number to resend to.
    if (!_auth || _verifying || _resending || !_auth->state().phone)
        return;
    detach(runResend(*_auth->state().phone), this, QStringLiteral("OtpScreen"));
}

QCoro::Task<> OtpController::runResend(QString phone)
{
    QPointer self(this);
    _resending = true;
    emit changed();
    QString message = QStringLiteral("Verification code resent");
    bool failed = false;
    try {
        co_await _auth->sendOtp(phone);
    } catch (const PhoneOtpException &refusal) {
        // A PhoneOtpException carries its own sentence for the user; any other failure gets a
        // generic one.
        message = refusal.message();
        failed = true;
    } catch (...) {
        message = QStringLiteral("Failed to resend code.");
        failed = true;
    }
    if (!self)
        co_return;
    _resending = false;
    emit changed();
    // notice follows changed, so resending already reads false when the message arrives.
    emit notice(message, failed);
}

void OtpController::clearError()
{
    // Emits nothing when there is no error to clear.
    if (_error.isEmpty())
        return;
    _error.clear();
    emit changed();
}

} // namespace kestrova
