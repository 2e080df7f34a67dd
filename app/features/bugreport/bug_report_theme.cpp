/*
 * Copies the app theme's colour scheme and three text styles into the report UI's colours and
 * fonts; the size fields keep their struct defaults.
 */
#include "features/bugreport/bug_report_theme.h"

#include "core/theme/app_theme.h"

namespace kestrova {

BugReportTheme bugReportThemeOf(const AppTheme &theme)
{
    const ColorScheme &colors = theme.colors;
    BugReportTheme made;
    made.surface = colors.surface;
    made.onSurface = colors.onSurface;
    // The raised surface uses the highest surface-container colour rather than the plain surface.
    made.raisedSurface = colors.surfaceContainerHighest;
    made.mutedText = colors.onSurfaceVariant;
    made.primary = colors.primary;
    made.onPrimary = colors.onPrimary;
    made.outline = colors.outline;
    made.error = colors.error;
    made.scrim = colors.scrimOrBlack();
    made.title = theme.text.titleMedium.font();
    made.body = theme.text.bodyMedium.font();
    made.label = theme.text.labelLarge.font();
    return made;
}

} // namespace kestrova
