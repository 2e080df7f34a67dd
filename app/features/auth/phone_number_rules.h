#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// The phone number rules of the sign-in forms. Country codes are given as
// typed ("+91", "44"); separators (white space, "-", "(", ")", ".") are ignored.

// The number in E.164 form ("+" and digits) from a country code and a national
// number, or none when they do not make a number: the country code has one to
// three digits; a repeated country code and leading zeros are dropped; the
// national part has at least 10 digits for India (91), at least 4 elsewhere,
// and at most `phoneNationalMaxDigits`.
std::optional<QString> composePhoneE164(const QString &countryCode, const QString &national);

// The largest number of national digits: 10 for India, otherwise what E.164's
// 15 digits leave beside the code (an empty code counts as one digit).
int phoneNationalMaxDigits(const QString &countryCode);

// National digits cut to fit the country code's limit: a leading repetition of
// the country code goes first, then one trunk "0", then whatever is too long.
QString clampPhoneNational(const QString &countryCode, const QString &nationalDigits);

// "•••• ••• •" followed by the last two digits of a number.
QString maskedPhone(const QString &last2);

// Only the decimal digits of a text.
QString phoneDigitsOf(const QString &text);
// The digits without their leading zeros.
QString withoutLeadingZeros(const QString &digits);

} // namespace kestrova
