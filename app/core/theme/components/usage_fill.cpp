/*
 * Checks thresholds from the highest down, so a boundary such as exactly 0.75 takes the higher
 * band. The top band reads the colour scheme, the others the status colours.
 */
#include "core/theme/components/usage_fill.h"

#include "core/theme/theme_access.h"

namespace kestrova {

QColor usageFillColor(const AppTheme &theme, double fraction)
{
    const StatusColors &status = ThemeAccess::status(theme);
    if (fraction >= 0.9)
        return ThemeAccess::colors(theme).error;
    if (fraction >= 0.75)
        return status.caution;
    if (fraction >= 0.6)
        return status.warning;
    return status.successStrong;
}

} // namespace kestrova
