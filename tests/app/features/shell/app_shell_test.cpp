/*
 * Drives the QML app frame through a dependency container and checks how the shell reacts to
 * sign-in state, navigation, sidebar layout, keyboard search and realtime events. The fixture
 * replaces the clock, brightness, active route, connection state, search and access-prompt
 * providers before any screen loads, so each test starts from a lan connection and a light
 * platform. A test that needs a particular auth state or dashboard overrides that provider next
 * and then calls open(), which loads AppFrame and settles it. After that the test acts through
 * clicks, keys, router pushes or provider state, and settles again before checking.
 */
#include "core/api/active_route.h"
#include "core/connection/connection_manager.h"
#include "core/connection/connection_providers.h"
#include "core/events/realtime_events.h"
#include "core/router/app_router.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_mode.h"
#include "features/auth/auth_controller.h"
#include "features/shell/shell_screens.h"
#include "features/shell/shell_state.h"
#include "support/fake_active_route.h"
#include "support/qml_screen.h"
#include "support/scripted_dashboard.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace kestrova {
namespace {

using testing::QmlScreen;

class AppShellTest : public ::testing::Test {
protected:
    // Every override here is registered before open() loads the frame, so the shell reads these
    // test providers rather than its real ones.
    AppShellTest()
    {
        storage.installIn(screen.container);
        screen.container.override(clockProvider, [](Container &) { return std::make_unique<testing::VirtualClock>(); });
        // Passing false gives a light platform brightness; the dark splash test switches theme
        // through the initial theme mode instead.
        screen.container.override(platformBrightnessProvider,
                                  [](Container &) { return std::make_unique<PlatformBrightness>(false); });
        screen.container.override(activeRouteProvider,
                                  [](Container &) { return std::make_unique<testing::FakeActiveRoute>(); });
        // A lan transport is what makes the connection chip read Online in the stored-session
        // test.
        screen.container.override(connectionStateProvider, [](Container &) {
            return std::make_unique<StateNotifier<NasConnectionState>>(
                NasConnectionState{.transport = ConnTransport::lan, .url = QStringLiteral("http://127.0.0.1:1")});
        });
        // The search and prompt hooks report back into the fixture's searches counter and prompts
        // list, which the keyboard and realtime tests assert on.
        screen.container.override(shellSearchProvider,
                                  [this](Container &) { return std::make_unique<ShellSearch>([this] { ++searches; }); });
        screen.container.override(accessRequestPromptProvider, [this](Container &) {
            return std::make_unique<AccessRequestPrompt>([this](const QVariantMap &data) { prompts.append(data); });
        });
    }

    // Overrides the auth controller with a fixed state; tests call it before open() so the frame
    // is built with that state.
    void signIn(AuthState state)
    {
        screen.container.override(authControllerProvider,
                                  [state](Container &) { return std::make_unique<AuthController>(state); });
    }

    // A load failure is recorded with the screen's error text, but the screen is still settled;
    // returning the result lets a test stop with ASSERT_TRUE.
    bool open(QSize size = {1280, 800})
    {
        const bool ok = screen.loadUrl(shellScreen(QStringLiteral("AppFrame")), size);
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        screen.settle();
        return ok;
    }

    AppRouter &router() { return screen.container.read(routerProvider); }
    // Route pages are found by object name: the prefix route-page- followed by the full location.
    QQuickItem *page(const QString &location) { return screen.find(QStringLiteral("route-page-") + location); }

    testing::TestSecureStorage storage;
    QmlScreen screen;
    int searches = 0;
    QList<QVariantMap> prompts;
};

// Shared by most tests; its first and last name are what the account label shows as Ada Lovelace.
const AuthState fullySignedIn{.status = AuthStatus::fullyAuthenticated,
                              .phoneVerified = true,
                              .firstName = QStringLiteral("Ada"),
                              .lastName = QStringLiteral("Lovelace")};

TEST_F(AppShellTest, SignedOutStartsOnTheSignInRoute)
{
    // Without signIn the default auth controller is used, and the router lands on /login with no
    // shell built.
    ASSERT_TRUE(open());
    EXPECT_EQ(router().location(), QStringLiteral("/login"));
    EXPECT_EQ(screen.find("app-shell"), nullptr);
    EXPECT_TRUE(screen.find("login-screen"));
}

// Shows the splash while the sign-in state is unknown; the picture goes to
// KESTROVA_SCREENSHOT_DIR when it is set, for a person to look at.
void expectSplash(QmlScreen &screen, const QString &picture)
{
    EXPECT_EQ(screen.container.read(routerProvider).location(), QStringLiteral("/splash"));
    EXPECT_EQ(screen.find("login-screen"), nullptr);
    QQuickItem *logo = screen.find("splash-logo");
    ASSERT_TRUE(logo);
    // The logo is 96 high and centred in the default 1280 by 800 window, at 640, 400.
    EXPECT_EQ(logo->height(), 96);
    EXPECT_EQ(QmlScreen::sceneRect(logo).center(), QPointF(640, 400));
    const QString folder = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // The picture is written as PNG under the given file name, and a failed save fails the
        // test.
        EXPECT_TRUE(screen.window().grabWindow().save(folder + QLatin1Char('/') + picture, "PNG"));
    }
}

