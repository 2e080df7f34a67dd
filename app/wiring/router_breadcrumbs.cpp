#include "wiring/router_breadcrumbs.h"

#include "core/bugreport/bug_report_navigator_observer.h"
#include "core/router/app_router.h"

namespace kestrova {
namespace {

std::vector<quint64> keysOf(const std::vector<RouterPage> &stack)
{
    std::vector<quint64> keys;
    for (const RouterPage &page : stack)
        keys.push_back(page.key);
    return keys;
}

std::optional<QString> routeName(const RouterPage &page)
{
    if (page.match.route)
        return page.match.route->screen;
    return std::nullopt;
}

} // namespace

void RouterBreadcrumbs::follow(AppRouter &router, BugReportNavigatorObserver &observer)
{
    new RouterBreadcrumbs(router, observer);
}

RouterBreadcrumbs::RouterBreadcrumbs(AppRouter &router, BugReportNavigatorObserver &observer)
    : QObject(&router), _router(router), _observer(observer), _root(keysOf(router.rootStack()))
{
    for (int branch = 0; branch < shellBranchCount; ++branch)
        _branches.push_back(keysOf(router.branchStack(branch)));
    connect(&router, &AppRouter::rootPagesChanged, this, [this] { compare(_root, _router.rootStack()); });
    connect(&router, &AppRouter::branchPagesChanged, this,
            [this](int branch) { compare(_branches[static_cast<std::size_t>(branch)], _router.branchStack(branch)); });
}

void RouterBreadcrumbs::compare(std::vector<quint64> &seen, const std::vector<RouterPage> &stack)
{
    std::vector<quint64> now = keysOf(stack);
    if (now.size() > seen.size() && !stack.empty())
        _observer.didPush(routeName(stack.back()));
    else if (now.size() < seen.size())
        _observer.didPop(std::nullopt);
    else if (!now.empty() && !seen.empty() && now.back() != seen.back())
        _observer.didReplace(routeName(stack.back()));
    seen = std::move(now);
}

} // namespace kestrova
