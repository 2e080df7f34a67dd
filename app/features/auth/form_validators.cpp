/*
 * Each validator gives the message to show, or none when the text passes; a missing text fails
 * every check.
 */
#include "features/auth/form_validators.h"

#include "core/discovery/claim_qr.h"

#include <QRegularExpression>

namespace kestrova {

std::optional<QString> validateOtp(const std::optional<QString> &text)
{
    if (text && isSixDigitCode(*text))
        return std::nullopt;
    return QStringLiteral("Enter the 6-digit code");
}

std::optional<QString> validateEmail(const std::optional<QString> &text)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Email is required");
    if (!address.match(trimmed).hasMatch())
        return QStringLiteral("Enter a valid email");
    return std::nullopt;
}

std::optional<QString> validatePassword(const std::optional<QString> &text)
{
    // Counts UTF-16 code units without trimming, so six spaces pass.
    if (!text || text->size() < 6)
        return QStringLiteral("Password must be at least 6 characters");
    return std::nullopt;
}

std::optional<QString> validateName(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return QStringLiteral("Required");
    return std::nullopt;
}

} // namespace kestrova
