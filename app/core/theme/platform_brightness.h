#pragma once

#include "platform/state/container.h"

#include <QObject>

namespace kestrova {

// Whether the operating system asks for dark colours. It follows the system
// palette: a dark window colour means dark.
class PlatformBrightness : public QObject {
    Q_OBJECT
public:
    // Watches the application's palette when `followPalette` is set.
    explicit PlatformBrightness(bool followPalette = true);

    bool isDark() const { return _dark; }
    void setDark(bool dark);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool paletteIsDark();
    bool _dark = false;
};

extern const Provider<PlatformBrightness> platformBrightnessProvider;

} // namespace kestrova
