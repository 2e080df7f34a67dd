#pragma once

#include "core/theme/theme_context.h"
#include "core/theme/theme_mode.h"
#include "support/qml_screen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace kestrova::testing {

// Settles the screen and saves its window, shown in `shown`, as
// <name>-<shown>.png in the folder KESTROVA_SCREENSHOT_DIR names, when it names
// one. False only when the picture could not be written.
inline bool saveScreenshotIfAsked(QmlScreen &screen, const QString &name, ThemeMode shown)
{
    screen.settle();
    const QString folder = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return true;
    return screen.window().grabWindow().save(QStringLiteral("%1/%2-%3.png").arg(folder, name, themeModeName(shown)));
}

// Saves the screen's window in the light and the dark theme as
// <name>-light.png and <name>-dark.png in the folder KESTROVA_SCREENSHOT_DIR
// names, when it names one: screens are looked at from their tests.
inline void saveScreenshotIfAsked(QmlScreen &screen, const QString &name)
{
    const QString folder = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    ThemeModeState &mode = screen.container.read(themeModeProvider);
    const ThemeContext &theme = screen.container.read(themeContextProvider);
    const ThemeMode before = mode.value();
    for (const ThemeMode shown : {ThemeMode::light, ThemeMode::dark}) {
        mode.set(shown);
        // The theme crossfades on its own timer.
        QDeadlineTimer limit(5000);
        while (theme.animating() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        saveScreenshotIfAsked(screen, name, shown);
    }
    mode.set(before);
    screen.settle();
}

} // namespace kestrova::testing
