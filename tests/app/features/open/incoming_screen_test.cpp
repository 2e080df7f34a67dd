// Files handed to the program, from the host's queue to the screens: the
// host's end of the channel and the application's wiring in one container,
// with the application's frame loaded offscreen.
#include "host_incoming_channel.h"

#include "core/api/active_route.h"
#include "core/connection/connection_manager.h"
#include "core/router/app_router.h"
#include "core/theme/platform_brightness.h"
#include "features/media/viewer_scope.h"
#include "features/open/desktop_open.h"
#include "features/open/local_open_registry.h"
#include "features/shell/shell_screens.h"
#include "support/fake_active_route.h"
#include "support/qml_screen.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"
#include "wiring/incoming_files_wiring.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace kestrova {
namespace {

using testing::QmlScreen;

// Each test gets a fresh container with secure storage, a virtual clock, a fixed LAN connection
// and a fake active route. A handler on the desktop-open channel records each launch request
// instead of starting anything. Fields are built in declaration order: screen comes before host,
// which reads the screen container's channel registries. wiring is made only in start(), after the
// frame has loaded.
class IncomingScreenTest : public ::testing::Test {
protected:
    IncomingScreenTest()
    {
        // Runs in the constructor body, after every field, host included, has been built.
        storage.installIn(screen.container);
        // No NAS and no search for one: the router's gate reads a fixed connection.
        screen.container.override(clockProvider, [](Container &) { return std::make_unique<testing::VirtualClock>(); });
        screen.container.override(connectionStateProvider, [](Container &) {
            return std::make_unique<StateNotifier<NasConnectionState>>(
                NasConnectionState{.transport = ConnTransport::lan, .url = QStringLiteral("http://127.0.0.1:1")});
        });
        screen.container.override(platformBrightnessProvider,
                                  [](Container &) { return std::make_unique<PlatformBrightness>(false); });
        screen.container.override(activeRouteProvider,
                                  [](Container &) { return std::make_unique<testing::FakeActiveRoute>(); });
        // The desktop-open plug-in's stand-in: it records what it is asked to open.
        screen.container.read(methodChannelRegistryProvider)
            .setHandler(DesktopOpen::channelName, [this](MethodCall call) -> QCoro::Task<QVariant> {
                // Any other method throws, so a call the test does not expect shows up as an
                // error.
                if (call.method != QLatin1String("openWithDefault"))
                    throw MethodNotImplementedError(DesktopOpen::channelName, call.method);
                // Keeps each launch's argument map; the music test compares it with the mime and
                // url keys.
                launched.append(call.arguments.toMap());
                co_return true;
            });
    }

    // Writes a one-byte file in the temporary directory and returns its full path.
    QString file(const QString &name)
    {
        QFile out(files.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write("x");
        return out.fileName();
    }

    void start()
    {
        // The frame must load at 1280 by 800 before the wiring is built, since the wiring is given
        // the loaded window. Load errors are printed if it fails.
        ASSERT_TRUE(screen.loadUrl(shellScreen(QStringLiteral("AppFrame")), {1280, 800})) << screen.errors().toStdString();
        wiring = std::make_unique<IncomingFilesWiring>(screen.container, screen.window());
        // Paths handed over before this point are taken from the host once installed, as the first
        // test checks through pendingPaths.
        wiring->install();
        screen.settle();
    }

    // Hands the paths to the host as a later start of the program would.
    void handOver(const QStringList &paths)
    {
        std::vector<std::string> list;
        for (const QString &path : paths)
            list.push_back(path.toStdString());
        // Before start there is no frame to settle, so the delivery only waits in the host.
        host.DeliverIncomingPaths(list);
        if (screen.root())
            screen.settle();
    }

    // Settles on each poll because navigation and animation move on the screen's own clock, not on
    // the wait itself. Gives up after 5 seconds.
    bool waitForLocation(const QRegularExpression &pattern)
    {
        return QTest::qWaitFor(
            [&] {
                screen.settle();
                return pattern.match(router().location()).hasMatch();
            },
            5000);
    }

    AppRouter &router() { return screen.container.read(routerProvider); }
    const ViewerScope &scope() { return screen.container.read(viewerScopeProvider).scope(); }
    QString modalTitle()
    {
        auto *modal = screen.find<QObject>(QStringLiteral("app-modal"));
        // An empty title means no modal is open.
        return modal ? modal->property("title").toString() : QString();
    }

    testing::TestSecureStorage storage;
    QmlScreen screen;
    host::HostIncomingChannel host{screen.container.read(methodChannelRegistryProvider),
                                   screen.container.read(applicationChannelRegistryProvider)};
    std::unique_ptr<IncomingFilesWiring> wiring;
    QTemporaryDir files;
    QList<QVariantMap> launched;
};

// The viewer route for a locally opened file: local: followed by a 32-hex token, matching the
// registry's entry ids.
const QRegularExpression localViewer(QStringLiteral("^/media/viewer/local:[0-9a-f]{32}$"));

TEST_F(IncomingScreenTest, APictureQueuedBeforeStartOpensInTheLocalViewer)
{
    const QString photo = file("photo.jpg");
    // Handed over before start: the path waits in the host until the wiring takes it.
    handOver({photo});
    start();

    ASSERT_TRUE(waitForLocation(localViewer)) << router().location().toStdString();
    ASSERT_EQ(scope().entries.size(), 1);
    const FileEntry entry = scope().entries.front();
    // The route carries the id of the single entry in scope.
    EXPECT_EQ(router().location(), "/media/viewer/" + entry.id);
    EXPECT_EQ(entry.name, "photo.jpg");
    EXPECT_EQ(entry.mimeType, "image/jpeg");
    // The scope maps the entry id back to the path on disk.
    EXPECT_EQ(scope().localSources.value(entry.id).path, photo);
    QQuickItem *viewer = screen.find(QStringLiteral("route-page-") + router().location());
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    // The page slides in, and the local-open screen slides out, on the test's own animation clock: the
    // navigation may have landed after the last settle, so each wait moves the clock on.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            screen.settle();
            return QmlScreen::sceneRect(viewer).x() == 0;
        },
        5000))
        << "the viewer has slid in";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            screen.settle();
            return !screen.find(QStringLiteral("local-open-screen"));
        },
        5000))
        << "the local-open screen gave its place";
    // The host queue is empty, and a readable photo raised no notice.
    EXPECT_TRUE(host.pendingPaths().isEmpty());
    EXPECT_EQ(modalTitle(), QString());
}

