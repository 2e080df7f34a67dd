/*
 * Tracks how dark the system palette is by filtering the application's events and reporting each
 * real change through changed.
 */
#include "core/theme/platform_brightness.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace kestrova {

PlatformBrightness::PlatformBrightness(bool followPalette)
{
    // When not following, or with no application object, the value stays false until setDark is
    // called.
    if (!followPalette || !qApp)
        return;
    _dark = paletteIsDark();
    qApp->installEventFilter(this);
}

void PlatformBrightness::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    emit changed();
}

bool PlatformBrightness::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        setDark(paletteIsDark());
    return QObject::eventFilter(watched, event);
}

bool PlatformBrightness::paletteIsDark()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs 0 to 255, so 127 counts as dark and 128 as light.
    return window.lightness() < 128;
}

const Provider<PlatformBrightness> platformBrightnessProvider{
    "platformBrightness", [](Container &) { return std::make_unique<PlatformBrightness>(); }};

} // namespace kestrova
