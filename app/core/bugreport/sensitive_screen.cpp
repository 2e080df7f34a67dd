/*
 * Ties a QML screen's active property to the shared sensitive-content flag, using the screen
 * itself as the raiser so that raise and lower pair up.
 */
#include "core/bugreport/sensitive_screen.h"

#include "core/bugreport/sensitive_content.h"
#include "platform/qml/qml_container.h"

#include <QQmlEngine>

namespace kestrova {

SensitiveScreen::~SensitiveScreen()
{
    // The QPointer is null if the flag object is gone, so this lower runs only while it exists.
    if (_content)
        _content->lower(this);
}

void SensitiveScreen::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    apply();
    emit activeChanged();
}

void SensitiveScreen::componentComplete()
{
    // Without a QML engine the flag is never found, so this screen never raises it.
    if (QQmlEngine *engine = qmlEngine(this))
        _content = &containerOf(engine).read(sensitiveContentProvider);
    apply();
}

void SensitiveScreen::apply()
{
    // Before componentComplete, setActive only records the value; apply here then acts on it.
    if (!_content)
        return;
    if (_active)
        _content->raise(this);
    else
        _content->lower(this);
}

} // namespace kestrova
