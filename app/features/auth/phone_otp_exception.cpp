/*
 * Turns an error code from the SMS-code service, plus an optional retry delay, into the one
 * sentence the exception carries. message() returns that sentence, and what() returns a UTF-8 copy
 * of it.
 */
#include "features/auth/phone_otp_exception.h"

namespace kestrova {

// _what is built from _message. This relies on _message being declared first, so the finished
// sentence is already in place when it is copied.
PhoneOtpException::PhoneOtpException(const QString &code, std::optional<qint64> retryAfterSec)
    : _message(_copy(code, retryAfterSec)), _what(_message.toStdString())
{
}

QString PhoneOtpException::_copy(const QString &code, std::optional<qint64> retryAfterSec)
{
    if (code == QLatin1String("RATE_LIMITED"))
        return QStringLiteral("Too many codes. Try again in ") + _minutes(retryAfterSec) + QLatin1Char('.');
    if (code == QLatin1String("SMS_PAUSED"))
        return QStringLiteral("Codes are paused for a short while. Please try again later.");
    if (code == QLatin1String("OTP_INVALID"))
        return QStringLiteral("That code is not right or has expired. Request a new one.");
    if (code == QLatin1String("PHONE_IN_USE"))
        return QStringLiteral("This number is already used by another Kestrova account.");
    if (code == QLatin1String("PHONE_NOT_ALLOWED"))
        return QStringLiteral("Enter a valid Indian mobile number.");
    if (code == QLatin1String("OTP_UNAVAILABLE"))
        return QStringLiteral("Phone codes are not available right now. Please try again later.");
    if (code == QLatin1String("OTP_LOCKED"))
        return QStringLiteral("Too many wrong codes. Try again in an hour.");
    // Codes are matched exactly. Any code not listed here, badRequest among them, gets this
    // generic sentence.
    return QStringLiteral("Something went wrong. Please try again.");
}

QString PhoneOtpException::_minutes(std::optional<qint64> retryAfterSec)
{
    // Whole minutes, rounded up; a missing or sub-second delay still reads as one.
    const qint64 minutes = !retryAfterSec || *retryAfterSec < 1 ? 1 : (*retryAfterSec + 59) / 60;
    // For example, 61 s gives (61+59)/60 = 2, shown as "2 minutes". Exactly 60 s gives 1, shown in
    // the singular as "1 minute".
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
}

} // namespace kestrova
