#pragma once

#include "platform/state/container.h"

#include <functional>

namespace kestrova {

// Signs the user out of everything (the sign-in controller's `signOut`): run
// by the active NAS's client when the NAS refuses a token renewal. The
// sign-in controller installs it; until then it does nothing.
using SignOutAction = std::function<void()>;

extern const Provider<SignOutAction> signOutActionProvider;

} // namespace kestrova
