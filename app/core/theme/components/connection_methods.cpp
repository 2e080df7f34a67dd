/*
 * Answers QML's questions about how a device card looks for its connection method, using a fixed
 * table of four methods. Each entry has a label, a three-colour gradient and a shadow token name.
 * Each lookup scans the table by name and returns an empty value when nothing matches. The offline
 * gradient and the stops do not depend on the method.
 */
#include "core/theme/components/connection_methods.h"

#include <QColor>

#include <array>
#include <optional>

namespace kestrova {
namespace {

using Gradient = std::array<QRgb, 3>;

struct Method {
    const char *name;
    const char *label;
    Gradient gradient;
    const char *shadow;
};

constexpr Gradient blue{0xFF3B82F6, 0xFF2563EB, 0xFF1D4ED8};
constexpr Gradient amber{0xFFD97706, 0xFFB45309, 0xFF92400E};
constexpr Gradient teal{0xFF0D9488, 0xFF0F766E, 0xFF115E59};
constexpr Gradient red{0xFFF87171, 0xFFDC2626, 0xFFB91C1C};

// "lan" and "wifi" share the blue gradient and the "hero" shadow, and differ only in their label.
constexpr std::array<Method, 4> methods{{
    {"lan", "LAN", blue, "hero"},
    {"wifi", "WIFI", blue, "hero"},
    {"relay", "INTERNET", amber, "relay"},
    {"direct", "DIRECT", teal, "direct"},
}};

std::optional<Method> methodNamed(const QString &name)
{
    for (const Method &method : methods) {
        // Names must match exactly, including case.
        if (name == QLatin1String(method.name))
            return method;
    }
    return std::nullopt;
}

QVariantList colorsOf(const Gradient &gradient)
{
    QVariantList colors;
    for (QRgb rgb : gradient)
        colors.append(QColor::fromRgba(rgb));
    return colors;
}

} // namespace

QVariantList ConnectionMethods::stops() const
{
    // Three stops, one for each of a gradient's three colours.
    return {0.0, 0.6, 1.0};
}

QVariantList ConnectionMethods::offlineGradient() const
{
    return colorsOf(red);
}

QString ConnectionMethods::labelOf(const QString &method) const
{
    const auto found = methodNamed(method);
    return found ? QString::fromLatin1(found->label) : QString();
}

QVariantList ConnectionMethods::connectionGradientOf(const QString &method) const
{
    const auto found = methodNamed(method);
    return found ? colorsOf(found->gradient) : QVariantList();
}

QString ConnectionMethods::connectionShadowOf(const QString &method) const
{
    const auto found = methodNamed(method);
    return found ? QString::fromLatin1(found->shadow) : QString();
}

} // namespace kestrova
