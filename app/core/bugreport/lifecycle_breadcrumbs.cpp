/*
 * Turns the application's state changes into lifecycle breadcrumbs on the shared trail while
 * attached. attach and detach do nothing when already in the wanted state, so repeated calls never
 * add or remove a second connection.
 */
#include "core/bugreport/lifecycle_breadcrumbs.h"

#include "core/bugreport/report_breadcrumb_trail.h"

#include <QGuiApplication>

namespace kestrova {

void LifecycleBreadcrumbs::attach()
{
    if (_attached)
        return;
    // Without a GUI application the object still counts as attached; it just never receives a
    // state change.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &LifecycleBreadcrumbs::onStateChanged);
    _attached = true;
}

void LifecycleBreadcrumbs::detach()
{
    if (!_attached)
        return;
    // Null signal and slot arguments remove every connection from the application to this object.
    if (qGuiApp)
        disconnect(qGuiApp, nullptr, this, nullptr);
    _attached = false;
}

void LifecycleBreadcrumbs::onStateChanged(Qt::ApplicationState state)
{
    QString name;
    if (state == Qt::ApplicationActive)
        name = QStringLiteral("resumed");
    else if (state == Qt::ApplicationSuspended)
        name = QStringLiteral("paused");
    else
        return; // inactive and hidden record nothing
    _trail.add(Breadcrumb(QStringLiteral("app"), BreadcrumbKind::lifecycle, name));
}

} // namespace kestrova
