#pragma once

#include "features/auth/auth_state.h"

#include <QString>

#include <optional>

namespace kestrova {

// The sign-in gate: where the sign-in state sends a path (no query), or none
// when it lets the path through.
std::optional<QString> resolveAuthRedirect(const AuthState &state, const QString &path);

} // namespace kestrova
