#pragma once

#include <QString>

#include <optional>

namespace kestrova {

class ReportBreadcrumbTrail;

// Records a navigation breadcrumb for each page pushed, popped or replaced:
// "push <route name>", or "<unnamed>" for a page of no route.
class BugReportNavigatorObserver {
public:
    explicit BugReportNavigatorObserver(ReportBreadcrumbTrail &trail) : _trail(trail) {}

    void didPush(const std::optional<QString> &routeName);
    void didPop(const std::optional<QString> &routeName);
    void didReplace(const std::optional<QString> &newRouteName);

private:
    void record(const char *operation, const std::optional<QString> &routeName);

    ReportBreadcrumbTrail &_trail;
};

} // namespace kestrova
