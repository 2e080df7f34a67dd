#include "core/bugreport/bug_report_navigator_observer.h"
#include "core/bugreport/report_breadcrumb_trail.h"
#include "core/router/app_router.h"
#include "support/admitting_redirect.h"
#include "wiring/router_breadcrumbs.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// A router that lets everyone in, followed into a breadcrumb trail.
class RouterBreadcrumbsTest : public ::testing::Test {
protected:
    RouterBreadcrumbsTest()
        : router(testing::admittingRedirectFacts,
                 [](const QString &screen) { return QUrl(QStringLiteral("qrc:/") + screen); })
    {
        router.go(QStringLiteral("/"));
        RouterBreadcrumbs::follow(router, observer);
    }

    QStringList messages() const
    {
        QStringList all;
        for (const Breadcrumb &crumb : trail.snapshot())
            all.append(crumb.message());
        return all;
    }

    ReportBreadcrumbTrail trail;
    BugReportNavigatorObserver observer{trail};
    AppRouter router;
};

TEST_F(RouterBreadcrumbsTest, EveryNavigatorsPushesPopsAndReplacementsAreRecordedByRouteName)
{
    router.push(QStringLiteral("/files/browse/d1")); // the files branch: its root, then the drive
    router.push(QStringLiteral("/settings/profile")); // over the shell
    router.pop();
    router.pop();
    router.go(QStringLiteral("/login")); // the shell's place taken by another root page
    EXPECT_EQ(messages(), (QStringList{"push FilesScreen", "push ProfileScreen", "pop ProfileScreen", "pop FilesScreen",
                                       "replace LoginScreen"}));
}

TEST_F(RouterBreadcrumbsTest, ComingBackToABranchIsNoNavigation)
{
    router.goBranch(5); // the first visit builds the branch's root page
    const QStringList firstVisit = messages();
    router.goBranch(0);
    router.goBranch(5);
    EXPECT_EQ(messages(), firstVisit);
}

} // namespace
} // namespace kestrova
