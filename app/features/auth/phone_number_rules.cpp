/*
 * Phone-number helpers for the formatter and the form: digit extraction, national length limits
 * per country code, composition of an E.164 number, clamping of an over-long national number, and
 * a masked display.
 */
#include "features/auth/phone_number_rules.h"

#include <QRegularExpression>

namespace kestrova {
namespace {

QString withoutSeparators(QString text)
{
    // Whitespace, hyphens, parentheses and dots are removed; a plus and any other characters stay.
    static const QRegularExpression separators(QStringLiteral("[\\s\\-().]"));
    return text.remove(separators);
}

bool isAsciiDigits(const QString &text)
{
    // True only for one or more ASCII digits and nothing else.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

} // namespace

QString withoutLeadingZeros(const QString &digits)
{
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == QLatin1Char('0'))
        ++first;
    return digits.mid(first);
}

QString phoneDigitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

int phoneNationalMaxDigits(const QString &countryCode)
{
    QString code = withoutSeparators(countryCode);
    const qsizetype plus = code.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        code.remove(plus, 1);
    // Code 91 allows ten national digits; any other code leaves what fits in fifteen, so +44 gives
    // 13 and an empty code gives 14.
    if (code == QLatin1String("91"))
        return 10;
    return 15 - static_cast<int>(code.isEmpty() ? 1 : code.size());
}

std::optional<QString> composePhoneE164(const QString &countryCode, const QString &national)
{
    static const QRegularExpression codeShape(QStringLiteral("^\\+?[0-9]{1,3}$"));
    const QString code = withoutSeparators(countryCode);
    if (!codeShape.match(code).hasMatch())
        return std::nullopt;
    const QString cc = code.startsWith(QLatin1Char('+')) ? code.mid(1) : code;

    QString rest = withoutSeparators(national);
    // A repeated code with a plus is always removed. Without the plus, it is removed only when at
    // least ten digits follow it, so with code 91, 919876543210 becomes 9876543210, but 91234 is
    // kept and then fails the minimum.
    if (rest.startsWith(QLatin1Char('+') + cc))
        rest.remove(0, cc.size() + 1);
    else if (rest.startsWith(cc) && rest.size() >= cc.size() + 10)
        rest.remove(0, cc.size());
    rest = withoutLeadingZeros(rest);

    // For code 91 the minimum and the limit are both ten, so exactly ten digits pass; other codes
    // accept from four up to their limit.
    const int minimum = cc == QLatin1String("91") ? 10 : 4;
    if (!isAsciiDigits(rest) || rest.size() < minimum || rest.size() > phoneNationalMaxDigits(cc))
        return std::nullopt;
    return QLatin1Char('+') + cc + rest;
}

QString clampPhoneNational(const QString &countryCode, const QString &nationalDigits)
{
    const QString cc = phoneDigitsOf(countryCode);
    const int limit = phoneNationalMaxDigits(countryCode);
    QString number = nationalDigits;
    // Order matters: a repeated country code goes first, then one trunk zero, and only then are
    // extra digits cut from the end.
    if (number.size() > limit && !cc.isEmpty() && number.startsWith(cc))
        number.remove(0, cc.size());
    if (number.size() > limit && number.startsWith(QLatin1Char('0')))
        number.remove(0, 1);
    if (number.size() > limit)
        number.truncate(limit);
    return number;
}

QString maskedPhone(const QString &last2)
{
    // Only the last two digits vary; the rest of the mask is fixed.
    return QStringLiteral("•••• ••• •") + last2;
}

} // namespace kestrova
