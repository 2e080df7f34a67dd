#pragma once

#include <QObject>

#include <QString>

#include <optional>
#include <utility>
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
    // Each page of a stack as its key and its route's name.
    using SeenStack = std::vector<std::pair<quint64, std::optional<QString>>>;

    static SeenStack seen(const std::vector<RouterPage> &stack);
    void compare(SeenStack &before, const std::vector<RouterPage> &stack);

    AppRouter &_router;
    BugReportNavigatorObserver &_observer;
    SeenStack _root;
    std::vector<SeenStack> _branches;
};

} // namespace kestrova
