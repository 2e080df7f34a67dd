#pragma once

#include <QString>

#include <functional>

namespace kestrova {

// A text field's content: its text and its selection (start == end is a
// cursor), in UTF-16 positions.
struct TextFieldValue {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;

    static TextFieldValue withCursorAtEnd(QString text)
    {
        const auto end = static_cast<int>(text.size());
        return {std::move(text), end, end};
    }
    bool operator==(const TextFieldValue &) const = default;
};

// Keeps the national-number field to digits within the country code's limit
// as the user types or pastes; an international number ("+…" of another
// country) is kept whole, so the form can tell the user about it.
class PhoneNationalFormatter {
public:
    using CountryCode = std::function<QString()>;

    explicit PhoneNationalFormatter(CountryCode countryCode);

    TextFieldValue formatEditUpdate(const TextFieldValue &oldValue, const TextFieldValue &newValue) const;

private:
    CountryCode _countryCode;
};

} // namespace kestrova
