#pragma once

#include <QStringList>

namespace kestrova {

// The fonts bundled in the application's resources: "Lato" 400, 700 and 900
// and the Material icon font, whose glyphs are named by ligature.
struct AppFonts {
    static constexpr const char *iconFamily = "Material Icons";

    // Registers the bundled fonts once per process; gives the families loaded.
    static QStringList load();
};

} // namespace kestrova
