/*
 * Maps theme modes to their stored names and back, and defines the toggle cycle. The providers
 * give the container an initial mode, system unless replaced, and a notifier seeded from that
 * initial mode.
 */
#include "core/theme/theme_mode.h"

#include <array>

namespace kestrova {
namespace {

constexpr std::array<ThemeMode, 3> modes{ThemeMode::system, ThemeMode::light, ThemeMode::dark};

} // namespace

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        // system falls out of the switch to the shared return, which also covers any value outside
        // the enum.
        break;
    }
    return QStringLiteral("system");
}

ThemeMode decodeThemeMode(const std::optional<QString> &text)
{
    if (!text)
        return ThemeMode::system;
    for (ThemeMode mode : modes) {
        // Matching is exact and case-sensitive, so "Dark" decodes to system.
        if (*text == themeModeName(mode))
            return mode;
    }
    return ThemeMode::system;
}

ThemeMode nextThemeMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system:
        return ThemeMode::light;
    case ThemeMode::light:
        return ThemeMode::dark;
    case ThemeMode::dark:
        // dark falls through to the shared return, which closes the cycle back to system.
        break;
    }
    return ThemeMode::system;
}

const Provider<ThemeMode> initialThemeModeProvider{
    "initialThemeMode", [](Container &) { return std::make_unique<ThemeMode>(ThemeMode::system); }};

const Provider<ThemeModeState> themeModeProvider{"themeMode", [](Container &c) {
    return std::make_unique<ThemeModeState>(c.read(initialThemeModeProvider));
}};

} // namespace kestrova
