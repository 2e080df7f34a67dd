#pragma once

#include "platform/state/container.h"
#include "platform/state/state_notifier.h"

#include <QString>

#include <optional>

namespace kestrova {

// Whether the application follows the system's light or dark setting or always
// uses one of the two themes.
enum class ThemeMode { system, light, dark };

// The stored name of a mode: "system", "light" or "dark".
QString themeModeName(ThemeMode mode);
// The mode whose name equals the text exactly; system for anything else.
ThemeMode decodeThemeMode(const std::optional<QString> &text);
// The "Toggle theme" cycle: system, light, dark, system.
ThemeMode nextThemeMode(ThemeMode mode);

// The mode stored when the application started; the entry point replaces it.
extern const Provider<ThemeMode> initialThemeModeProvider;

using ThemeModeState = StateNotifier<ThemeMode>;
// The current mode; it starts from the initial mode and any caller may set it.
extern const Provider<ThemeModeState> themeModeProvider;

} // namespace kestrova
