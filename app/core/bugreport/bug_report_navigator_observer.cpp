/*
 * Records each route push, pop and replace as a navigation breadcrumb in area "nav", such as "push
 * settings", with "<unnamed>" for a route without a name.
 */
#include "core/bugreport/bug_report_navigator_observer.h"

#include "core/bugreport/report_breadcrumb_trail.h"

namespace kestrova {

void BugReportNavigatorObserver::didPush(const std::optional<QString> &routeName)
{
    record("push", routeName);
}

void BugReportNavigatorObserver::didPop(const std::optional<QString> &routeName)
{
    record("pop", routeName);
}

void BugReportNavigatorObserver::didReplace(const std::optional<QString> &newRouteName)
{
    // A replace records only the new route's name, not the one it replaced.
    record("replace", newRouteName);
}

void BugReportNavigatorObserver::record(const char *operation, const std::optional<QString> &routeName)
{
    _trail.add(Breadcrumb(QStringLiteral("nav"), BreadcrumbKind::navigation,
                          QLatin1String(operation) + QLatin1Char(' ') + routeName.value_or(QStringLiteral("<unnamed>"))));
}

} // namespace kestrova