TEST_F(IncomingScreenTest, ARefusedTypeShowsTheNoticeWithTheKindsThisDeviceShows)
{
    start();
    // The PDF is refused on this device, and the path that does not exist fails the check.
    handOver({file("report.pdf"), files.filePath("missing.jpg")});

    // The notice appears later, so the test waits for a modal title before reading it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !modalTitle().isEmpty(); }, 5000));
    EXPECT_EQ(modalTitle(), "Kestrova cannot show report.pdf");
    auto *body = screen.find<QQuickItem>(QStringLiteral("incoming-notice-body"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->property("text").toString(), "Kestrova can show photos, videos and music on this device.");
    // Nothing from the delivery reached a local route.
    EXPECT_FALSE(router().location().contains("local")) << "nothing opened";

    // OK closes the modal.
    screen.click(screen.find(QStringLiteral("incoming-notice-ok")));
    screen.settle();
    EXPECT_EQ(modalTitle(), QString());
}

TEST_F(IncomingScreenTest, ANewBatchReplacesTheLocalScreensAndItsMusicGoesToTheDefaultApp)
{
    start();
    // The route beneath the local screens, which should come back once the viewer is popped.
    const QString below = router().location();
    handOver({file("first.png")});
    ASSERT_TRUE(waitForLocation(localViewer));

    const QString song = file("song.mp3");
    // The images go to the viewer as one batch, and the song goes to the default app.
    handOver({file("a.jpg"), song, file("b.webp")});
    // Waits for the launch first and then for the viewer; both come from the same delivery.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launched.isEmpty(); }, 5000));
    ASSERT_TRUE(waitForLocation(localViewer));
    // Only the two images are in the viewer scope, and the viewer opens at the first.
    ASSERT_EQ(scope().entries.size(), 2);
    EXPECT_EQ(scope().entries[0].name, "a.jpg");
    EXPECT_EQ(scope().entries[1].name, "b.webp");
    EXPECT_EQ(router().location(), "/media/viewer/" + scope().entries[0].id);
    EXPECT_EQ(scope().localSources.size(), 3) << "the music's source is in the scope too";
    // The launch carries the song's MIME type and its file URL.
    EXPECT_EQ(launched, (QList<QVariantMap>{{{"mime", "audio/mpeg"}, {"url", QUrl::fromLocalFile(song).toString()}}}));

    // One pop lands on the route from before either batch, showing that the first viewer did not
    // stay beneath the second.
    router().pop();
    screen.settle();
    EXPECT_EQ(router().location(), below) << "the first batch's viewer was closed before the second opened";
}

TEST_F(IncomingScreenTest, ATokenThatIsNotOpenSaysSoAndLeadsHome)
{
    start();
    // A fresh token that was never registered.
    router().push(QStringLiteral("/open/local/") + LocalOpenRegistry::newToken());
    screen.settle();
    auto *gone = screen.find<QQuickItem>(QStringLiteral("local-open-gone"));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->isVisible());
    EXPECT_EQ(gone->property("title").toString(), "This file is no longer open");

    // The home button leaves the local-open route.
    screen.click(screen.find(QStringLiteral("local-open-home")));
    screen.settle();
    EXPECT_FALSE(router().location().startsWith("/open/local/"));
}

} // namespace
} // namespace kestrova
