/*
 * Drives AppRouter with two callbacks: one building RedirectFacts from the current top location on
 * each redirect, and one turning a screen name into "qrc:/<name>". The fixture's sign-in gate
 * reads the mutable signedIn flag at call time, so tests flip it between navigations to steer
 * redirects. The tests cover per-branch stacks under the shell, root routes pushed over it,
 * redirects on go and refresh, the error page for unknown locations and the redirect hop limit.
 */
#include "core/router/app_router.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kestrova {
namespace {

// Shell pages have no location of their own, so they are listed as "<shell>".
QStringList locations(const std::vector<RouterPage> &stack)
{
    QStringList result;
    for (const RouterPage &page : stack)
        result.append(page.shell ? QStringLiteral("<shell>") : page.location());
    return result;
}

class AppRouterTest : public ::testing::Test {
protected:
    AppRouterTest()
        : router(
              [this](const QString &top) {
                  RedirectFacts facts;
                  facts.topLocation = top;
                  facts.recoveryAcknowledged = [] { return false; };
                  facts.selectionOnActiveNas = [] { return true; };
                  // When signed out, every path except /login and /s/ share links is sent to
                  // /login.
                  facts.signInGate = [this](const QString &path) -> std::optional<QString> {
                      if (signedIn || path == QLatin1String("/login") || path.startsWith(QLatin1String("/s/")))
                          return std::nullopt;
                      return QStringLiteral("/login");
                  };
                  facts.fullyAuthenticated = signedIn;
                  // No handoff step is ever pending here, so handoff redirects never fire.
                  facts.takeHandoffStep = [] { return std::nullopt; };
                  return facts;
              },
              [](const QString &screen) { return QUrl(QStringLiteral("qrc:/") + screen); })
    {
    }

    // Declared before router, so it is initialised before the router can call the facts callback.
    bool signedIn = true;
    AppRouter router;
};

TEST_F(AppRouterTest, BranchStacksSurviveSwitchingAndTheCurrentTileGoesBackToTheRoot)
{
    router.go(QStringLiteral("/"));
    // Pushing a files path from the dashboard lands in branch 1, whose stack starts with its root
    // "/files".
    router.push(QStringLiteral("/files/browse/d1"));
    EXPECT_EQ(router.currentBranch(), 1);
    EXPECT_EQ(locations(router.branchStack(1)), (QStringList{"/files", "/files/browse/d1"}));
    // The root page's key shows below whether the same page survives switching and resetting.
    const quint64 filesRootKey = router.branchStack(1).front().key;

    // Branch 5 is the settings branch. Switching away and back keeps branch 1's pushed page.
    router.goBranch(5);
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));
    router.goBranch(1);
    EXPECT_EQ(router.location(), QStringLiteral("/files/browse/d1"));
    EXPECT_EQ(router.branchStack(1).front().key, filesRootKey);
    EXPECT_TRUE(router.branchCanPop());

    // Passing true while already on branch 1 trims it to its root and keeps the root's key.
    router.goBranch(1, true);
    EXPECT_EQ(locations(router.branchStack(1)), (QStringList{"/files"}));
    EXPECT_EQ(router.branchStack(1).front().key, filesRootKey);
    EXPECT_FALSE(router.branchCanPop());
    EXPECT_EQ(locations(router.branchStack(5)), (QStringList{"/settings"}));
}

TEST_F(AppRouterTest, RootRoutesCoverTheShellAndPopBackToIt)
{
    router.go(QStringLiteral("/settings"));
    // "/settings/profile" is a root route, so it is pushed above the shell on the root stack
    // rather than into the settings branch.
    router.push(QStringLiteral("/settings/profile"));
    EXPECT_EQ(locations(router.rootStack()), (QStringList{"<shell>", "/settings/profile"}));
    EXPECT_TRUE(router.canPop());
    router.pop();
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));
    EXPECT_FALSE(router.canPop());
}

TEST_F(AppRouterTest, TheRedirectRunsOnNavigationAndOnRefresh)
{
    signedIn = false;
    // Signed out, the gate replaces the whole root stack with the login page.
    router.go(QStringLiteral("/files"));
    EXPECT_EQ(locations(router.rootStack()), (QStringList{"/login"}));
    // Share links stay reachable while signed out.
    router.go(QStringLiteral("/s/abc"));
    EXPECT_EQ(router.location(), QStringLiteral("/s/abc"));

    signedIn = true;
    router.go(QStringLiteral("/trash"));
    signedIn = false;
    // Only the refresh that follows is counted.
    QSignalSpy changed(&router, &AppRouter::locationChanged);
    // refresh reruns the redirect for the current location and emits locationChanged once when it
    // moves.
    router.refresh();
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(AppRouterTest, UnknownLocationsLoopsAndMissingExtrasEndWhereTheyShould)
{
    // An unknown location becomes a single error page showing RouteErrorScreen.
    router.go(QStringLiteral("/nowhere"));
    ASSERT_EQ(router.rootStack().size(), 1u);
    EXPECT_EQ(router.rootStack().front().error, QStringLiteral("Page not found"));
    EXPECT_EQ(router.rootStack().front().screen, QUrl(QStringLiteral("qrc:/RouteErrorScreen")));

    // Without its draft the destination goes to /backups, which the redirect sends to /settings.
    router.go(QStringLiteral("/backups/new/destination"));
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));
    // An extra of the wrong type for an album detail falls back to the album list.
    router.go(QStringLiteral("/media/albums/a1"), QVariant(QStringLiteral("not an album")));
    EXPECT_EQ(router.location(), QStringLiteral("/media/albums"));
}

TEST(AppRouterLimitTest, MoreThanFiveRedirectsEndOnTheErrorPage)
{
    int hops = 0;
    AppRouter router(
        [&hops](const QString &) {
            RedirectFacts facts;
            // The gate bounces between /login and /verify-phone and never reaches /otp, the only
            // path it accepts, so redirects never settle.
            facts.signInGate = [&hops](const QString &path) -> std::optional<QString> {
                if (path == QLatin1String("/otp"))
                    return std::nullopt;
                ++hops;
                return path == QLatin1String("/login") ? QStringLiteral("/verify-phone") : QStringLiteral("/login");
            };
            facts.takeHandoffStep = [] { return std::nullopt; };
            return facts;
        },
        [](const QString &screen) { return QUrl(QStringLiteral("qrc:/") + screen); });
    router.go(QStringLiteral("/"));
    ASSERT_EQ(router.rootStack().size(), 1u);
    EXPECT_EQ(router.rootStack().front().error, QStringLiteral("Too many redirects"));
    // The gate is asked redirectLimit + 1 times before the router gives up on the error page.
    EXPECT_EQ(hops, AppRouter::redirectLimit + 1);
}

} // namespace
} // namespace kestrova
