#pragma once

#include <chrono>

namespace kestrova::tokens {

// Corner radii: buttons, inputs, banners and small boxes; cards, panels, tiles
// and dialogs; pills.
inline constexpr double radiusSmall = 8;
inline constexpr double radiusLarge = 12;
inline constexpr double radiusPill = 999;

inline constexpr std::chrono::milliseconds pressDuration{120};
inline constexpr std::chrono::milliseconds changeDuration{200};
inline constexpr std::chrono::milliseconds skeletonPeriod{960};
// How long a snack bar stays.
inline constexpr std::chrono::milliseconds snackBarDuration{4000};

// Every rectangular button accepts taps on at least this square.
inline constexpr double minTapTarget = 44;
// Windows at least this wide show modals as dialogs, narrower ones as sheets.
inline constexpr double modalBreakpoint = 600;
inline constexpr double modalMaxWidth = 560;

} // namespace kestrova::tokens
