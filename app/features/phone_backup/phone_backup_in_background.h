#pragma once

#include "platform/state/container.h"

namespace kestrova {

// True inside a background task's own container.
inline const Provider<bool> phoneBackupInBackgroundProvider{
    "phoneBackupInBackground", [](Container &) { return std::make_unique<bool>(false); }};

} // namespace kestrova
