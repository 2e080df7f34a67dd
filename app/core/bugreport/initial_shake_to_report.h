#pragma once

#include "platform/state/container.h"

namespace kestrova {

// The shake-to-report flag at start-up; the start-up puts the stored one here.
inline const Provider<bool> initialShakeToReportProvider{
    "initialShakeToReport", [](Container &) { return std::make_unique<bool>(true); }};

} // namespace kestrova
