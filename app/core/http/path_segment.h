#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// One variable segment of a request path (a device id, registry key, user id,
// file id …), percent-encoded. Nothing for an empty, "." or ".." segment or one
// holding "/": such an id would reach another endpoint than the one meant.
std::optional<QString> encodePathSegment(const QString &segment);

} // namespace kestrova
