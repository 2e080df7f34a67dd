/*
 * Connects painted controls to the application's theme once QML has built them. The container's
 * theme context is looked up, its theme signal is wired to themeChanged, and themeChanged is
 * called at once.
 */
#include "core/theme/components/themed_painted_item.h"

#include "core/theme/theme_context.h"
#include "platform/qml/qml_container.h"

namespace kestrova {

ThemedPaintedItem::ThemedPaintedItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

const AppTheme &ThemedPaintedItem::theme() const
{
    // _context is a QPointer, so a destroyed context falls back to the light theme instead of
    // dangling.
    return _context ? _context->current() : AppTheme::light();
}

void ThemedPaintedItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    if (Container *container = findContainer(this)) {
        _context = &container->read(themeContextProvider);
        connect(_context, &ThemeContext::themeChanged, this, &ThemedPaintedItem::themeChanged);
        themeChanged();
    }
}

void ThemedPaintedItem::themeChanged()
{
    update();
}

} // namespace kestrova
