/*
 * Exercises the phone, form and refusal rules on their own, with no screen: turning a country code
 * and typed national digits into an E.164 string, the per-country digit caps and clamping, the
 * formatter that rewrites each text-field edit, the field validators, and the sentences shown for
 * refusal codes. Most tests are tables run in a loop, each failure naming its row. The formatter
 * test shares one mutable country code with the formatter through a captured reference, so every
 * row sets it before calling formatEditUpdate.
 */
#include "features/auth/form_validators.h"
#include "features/auth/phone_national_formatter.h"
#include "features/auth/phone_number_rules.h"
#include "features/auth/phone_otp_exception.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Each row pairs a country code and raw national text with the composed number or a refusal.
// Separators, a trunk zero and a repeated code are dropped: "91 98765 43210" has twelve digits,
// and removing the leading 91 leaves the ten India needs. "919876543" has nine, so removing 91
// leaves seven and keeping it leaves nine, and both are refused.
TEST(PhoneRulesTest, E164Composition)
{
    // An empty expected value means the pair must be refused, not composed.
    const struct {
        const char *cc;
        const char *national;
        std::optional<QString> expected;
    } cases[] = {
        {"+91", "098765 43210", QStringLiteral("+919876543210")},
        {"+91", "91 98765 43210", QStringLiteral("+919876543210")},  // repeated code, ten digits remain
        {"+91", "+91 98765-43210", QStringLiteral("+919876543210")},
        {"+91", "9876543210", QStringLiteral("+919876543210")},
        {"91", "(987) 654.3210", QStringLiteral("+919876543210")},
        {"+91", "987654321", std::nullopt},                           // India needs ten digits
        {"+91", "98765432101", std::nullopt},                         // and at most ten
        {"+91", "919876543", std::nullopt},                           // too short to be a repeated code
        {"44", "07700 900123", QStringLiteral("+447700900123")},
        {"+1", "5550", QStringLiteral("+15550")},                     // four digits elsewhere
        {"+1", "555", std::nullopt},
        {"+1", "52345678901234", QStringLiteral("+152345678901234")}, // 14 = the limit for +1
        {"+1", "523456789012345", std::nullopt},
        {"+1", "15551234567", QStringLiteral("+15551234567")},        // a leading code with ten digits after it
        {"+1234", "5551234567", std::nullopt},                        // four-digit country code
        {"", "5551234567", std::nullopt},
        {"+9a", "5551234567", std::nullopt},
        {"+44", "7700 9001x3", std::nullopt},
        {"+44", "0000", std::nullopt},                                // nothing but zeros
    };
    // The country code and national text go into the failure message, so a failing row can be
    // found in the table.
    for (const auto &c : cases)
        EXPECT_EQ(composePhoneE164(QString::fromUtf8(c.cc), QString::fromUtf8(c.national)), c.expected)
            << c.cc << " " << c.national;
}

// The caps come per country code, and the same caps drive the clamping checked below.
TEST(PhoneRulesTest, NationalLimitsAndClamping)
{
    // India has a fixed ten-digit cap. The other expected caps, 14 for +1 and 13 for +44, equal
    // fifteen digits less the digits of the country code.
    EXPECT_EQ(phoneNationalMaxDigits(QStringLiteral("+91")), 10);
    EXPECT_EQ(phoneNationalMaxDigits(QStringLiteral("+1")), 14);
    EXPECT_EQ(phoneNationalMaxDigits(QStringLiteral("+44")), 13);
    // With no country code the cap is 14, the same as for +1.
    EXPECT_EQ(phoneNationalMaxDigits(QStringLiteral("")), 14);
    // Spaces inside the code are ignored, so " + 9 1" is read as +91 and gets India's cap.
    EXPECT_EQ(phoneNationalMaxDigits(QStringLiteral(" + 9 1")), 10);

    // Twelve digits starting with the repeated code 91 lose that code, leaving the ten national
    // digits.
    EXPECT_EQ(clampPhoneNational(QStringLiteral("+91"), QStringLiteral("919876543210")), QStringLiteral("9876543210"));
    // A leading trunk zero is dropped instead of counting toward the ten.
    EXPECT_EQ(clampPhoneNational(QStringLiteral("+91"), QStringLiteral("09876543210")), QStringLiteral("9876543210"));
    // "987654321099" does not start with 91, so clamping keeps the first ten digits and drops the
    // trailing 99.
    EXPECT_EQ(clampPhoneNational(QStringLiteral("+91"), QStringLiteral("987654321099")), QStringLiteral("9876543210"));
    // Input under the cap comes back unchanged; clamping neither pads nor refuses.
    EXPECT_EQ(clampPhoneNational(QStringLiteral("+91"), QStringLiteral("98765")), QStringLiteral("98765"));
    // Only the last two characters of the input show through the fixed mask.
    EXPECT_EQ(maskedPhone(QStringLiteral("10")), QStringLiteral("•••• ••• •10"));
}

