/*
 * Backs the phone form. The formatter reshapes each national edit against the current country
 * code, and a new country code re-clamps the stored number. send composes an E.164 number and
 * hands it to the auth controller in a detached coroutine. The outcome reaches the form as sent or
 * failed, while a malformed number is reported through numberError without sending.
 */
#include "features/auth/phone_entry_controller.h"

#include "features/auth/auth_controller.h"
#include "features/auth/phone_number_rules.h"
#include "features/auth/phone_otp_exception.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

namespace kestrova {

PhoneEntryController::PhoneEntryController(QObject *parent)
    : QObject(parent), _formatter([this] { return _countryCode; })
{
}

PhoneEntryController::~PhoneEntryController() = default;

void PhoneEntryController::componentComplete()
{
    // Without a container, _auth stays null and send does nothing.
    if (Container *container = findContainer(this))
        _auth = &container->read(authControllerProvider);
}

void PhoneEntryController::setCountryCode(const QString &countryCode)
{
    if (countryCode == _countryCode)
        return;
    _countryCode = countryCode;
    // Switching to +91 with 919876543210 stored drops the leading 91 and keeps 9876543210; extra
    // digits with no such prefix are cut from the end.
    const QString clamped = clampPhoneNational(_countryCode, _national.text);
    emit changed();
    // nationalChanged fires only when clamping changed the text, and the cursor then moves to its
    // end.
    if (clamped != _national.text) {
        _national = TextFieldValue::withCursorAtEnd(clamped);
        emit nationalChanged();
    }
}

QString PhoneEntryController::editNational(const QString &text, int cursor)
{
    // The field reports the edit after it happened, so the old value has its
    // cursor only: a replaced selection counts as typed over the cursor.
    const TextFieldValue edited{text, cursor, cursor};
    _national = _formatter.formatEditUpdate(_national, edited);
    // Any edit clears a stale number error.
    _numberError.clear();
    emit changed();
    emit nationalChanged();
    return _national.text;
}

void PhoneEntryController::send(const QString &countryCode, const QString &national)
{
    // A send while one is already running is dropped.
    if (_busy || !_auth)
        return;
    const std::optional<QString> number = composePhoneE164(countryCode, national);
    // A number that cannot be composed is reported on the field and never reaches the auth
    // controller.
    if (!number) {
        _numberError = QStringLiteral("Enter a valid phone number");
        emit changed();
        return;
    }
    detach(runSend(*number), this, QStringLiteral("PhoneEntryForm"));
}

QCoro::Task<> PhoneEntryController::runSend(QString number)
{
    QPointer self(this);
    _busy = true;
    _numberError.clear();
    emit changed();
    std::optional<QString> failure;
    try {
        co_await _auth->sendOtp(number);
    } catch (const PhoneOtpException &refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = QStringLiteral("Failed to send verification code.");
    }
    // When the controller has been destroyed, neither signal is emitted.
    if (!self)
        co_return;
    _busy = false;
    emit changed();
    if (failure)
        emit failed(*failure);
    else
        emit sent();
}

} // namespace kestrova
