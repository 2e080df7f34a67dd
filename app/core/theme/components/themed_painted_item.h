#pragma once

#include "core/theme/app_theme.h"

#include <QPointer>
#include <QQuickPaintedItem>

namespace kestrova {

class ThemeContext;

// A painted control that draws with the current theme and repaints on every
// step of a theme change. Until it is part of a scene of the application it
// draws with the light theme.
class ThemedPaintedItem : public QQuickPaintedItem {
    Q_OBJECT

public:
    explicit ThemedPaintedItem(QQuickItem *parent = nullptr);

protected:
    const AppTheme &theme() const;
    void componentComplete() override;
    // Called on the GUI thread after each theme step; repaints by default.
    virtual void themeChanged();

private:
    QPointer<ThemeContext> _context;
};

} // namespace kestrova
