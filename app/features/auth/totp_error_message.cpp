/*
 * Maps the NAS's two-factor error codes to fixed sentences.
 */
#include "features/auth/totp_error_message.h"

#include "core/api/api_exception.h"

#include <QHash>

namespace kestrova {

QString totpErrorMessage(const ApiException &error)
{
    static const QHash<QString, QString> sentences{
        {QStringLiteral("VALIDATION_TOTP_CODE"), QStringLiteral("Incorrect code. Try again.")},
        {QStringLiteral("RATE_LIMIT_TOTP_LOCKED_OUT"),
         QStringLiteral("Too many failed attempts. Try again in a few minutes.")},
        {QStringLiteral("AUTH_INVALID_TOKEN"), QStringLiteral("Your session expired. Please sign in again.")},
        {QStringLiteral("CONFLICT_TOTP_ALREADY_ENABLED"), QStringLiteral("Two-factor authentication is already enabled.")},
        {QStringLiteral("CONFLICT_TOTP_NOT_ENROLLED"), QStringLiteral("Two-factor authentication is not enabled.")},
        {QStringLiteral("NOT_FOUND_MEMBERSHIP"), QStringLiteral("This account no longer has access to this NAS.")},
    };
    // The table is built once, on the first call. Codes outside it show the message the NAS sent
    // with the error.
    return sentences.value(error.code(), error.message());
}

} // namespace kestrova
