#include "features/auth/phone_national_formatter.h"

#include "features/auth/phone_number_rules.h"

#include <cstdlib>

namespace kestrova {
namespace {

constexpr qsizetype e164MaxDigits = 15;

// How many characters an edit put in: a replaced selection counts as removed
// before the insertion.
qsizetype insertedLength(const TextFieldValue &oldValue, const TextFieldValue &newValue)
{
    const qsizetype replaced = std::abs(oldValue.selectionEnd - oldValue.selectionStart);
    return newValue.text.size() - oldValue.text.size() + replaced;
}

// The field as typed when the text did not change, else the text with the
// cursor at its end.
TextFieldValue settle(const TextFieldValue &typed, const QString &text)
{
    if (text == typed.text)
        return typed;
    return TextFieldValue::withCursorAtEnd(text);
}

} // namespace

PhoneNationalFormatter::PhoneNationalFormatter(CountryCode countryCode) : _countryCode(std::move(countryCode))
{
}

TextFieldValue PhoneNationalFormatter::formatEditUpdate(const TextFieldValue &oldValue,
                                                        const TextFieldValue &newValue) const
{
    const QString countryCode = _countryCode();
    const QString cc = phoneDigitsOf(countryCode);
    const int limit = phoneNationalMaxDigits(countryCode);
    const QString digits = phoneDigitsOf(newValue.text);

    const bool international = newValue.text.trimmed().startsWith(QLatin1Char('+'));
    if (international && !cc.isEmpty() && !digits.startsWith(cc))
        return TextFieldValue::withCursorAtEnd(QLatin1Char('+') + digits.left(e164MaxDigits));
    if (digits.size() <= limit)
        return settle(newValue, digits);
    if (insertedLength(oldValue, newValue) != 1)
        return settle(newValue, clampPhoneNational(countryCode, digits));

    // One typed character past the limit: kept only while a trunk zero or a
    // repeated country code accounts for the extra digits.
    if (withoutLeadingZeros(digits).size() <= limit)
        return settle(newValue, digits);
    if (!cc.isEmpty() && digits.startsWith(cc) && withoutLeadingZeros(digits.mid(cc.size())).size() <= limit)
        return settle(newValue, digits);
    return oldValue;
}

} // namespace kestrova
