#pragma once

#include "core/theme/app_theme.h"

#include <QColor>

namespace kestrova {

// The colour of a used share of storage, the same everywhere: error from 0.9,
// caution from 0.75, warning from 0.6, otherwise the strong success colour.
QColor usageFillColor(const AppTheme &theme, double fraction);

} // namespace kestrova
