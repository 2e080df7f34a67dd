// Start-up benchmark: how long a fresh process takes to its first frame of the
// shell (signed in, the dashboard branch) against the theme gallery's, in
// alternating runs on the same machine. Run by hand:
//   kestrova_start_benchmark [runs]
// Each child starts the way the application does (fonts, container, engine,
// window) and reports when its first frame is on screen; the parent measures
// from launching the child to that report.
#include "core/router/app_router.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_context.h"
#include "features/auth/auth_controller.h"
#include "features/dev/dev_routes.h"
#include "features/shell/shell_screens.h"
#include "platform/qml/qml_container.h"
#include "support/memory_secure_storage.h"
#include "wiring/kestrova_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

namespace {

using namespace kestrova;

const char *firstFrameLine = "first-frame";

int runChild(int argc, char **argv, bool shell)
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    AppFonts::load();
    Container container;
    container.override(secureStorageProvider,
                       [](Container &) { return std::make_unique<kestrova::testing::MemorySecureStorage>(); });
    container.override(authControllerProvider, [](Container &) {
        return std::make_unique<AuthController>(
            AuthState{.status = AuthStatus::fullyAuthenticated, .phoneVerified = true});
    });
    int result = 0;
    {
        QQmlEngine engine;
        installContainer(engine, container);
        QQuickView view(&engine, nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 800);
        view.setColor(container.read(themeContextProvider).canvas());
        QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [] {
            std::puts(firstFrameLine);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }, Qt::SingleShotConnection);
        // The shell starts with the application's root object; the gallery never had one.
        std::optional<KestrovaApp> root;
        if (shell)
            root.emplace(container, view);
        view.setSource(shell ? shellScreen(QStringLiteral("AppFrame"))
                             : devRouteScreen(QString::fromLatin1(themeGalleryRoute)));
        if (view.status() == QQuickView::Error)
            return 1;
        view.show();
        result = app.exec();
    }
    container.dispose();
    return result;
}

// Milliseconds from launching a child to its first frame, or -1.
double timeChild(const QString &program, const char *mode)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(program, {QString::fromLatin1(mode)});
    while (child.waitForReadyRead(30000)) {
        if (child.readAll().contains(firstFrameLine)) {
            const double elapsed = timer.nsecsElapsed() / 1e6;
            child.waitForFinished(30000);
            return elapsed;
        }
    }
    child.kill();
    child.waitForFinished();
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (qstrcmp(argv[1], "shell") == 0 || qstrcmp(argv[1], "gallery") == 0))
        return runChild(argc, argv, qstrcmp(argv[1], "shell") == 0);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 10;
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> shell, gallery;
    timeChild(self, "shell"); // warm the disk cache for both
    timeChild(self, "gallery");
    for (int run = 0; run < runs; ++run) {
        gallery.push_back(timeChild(self, "gallery"));
        shell.push_back(timeChild(self, "shell"));
    }
    if (std::count(shell.begin(), shell.end(), -1.0) || std::count(gallery.begin(), gallery.end(), -1.0)) {
        std::fprintf(stderr, "a child did not show a frame\n");
        return 1;
    }
    const double shellMs = median(shell);
    const double galleryMs = median(gallery);
    std::printf("first frame, median of %d runs: shell %.1f ms, theme gallery %.1f ms, ratio %.2f (limit 1.50)\n",
                runs, shellMs, galleryMs, shellMs / galleryMs);
    return shellMs <= 1.5 * galleryMs ? 0 : 1;
}
