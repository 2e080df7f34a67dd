#pragma once

#include "core/theme/components/save_first_orchestrator.h"

#include <QString>

#include <optional>

namespace kestrova {

// The time-left line of a save-first run: "estimating…" before any estimate,
// "less than a minute left", "about 1 minute left" or "about 2–4 minutes left"
// (whole minutes rounded up from whole seconds).
QString formatUploadEta(const std::optional<UploadEtaRange> &range);

} // namespace kestrova
