#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// The "sub" claim of a JSON web token (the signature is not checked). None
// for a text that is not three dot-separated parts or whose payload does not
// decode; throws JsonDecodeError when the payload is not an object or its
// "sub" is not a string.
std::optional<QString> jwtSubject(const QString &token);

} // namespace kestrova
