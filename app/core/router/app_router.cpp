/*
 * Keeps the application's navigation state and changes it on request. Every request first runs
 * resolve, which applies the global redirect, the route match and the extra check, and makes a
 * RouterPage with the next key. That page then replaces or tops the root stack. For a route of a
 * shell branch, it goes on that branch's stack instead, above a single shell page at the root's
 * bottom. Each change records the location on screen beforehand and ends in publish, which emits
 * the signals that views follow.
 */
#include "core/router/app_router.h"

#include "platform/qml/qml_container.h"

#include <QJSEngine>
#include <QMetaType>
#include <QQmlEngine>

namespace kestrova {

QVariantMap RouterPage::toVariant() const
{
    QVariantMap params;
    for (auto it = match.params.cbegin(); it != match.params.cend(); ++it)
        params.insert(it.key(), it.value());
    QVariantMap query;
    // Query items are fully decoded; with a repeated key the map keeps the last value.
    for (const auto &[key, value] : match.query.queryItems(QUrl::FullyDecoded))
        query.insert(key, value);
    // name and title are empty for an error page, which has no route.
    return {
        {QStringLiteral("key"), QString::number(key)},
        {QStringLiteral("location"), match.location},
        {QStringLiteral("path"), match.path},
        {QStringLiteral("screen"), screen},
        {QStringLiteral("shell"), shell},
        {QStringLiteral("name"), match.route ? match.route->screen : QString()},
        {QStringLiteral("title"), match.route ? match.route->title : QString()},
        {QStringLiteral("params"), params},
        {QStringLiteral("query"), query},
        {QStringLiteral("extra"), extra},
        {QStringLiteral("error"), error},
    };
}

AppRouter::AppRouter(FactsSource facts, RouteScreens screens)
    : _facts(std::move(facts)), _screens(std::move(screens))
{
}

AppRouter::~AppRouter() = default;

AppRouter *AppRouter::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto &router = containerOf(qmlEngine).read(routerProvider);
    // The router belongs to the container, so the QML engine is told never to delete it.
    QJSEngine::setObjectOwnership(&router, QJSEngine::CppOwnership);
    return &router;
}

RouterPage AppRouter::page(RouteMatch match, QVariant extra)
{
    RouterPage page;
    // Keys only grow, so no two pages made by this router share one.
    page.key = _nextKey++;
    // match.route must be set, because the screen is looked up by the route's screen name.
    page.screen = _screens(match.route->screen);
    page.match = std::move(match);
    page.extra = std::move(extra);
    return page;
}

RouterPage AppRouter::errorPage(const QString &location, const QString &error)
{
    RouterPage page;
    page.key = _nextKey++;
    page.match.location = location;
    page.match.path = location;
    page.screen = _screens(QString::fromLatin1(routeErrorScreen));
    page.error = error;
    return page;
}

RouterPage AppRouter::resolve(QString location, QVariant extra)
{
    // Kept so that a redirect loop reports the location first asked for.
    const QString asked = location;
    for (int redirects = 0;; ++redirects) {
        // The counter grows with each redirect taken, so five redirects in a row still resolve and
        // the sixth ends here; the extra fallback below also counts as one.
        if (redirects > redirectLimit)
            return errorPage(asked, QStringLiteral("Too many redirects"));
        // The facts come from the root's current top, not from the location being tried.
        if (auto next = globalRedirect(facts(), location)) {
            location = *next;
            continue;
        }
        RouteMatch match = matchLocation(location);
        if (!match.route)
            return errorPage(location, QStringLiteral("Page not found"));
        const char *needed = match.route->extraType;
        // An empty extra does not match either. Example: "/backups/new/destination" without a
        // BackupDraft falls back to "/backups" with no extra, which the next pass redirects to
        // "/settings" unless an earlier rule answers.
        if (needed && extra.metaType() != QMetaType::fromName(needed)) {
            location = match.route->missingExtraRedirect;
            extra = {};
            continue;
        }
        return page(std::move(match), std::move(extra));
    }
}

RedirectFacts AppRouter::facts() const
{
    // The root's top counts only when it is not the shell; with the shell on top or nothing shown,
    // the facts get an empty location.
    const bool covered = !_root.empty() && !_root.back().shell;
    return _facts(covered ? _root.back().location() : QString());
}

const RouterPage *AppRouter::topPage() const
{
    if (_root.empty())
        return nullptr;
    if (!_root.back().shell)
        return &_root.back();
    // With the shell on top, the page on screen is the current branch's top, or none while that
    // branch is empty.
    const auto &branch = _branches.at(static_cast<std::size_t>(_currentBranch));
    return branch.empty() ? nullptr : &branch.back();
}

bool AppRouter::shellOnTop() const
{
    return !_root.empty() && _root.back().shell;
}

QString AppRouter::location() const
{
    const RouterPage *top = topPage();
    return top ? top->location() : QString();
}

bool AppRouter::branchCanPop() const
{
    // More than one page, because the bottom of a branch stack is the branch's root and is never
    // popped.
    return shellOnTop() && branchStack(_currentBranch).size() > 1;
}

const std::vector<RouterPage> &AppRouter::branchStack(int branch) const
{
    return _branches.at(static_cast<std::size_t>(branch));
}

QVariantList AppRouter::rootPages() const
{
    QVariantList pages;
    for (const RouterPage &page : _root)
        pages.append(page.toVariant());
    return pages;
}

QVariantList AppRouter::branchPages(int branch) const
{
    QVariantList pages;
    // An index outside the branches gives an empty list instead of the exception at() would throw.
    if (branch < 0 || branch >= shellBranchCount)
        return pages;
    for (const RouterPage &page : branchStack(branch))
        pages.append(page.toVariant());
    return pages;
}