TEST_F(AppShellTest, WhileTheSignInStateIsUnknownOnlyTheLogoShows)
{
    signIn(AuthState{.status = AuthStatus::loading});
    ASSERT_TRUE(open());
    expectSplash(screen, QStringLiteral("splash-light.png"));
}

TEST_F(AppShellTest, TheSplashInTheDarkTheme)
{
    // Set before open() so the splash is drawn in the dark theme from the start.
    screen.container.overrideWithValue(initialThemeModeProvider, ThemeMode::dark);
    signIn(AuthState{.status = AuthStatus::loading});
    ASSERT_TRUE(open());
    expectSplash(screen, QStringLiteral("splash-dark.png"));
}

TEST_F(AppShellTest, AStoredSessionStartsInTheShellWithTheAccountAndTheChip)
{
    signIn(fullySignedIn);
    ASSERT_TRUE(open());
    EXPECT_EQ(router().location(), QStringLiteral("/"));
    ASSERT_TRUE(screen.find("app-shell"));
    EXPECT_EQ(screen.find("account-name")->property("text").toString(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(screen.find("connection-chip")->property("label").toString(), QStringLiteral("Online"));
    // The / location selects tile 0.
    EXPECT_EQ(screen.find("nav-tile-0")->property("selected").toBool(), true);
    // The back button stays hidden at a branch root.
    EXPECT_FALSE(screen.find("top-bar-back")->isVisible());
}

TEST_F(AppShellTest, BranchStacksSurviveSwitchingBranches)
{
    signIn(fullySignedIn);
    ASSERT_TRUE(open());
    // Tile 1 opens the branch whose root the back button later returns to, /files.
    screen.click(screen.find("nav-tile-1"));
    screen.settle();
    router().push(QStringLiteral("/files/browse/d1"));
    screen.settle();
    // A QPointer turns null if the page is destroyed, so the later checks can tell a hidden page
    // from a rebuilt one.
    QPointer<QQuickItem> drive = page(QStringLiteral("/files/browse/d1"));
    ASSERT_TRUE(drive);
    EXPECT_TRUE(screen.find("top-bar-back")->isVisible());

    screen.click(screen.find("nav-tile-5"));
    screen.settle();
    EXPECT_EQ(router().location(), QStringLiteral("/settings"));
    // Tile 5 is branch 5, whose root is /settings.
    EXPECT_EQ(screen.container.read(activeShellBranchProvider).value(), 5);
    EXPECT_TRUE(drive) << "the files branch keeps its pages while hidden";
    EXPECT_FALSE(drive->isVisible());

    screen.click(screen.find("nav-tile-1"));
    screen.settle();
    // The same object comes back, not a new page for the same location.
    EXPECT_EQ(page(QStringLiteral("/files/browse/d1")), drive.data());
    EXPECT_TRUE(drive->isVisible());

    // Back pops the pushed drive page and returns to the files root, where the back button hides
    // again.
    screen.click(screen.find("top-bar-back"));
    screen.settle();
    EXPECT_EQ(router().location(), QStringLiteral("/files"));
    EXPECT_FALSE(screen.find("top-bar-back")->isVisible());
}

// The admin tile and the storage summary follow the NAS selected on the
// dashboard: the tile for a NAS the user administers, the storage once its
// details list a disk, and only while the sidebar is expanded.
TEST_F(AppShellTest, TheSidebarShowsTheSelectedNassAdminTileAndStorage)
{
    testing::ScriptedDashboard *dashboard = nullptr;
    // The factory stores a raw pointer to the dashboard it builds; the pointer is set only when
    // the container builds the list, so the test uses it only after open().
    screen.container.override(dashboardNasListProvider, [&dashboard](Container &) {
        auto made = std::make_unique<testing::ScriptedDashboard>();
        dashboard = made.get();
        return std::unique_ptr<DashboardNasList>(std::move(made));
    });
    signIn(fullySignedIn);
    ASSERT_TRUE(open());
    QQuickItem *adminTile = screen.find("nav-tile-admin");
    QQuickItem *storage = screen.find("sidebar-storage");
    EXPECT_FALSE(adminTile->isVisible());
    EXPECT_FALSE(storage->isVisible()) << "no NAS selected";

    // Home is administered by the user, while Office carries no role, so selecting Office later
    // hides the admin tile.
    dashboard->show({NasSummary{.id = QStringLiteral("nas-a"), .name = QStringLiteral("Home"), .role = NasRole::admin},
                     NasSummary{.id = QStringLiteral("nas-b"), .name = QStringLiteral("Office")}});
    // No disk fraction yet: the admin tile shows, but the storage summary stays hidden.
    dashboard->select(QStringLiteral("nas-a"), std::nullopt);
    screen.settle();
    EXPECT_TRUE(adminTile->isVisible());
    EXPECT_FALSE(storage->isVisible()) << "its details list no disk yet";

    // A fraction of 0.42 shows the summary and is passed straight to the storage bar's value.
    dashboard->select(QStringLiteral("nas-a"), 0.42);
    screen.settle();
    EXPECT_TRUE(storage->isVisible());
    EXPECT_DOUBLE_EQ(screen.find("sidebar-storage-bar")->property("value").toDouble(), 0.42);
    screen.click(adminTile);
    screen.settle();
    EXPECT_EQ(router().location(), QStringLiteral("/settings/admin"));
    // Clicking the tile goes to /settings/admin without marking the tile as selected.
    EXPECT_FALSE(adminTile->property("selected").toBool()) << "the admin tile is never the selected branch";

    screen.click(screen.find("sidebar-collapse"));
    screen.settle();
    EXPECT_FALSE(storage->isVisible()) << "hidden on the rail";

    dashboard->select(QStringLiteral("nas-b"), 0.42);
    screen.settle();
    EXPECT_FALSE(adminTile->isVisible()) << "a member's NAS";
}

TEST_F(AppShellTest, TheSidebarCollapsesAndExpandsAndIsARailWhenNarrow)
{
    signIn(fullySignedIn);
    ASSERT_TRUE(open());
    QQuickItem *sidebar = screen.find("shell-sidebar");
    // The expanded width is 232. The collapse toggle straddles the sidebar edge with its left side
    // 13 px inside it, so the toggle starts at 219 here and at 59 when collapsed.
    EXPECT_EQ(sidebar->width(), 232);
    QQuickItem *toggle = screen.find("sidebar-collapse");
    EXPECT_EQ(QmlScreen::sceneRect(toggle).left(), 232 - 13);

    screen.click(toggle);
    screen.settle();
    // Collapsed to a 72-wide rail, the sidebar hides the account name.
    EXPECT_EQ(sidebar->width(), 72);
    EXPECT_FALSE(screen.find("account-name")->isVisible());
    EXPECT_EQ(QmlScreen::sceneRect(toggle).left(), 72 - 13);
    screen.click(toggle);
    screen.settle();
    EXPECT_EQ(sidebar->width(), 232);

    // At 1023 wide the window is below the width at which the sidebar may expand, so the sidebar
    // is forced to the rail and the toggle hides. At 1024 it expands again to 232.
    screen.resize({1023, 800});
    screen.settle();
    EXPECT_EQ(sidebar->width(), 72);
    EXPECT_FALSE(toggle->isVisible());
    screen.resize({1024, 800});
    screen.settle();
    EXPECT_EQ(sidebar->width(), 232);
    EXPECT_TRUE(toggle->isVisible());
}

TEST_F(AppShellTest, ControlOrMetaKOpensTheSearch)
{
    signIn(fullySignedIn);
    ASSERT_TRUE(open());
    // Control+K and Meta+K each open the search once and a bare K does not, giving 2; the top bar
    // search button then makes 3.
    screen.key(Qt::Key_K, Qt::ControlModifier);
    screen.key(Qt::Key_K, Qt::MetaModifier);
    screen.key(Qt::Key_K);
    EXPECT_EQ(searches, 2);
    screen.click(screen.find("top-bar-search"));
    EXPECT_EQ(searches, 3);
}

TEST_F(AppShellTest, AccessRequestsOfTheNasOpenThePrompt)
{
    signIn(fullySignedIn);
    ASSERT_TRUE(open());
    auto &events = screen.container.read(realtimeEventsProvider);
    // The shell subscribes exactly once to the realtime events.
    EXPECT_EQ(events.listenerCount(), 1);
    // The data object of an access request becomes the prompt map. A request without data still
    // prompts, with an empty map, and other event types are ignored, giving 2 prompts.
    emit events.event(Json{{"type", "access:request"}, {"data", {{"name", "Grace"}}}});
    emit events.event(Json{{"type", "access:request"}});
    emit events.event(Json{{"type", "file:created"}});
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts[0].value("name").toString(), QStringLiteral("Grace"));
    EXPECT_TRUE(prompts[1].isEmpty());
}

TEST_F(AppShellTest, SigningOutLeavesTheShellForTheSignInRoute)
{
    // A local subclass only makes the protected setState callable, so the test can sign out after
    // the shell is up.
    class SwitchableAuth final : public AuthController {
    public:
        using AuthController::AuthController;
        using AuthController::setState;
    };
    screen.container.override(authControllerProvider,
                              [](Container &) { return std::make_unique<SwitchableAuth>(fullySignedIn); });
    ASSERT_TRUE(open());
    // A NAS is selected first so the sign-out check can see the selection cleared to an empty
    // string.
    screen.container.read(dashboardSelectedNasIdProvider).set(QStringLiteral("nas-1"));
    // The static_cast holds because the override above builds a SwitchableAuth.
    auto &auth = static_cast<SwitchableAuth &>(screen.container.read(authControllerProvider));
    auth.setState(AuthState{.status = AuthStatus::unauthenticated});
    screen.settle();
    EXPECT_EQ(router().location(), QStringLiteral("/login"));
    EXPECT_EQ(screen.container.read(dashboardSelectedNasIdProvider).value(), QString());
    EXPECT_EQ(screen.find("app-shell"), nullptr);
}

} // namespace
} // namespace kestrova
