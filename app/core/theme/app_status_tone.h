#pragma once

#include "core/theme/app_theme.h"

#include <QColor>
#include <QString>

#include <optional>
#include <span>

namespace kestrova {

enum class AppStatusTone { neutral, success, warning, info, danger, accent, direct };

// The foreground, background and border colour of each tone in a theme.
struct AppStatusToneColors {
    static QColor foreground(AppStatusTone tone, const AppTheme &theme);
    static QColor background(AppStatusTone tone, const AppTheme &theme);
    static QColor border(AppStatusTone tone, const AppTheme &theme);

    static QString name(AppStatusTone tone);
    static std::optional<AppStatusTone> fromName(const QString &name);
    static std::span<const AppStatusTone> all();
};

} // namespace kestrova
