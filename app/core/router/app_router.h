#pragma once

#include "core/router/global_redirect.h"
#include "core/router/route_screens.h"
#include "core/router/router_page.h"
#include "platform/state/provider.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace kestrova {

// The application's one router: the root navigator's page stack, the shell's
// six branches each with a stack of its own, and the global redirect run on
// every navigation and every refresh. Views follow the stacks through the
// page lists and their change signals.
class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList rootPages READ rootPages NOTIFY rootPagesChanged)
    Q_PROPERTY(int currentBranch READ currentBranch NOTIFY currentBranchChanged)
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    // The shell's current branch shows a page above its root.
    Q_PROPERTY(bool branchCanPop READ branchCanPop NOTIFY locationChanged)

public:
    // More redirects than this in one navigation end on the error page.
    static constexpr int redirectLimit = 5;

    // The redirect's facts, given the location of the root navigator's top page.
    using FactsSource = std::function<RedirectFacts(const QString &rootTopLocation)>;

    AppRouter(FactsSource facts, RouteScreens screens);
    ~AppRouter() override;

    static AppRouter *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Replaces the stacks with the ones of `location`.
    Q_INVOKABLE void go(const QString &location, const QVariant &extra = {});
    // Puts `location` on top: on the root navigator, or on its branch.
    Q_INVOKABLE void push(const QString &location, const QVariant &extra = {});
    // Takes the top page off: the current branch's above its root, else the root navigator's.
    Q_INVOKABLE void pop();
    Q_INVOKABLE bool canPop() const;
    // Shows a branch; with `initialLocation` it also goes back to the branch's root.
    Q_INVOKABLE void goBranch(int branch, bool initialLocation = false);
    // Runs the redirect again for the location on screen.
    Q_INVOKABLE void refresh();

    QVariantList rootPages() const;
    Q_INVOKABLE QVariantList branchPages(int branch) const;
    int currentBranch() const { return _currentBranch; }
    // The whole location on screen (the current branch's top while the shell is on top).
    QString location() const;
    bool branchCanPop() const;

    const std::vector<RouterPage> &rootStack() const { return _root; }
    const std::vector<RouterPage> &branchStack(int branch) const;

signals:
    void rootPagesChanged();
    void branchPagesChanged(int branch);
    void currentBranchChanged();
    void locationChanged();

private:
    // The page `location` ends on after the redirects.
    RouterPage resolve(QString location, QVariant extra);
    RouterPage page(RouteMatch match, QVariant extra);
    RouterPage errorPage(const QString &location, const QString &error);
    const RouterPage *topPage() const;
    bool shellOnTop() const;
    // Keeps the shell at the bottom of the root stack (the same page when it is there).
    void settleShellAtBottom();
    void setBranch(int branch);
    void showBranchPage(RouterPage target, bool onTop);
    void publish(const QString &previousLocation, bool rootChanged, std::optional<int> branchChanged);

    RedirectFacts facts() const;

    FactsSource _facts;
    RouteScreens _screens;
    std::vector<RouterPage> _root;
    std::array<std::vector<RouterPage>, shellBranchCount> _branches;
    int _currentBranch = 0;
    quint64 _nextKey = 1;
};

// Starts at "/" and lets the redirect decide.
extern const Provider<AppRouter> routerProvider;

} // namespace kestrova
