#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// The sign-in forms' field rules: each gives the sentence to show, or none
// when the text is valid. A field without text is passed as none.
std::optional<QString> validateOtp(const std::optional<QString> &text);
std::optional<QString> validateEmail(const std::optional<QString> &text);
std::optional<QString> validatePassword(const std::optional<QString> &text);
std::optional<QString> validateName(const std::optional<QString> &text);

} // namespace kestrova