void AppRouter::settleShellAtBottom()
{
    // The existing shell page and its key stay, and only the pages above it go, so the branches
    // keep their stacks.
    if (!_root.empty() && _root.front().shell) {
        _root.resize(1);
        return;
    }
    RouterPage shell;
    shell.key = _nextKey++;
    shell.shell = true;
    shell.screen = _screens(QStringLiteral("AppShell"));
    _root.assign(1, std::move(shell));
    for (auto &branch : _branches)
        branch.clear();
}

void AppRouter::setBranch(int branch)
{
    if (branch == _currentBranch)
        return;
    _currentBranch = branch;
    emit currentBranchChanged();
}

// A branch's stack always starts at the branch's root page; `go` keeps that
// page (and so its screen) when the branch already starts there.
void AppRouter::showBranchPage(RouterPage target, bool onTop)
{
    // target must be a branch route; its branch index picks the stack.
    const int branch = *target.branch();
    auto &stack = _branches.at(static_cast<std::size_t>(branch));
    const QString root = branchRootLocation(branch);
    const bool targetIsRoot = target.match.route->pattern == root;
    // Example with branch 1: for "/files/folder?id=x" the bottom must be "/files"; for
    // "/files?nas=a" it is that location itself.
    const QString bottom = targetIsRoot ? target.location() : root;
    if (!onTop) {
        // When replacing, a stack that already starts at the wanted bottom is cut down to that
        // page; otherwise it is emptied.
        const bool keepBottom = !stack.empty() && stack.front().location() == bottom;
        stack.resize(keepBottom ? 1 : 0);
    }
    // An emptied stack gets the branch root under a non-root target.
    if (stack.empty() && !targetIsRoot)
        stack.push_back(page(matchLocation(root), {}));
    // When replacing with the root and its page was kept, nothing is pushed: go("/files") on
    // [/files, /files/folder?id=x] leaves only the existing /files page, key unchanged.
    if (onTop || stack.empty() || !targetIsRoot)
        stack.push_back(std::move(target));
    setBranch(branch);
}

void AppRouter::go(const QString &location, const QVariant &extra)
{
    // Captured before any change, so publish can tell whether the location on screen moved.
    const QString previous = this->location();
    RouterPage target = resolve(location, extra);
    if (auto branch = target.branch()) {
        // The shell is settled first, so the branch stack is filled only under a shell page.
        settleShellAtBottom();
        showBranchPage(std::move(target), false);
        publish(previous, true, *branch);
        return;
    }
    // Any other page replaces the whole root stack, shell included, and the branches are emptied
    // with it.
    _root.assign(1, std::move(target));
    for (auto &branch : _branches)
        branch.clear();
    publish(previous, true, std::nullopt);
}

void AppRouter::push(const QString &location, const QVariant &extra)
{
    const QString previous = this->location();
    RouterPage target = resolve(location, extra);
    if (auto branch = target.branch()) {
        // Without the shell at the root's bottom there is no branch stack to push onto, so this
        // becomes a go, and resolve runs again on the already resolved location.
        if (_root.empty() || !_root.front().shell) {
            go(target.location(), target.extra);
            return;
        }
        // Root pages above the shell are dropped so that the branch page becomes visible.
        _root.resize(1);
        showBranchPage(std::move(target), true);
        publish(previous, true, *branch);
        return;
    }
    _root.push_back(std::move(target));
    publish(previous, true, std::nullopt);
}

bool AppRouter::canPop() const
{
    return branchCanPop() || _root.size() > 1;
}

void AppRouter::pop()
{
    const QString previous = location();
    if (branchCanPop()) {
        _branches.at(static_cast<std::size_t>(_currentBranch)).pop_back();
        // A branch pop leaves the root stack as it was, so rootPagesChanged is not emitted.
        publish(previous, false, _currentBranch);
    } else if (_root.size() > 1) {
        _root.pop_back();
        publish(previous, true, std::nullopt);
    }
}

void AppRouter::goBranch(int branch, bool initialLocation)
{
    // An index outside the branches is ignored.
    if (branch < 0 || branch >= shellBranchCount)
        return;
    const auto &stack = branchStack(branch);
    if (initialLocation || stack.empty()) {
        go(branchRootLocation(branch));
        return;
    }
    // The branch comes back as it was left; the redirect still has its say.
    const QString previous = location();
    const QString top = stack.back().location();
    // When the redirect would move the branch's top page, go re-resolves that location with its
    // extra and rebuilds the branch around the result.
    if (globalRedirect(facts(), top)) {
        go(top, stack.back().extra);
        return;
    }
    // Branch stacks are filled only under a shell at the root's bottom, and every path that puts
    // another page there empties them, so a non-empty branch means the front is the shell and
    // resize(1) keeps it.
    _root.resize(1);
    setBranch(branch);
    publish(previous, true, std::nullopt);
}

void AppRouter::refresh()
{
    const RouterPage *top = topPage();
    const QString current = top ? top->location() : QStringLiteral("/");
    // With nothing on screen, as before the first navigation, this goes to "/"; otherwise it
    // navigates only when the redirect would move the current location, keeping that page's extra.
    if (!top || globalRedirect(facts(), current))
        go(current, top ? top->extra : QVariant());
}

void AppRouter::publish(const QString &previousLocation, bool rootChanged, std::optional<int> branchChanged)
{
    if (rootChanged)
        emit rootPagesChanged();
    if (branchChanged)
        emit branchPagesChanged(*branchChanged);
    // Every shown caller sets one of the two flags, so locationChanged fires on each publish; that
    // also refreshes branchCanPop, which is notified by the same signal.
    if (location() != previousLocation || branchChanged || rootChanged)
        emit locationChanged();
}

} // namespace kestrova