// Each row gives the field's value before and after one edit and the value the formatter should
// put in its place.
TEST(PhoneRulesTest, FormatterEditsAndPastesWithTheirCursors)
{
    // Captured by reference below, so assigning it inside the loop changes the country the
    // formatter sees on its next call.
    QString countryCode = QStringLiteral("+91");
    // The formatter reads the country code through this lambda on every edit, not once at
    // construction.
    const PhoneNationalFormatter formatter([&] { return countryCode; });
    // `at` builds a value with an empty selection at the given cursor, and `end` puts the cursor
    // after the last character.
    const auto at = [](const char *text, int cursor) { return TextFieldValue{QString::fromUtf8(text), cursor, cursor}; };
    const auto end = [](const char *text) { return TextFieldValue::withCursorAtEnd(QString::fromUtf8(text)); };

    // oldValue carries the selection before the edit. In the paste-over-selection row it spans all
    // five characters, from 0 to 5.
    const struct {
        const char *what;
        const char *cc;
        TextFieldValue oldValue;
        TextFieldValue newValue;
        TextFieldValue expected;
    } cases[] = {
        {"a typed digit is kept with its cursor", "+91", at("9876", 2), at("98176", 3), at("98176", 3)},
        {"separators go and the cursor moves to the end", "+91", at("98", 2), at("98 7", 4), end("987")},
        {"an eleventh typed digit is refused", "+91", at("9876543210", 10), at("98765432101", 11),
         at("9876543210", 10)},
        {"a typed trunk zero may run past the limit", "+91", at("9876543210", 0), at("09876543210", 1),
         at("09876543210", 1)},
        {"a typed digit after a repeated code is kept", "+91", at("91987654321", 11), at("919876543210", 12),
         at("919876543210", 12)},
        {"a pasted twelve-digit number loses its country code", "+91", at("", 0), at("919876543210", 12),
         end("9876543210")},
        {"a paste over a selection counts as a paste", "+91", TextFieldValue{QStringLiteral("98765"), 0, 5},
         at("98765432109999", 14), end("9876543210")},
        {"an international number of another country is kept whole", "+91", at("", 0),
         at("+44 7700 900123", 15), end("+447700900123")},
        {"an international number of this country is a national one", "+91", at("", 0),
         at("+91 98765 43210", 15), end("9876543210")},
        {"an international number is cut at fifteen digits", "+91", at("", 0), at("+4477009001231234", 17),
         end("+447700900123123")},
        {"without a country code a plus is just dropped", "", at("", 0), at("+4477", 5), end("4477")},
        {"a deletion is kept as typed", "+44", at("7700900123", 10), at("770090012", 9), at("770090012", 9)},
    };
    // Rows depend on the country code, so it is set before each call.
    for (const auto &c : cases) {
        countryCode = QString::fromUtf8(c.cc);
        EXPECT_EQ(formatter.formatEditUpdate(c.oldValue, c.newValue), c.expected) << c.what;
    }
}

