/*
 * Turns the router's page-change signals into push, pop and replace reports for the bug-report
 * observer. It keeps a snapshot of keys and screen names for the root stack and for each shell
 * branch, compares each new stack with it, then replaces it.
 */
#include "wiring/router_breadcrumbs.h"

#include "core/bugreport/bug_report_navigator_observer.h"
#include "core/router/app_router.h"

namespace kestrova {
namespace {

std::optional<QString> routeName(const RouterPage &page)
{
    if (page.match.route)
        return page.match.route->screen;
    return std::nullopt;
}

} // namespace

RouterBreadcrumbs::SeenStack RouterBreadcrumbs::seen(const std::vector<RouterPage> &stack)
{
    SeenStack pages;
    for (const RouterPage &page : stack)
        pages.emplace_back(page.key, routeName(page));
    return pages;
}

void RouterBreadcrumbs::follow(AppRouter &router, BugReportNavigatorObserver &observer)
{
    // The constructor makes the router this object's QObject parent, so the router deletes it.
    new RouterBreadcrumbs(router, observer);
}

RouterBreadcrumbs::RouterBreadcrumbs(AppRouter &router, BugReportNavigatorObserver &observer)
    : QObject(&router), _router(router), _observer(observer), _root(seen(router.rootStack()))
{
    for (int branch = 0; branch < shellBranchCount; ++branch)
        _branches.push_back(seen(router.branchStack(branch)));
    connect(&router, &AppRouter::rootPagesChanged, this, [this] { compare(_root, _router.rootStack()); });
    connect(&router, &AppRouter::branchPagesChanged, this,
            [this](int branch) { compare(_branches[static_cast<std::size_t>(branch)], _router.branchStack(branch)); });
}

void RouterBreadcrumbs::compare(SeenStack &before, const std::vector<RouterPage> &stack)
{
    SeenStack now = seen(stack);
    // Only size and top page count: [A,B] to [A,B,C] reports C pushed, two pages pushed at once
    // report one push, and equal size with a new top key reports a replace.
    if (now.size() > before.size())
        _observer.didPush(now.back().second);
    else if (now.size() < before.size())
        _observer.didPop(before.back().second);
    else if (!now.empty() && now.back().first != before.back().first)
        _observer.didReplace(now.back().second);
    before = std::move(now);
}

} // namespace kestrova
