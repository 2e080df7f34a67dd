#pragma once

#include <QColor>

#include <optional>
#include <span>

namespace kestrova {

enum class Brightness { light, dark };

// The colour roles both themes set. Roles left unset fall back to the toolkit's
// defaults; the one the controls rely on, `scrim`, is black when unset.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    std::optional<QColor> scrim;

    QColor scrimOrBlack() const { return scrim.value_or(QColor(Qt::black)); }
    bool isDark() const { return brightness == Brightness::dark; }

    static const ColorScheme &light();
    static const ColorScheme &dark();

    // Brightness switches at the halfway point; every role is interpolated.
    static ColorScheme lerp(const ColorScheme &a, const ColorScheme &b, double t);

    struct Role {
        const char *name;
        QColor ColorScheme::*member;
    };
    // The set roles with their names, in table order.
    static std::span<const Role> roles();
};

} // namespace kestrova