// The validators return no value when the input is accepted and the sentence to show when it is
// not.
TEST(PhoneRulesTest, FieldValidators)
{
    // Surrounding spaces are trimmed before the six-digit check.
    EXPECT_EQ(validateOtp(QStringLiteral(" 123456 ")), std::nullopt);
    // Five digits, seven digits, a letter and Arabic-Indic digits are all refused, so only six
    // ASCII digits pass among these inputs.
    for (const auto &bad : {QStringLiteral("12345"), QStringLiteral("1234567"), QStringLiteral("12a456"),
                            QStringLiteral("١٢٣٤٥٦")})
        EXPECT_EQ(validateOtp(bad), QStringLiteral("Enter the 6-digit code")) << bad.toStdString();
    // A missing value gets the same sentence as a malformed one.
    EXPECT_EQ(validateOtp(std::nullopt), QStringLiteral("Enter the 6-digit code"));

    EXPECT_EQ(validateEmail(std::nullopt), QStringLiteral("Email is required"));
    // Whitespace alone counts as missing, not as malformed.
    EXPECT_EQ(validateEmail(QStringLiteral("  ")), QStringLiteral("Email is required"));
    EXPECT_EQ(validateEmail(QStringLiteral("a@b")), QStringLiteral("Enter a valid email"));
    EXPECT_EQ(validateEmail(QStringLiteral("a b@c.d")), QStringLiteral("Enter a valid email"));
    // The address is trimmed before it is checked, so padding is accepted.
    EXPECT_EQ(validateEmail(QStringLiteral(" ada@example.com ")), std::nullopt);

    // Only length is checked: five characters fail and six pass, even when all six are spaces.
    EXPECT_EQ(validatePassword(QStringLiteral("12345")), QStringLiteral("Password must be at least 6 characters"));
    EXPECT_EQ(validatePassword(QStringLiteral("      ")), std::nullopt); // not trimmed
    EXPECT_EQ(validatePassword(std::nullopt), QStringLiteral("Password must be at least 6 characters"));
    // A name made only of whitespace counts as empty.
    EXPECT_EQ(validateName(QStringLiteral(" \t")), QStringLiteral("Required"));
    EXPECT_EQ(validateName(QStringLiteral("Ada")), std::nullopt);
}

// Each row gives a refusal code, an optional retry delay in seconds, and the exact sentence
// expected.
TEST(PhoneRulesTest, RefusalSentences)
{
    const struct {
        const char *code;
        std::optional<qint64> retry;
        const char *sentence;
    } cases[] = {
        {"RATE_LIMITED", 0, "Too many codes. Try again in 1 minute."},
        {"RATE_LIMITED", 59, "Too many codes. Try again in 1 minute."},
        {"RATE_LIMITED", 60, "Too many codes. Try again in 1 minute."},
        {"RATE_LIMITED", std::nullopt, "Too many codes. Try again in 1 minute."},
        {"RATE_LIMITED", 61, "Too many codes. Try again in 2 minutes."},
        {"RATE_LIMITED", 3600, "Too many codes. Try again in 60 minutes."},
        {"SMS_PAUSED", std::nullopt, "Codes are paused for a short while. Please try again later."},
        {"OTP_INVALID", std::nullopt, "That code is not right or has expired. Request a new one."},
        {"PHONE_IN_USE", std::nullopt, "This number is already used by another Kestrova account."},
        {"PHONE_NOT_ALLOWED", std::nullopt, "Enter a valid Indian mobile number."},
        {"OTP_UNAVAILABLE", std::nullopt, "Phone codes are not available right now. Please try again later."},
        {"OTP_LOCKED", std::nullopt, "Too many wrong codes. Try again in an hour."},
        {"BAD_REQUEST", std::nullopt, "Something went wrong. Please try again."},
        {"ANYTHING_ELSE", std::nullopt, "Something went wrong. Please try again."},
    };
    // The code is read as Latin-1 and the sentence as UTF-8, because some expected sentences
    // contain non-ASCII punctuation.
    for (const auto &c : cases)
        EXPECT_EQ(PhoneOtpException(QString::fromLatin1(c.code), c.retry).message(), QString::fromUtf8(c.sentence))
            << c.code;
}

} // namespace
} // namespace kestrova
