#pragma once

#include "core/theme/app_theme.h"

namespace kestrova {

// How controls read a theme: the text roles, the colour scheme, and the two
// extensions with the light sets standing in when a theme carries none.
struct ThemeAccess {
    static const AppTextTheme &text(const AppTheme &theme) { return theme.text; }
    static const ColorScheme &colors(const AppTheme &theme) { return theme.colors; }
    static const StatusColors &status(const AppTheme &theme)
    {
        return theme.status ? *theme.status : StatusColors::light();
    }
    static const AppChartColors &charts(const AppTheme &theme)
    {
        return theme.charts ? *theme.charts : AppChartColors::light();
    }
};

} // namespace kestrova
