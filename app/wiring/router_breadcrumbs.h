#pragma once

#include <QObject>

#include <vector>

namespace kestrova {

class AppRouter;
class BugReportNavigatorObserver;
struct RouterPage;

// Tells the bug-report navigator observer about every page the router's
// navigators push, pop or replace, found by comparing each stack with the
// last one seen.
class RouterBreadcrumbs final : public QObject {
    Q_OBJECT
public:
    // Lives as a child of the router it follows.
    static void follow(AppRouter &router, BugReportNavigatorObserver &observer);

private:
    RouterBreadcrumbs(AppRouter &router, BugReportNavigatorObserver &observer);
    void compare(std::vector<quint64> &seen, const std::vector<RouterPage> &stack);

    AppRouter &_router;
    BugReportNavigatorObserver &_observer;
    std::vector<quint64> _root;
    std::vector<std::vector<quint64>> _branches;
};

} // namespace kestrova
