// Screenshots of the file browser's screens over a fake NAS with sample
// files, for reviewing them by eye (target kestrova_files_screenshots):
//   kestrova_files_screenshots OUT_DIR [light|dark]
// writes wide, narrow, grid, drives and uploads PNGs of that theme into OUT_DIR.
#include "demo_file_browser.h"

#include "core/theme/app_fonts.h"
#include "core/theme/theme_context.h"
#include "core/theme/theme_mode.h"
#include "features/files/files_controller.h"
#include "features/files/upload_jobs.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

using namespace kestrova;

namespace {

// Waits for the event loop, so that requests and frames settle.
void pause(int milliseconds)
{
    // Runs a nested event loop for the given time, so replies, QML loading and frames can proceed
    // before the caller continues.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each call makes a fresh engine and window on the shared container. State held in the container,
// such as the selection, view mode and uploads, carries over between shots, while QML items do
// not. It returns false if the component cannot be created or the PNG cannot be saved.
bool shoot(Container &container, const QString &qml, QSize size, const QString &file,
           const std::function<void()> &before = {})
{
    QQmlEngine engine;
    installContainer(engine, container);
    QQmlComponent component(&engine);
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/screenshot/Screen.qml")));
    QQuickWindow window;
    // Areas the item does not cover are filled with the theme's canvas colour.
    window.setColor(container.read(themeContextProvider).canvas());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    item->setParentItem(window.contentItem());
    window.resize(size);
    item->setSize(size);
    window.show();
    pause(1500);
    // `before` runs once the screen has settled, and a second pause lets its change draw.
    if (before) {
        before();
        pause(1500);
    }
    const bool saved = window.grabWindow().save(file, "PNG");
    // create() hands the item to the caller, so it is deleted here before the engine and window go
    // out of scope.
    delete item;
    return saved;
}

// The mount path is built from the id: "drive-1" gives "/mnt/drive-1". Every sample drive is
// marked available.
Json sampleDrive(const char *id, const char *label, qint64 total, qint64 used, bool removable)
{
    return Json{{"id", id},           {"label", label},          {"mount_path", std::string("/mnt/") + id},
                {"total_bytes", total}, {"used_bytes", used}, {"is_available", true},
                {"is_removable", removable}};
}

} // namespace

int main(int argc, char **argv)
{
    // Without an X display, the offscreen platform lets the program run headless. It must be set
    // before QGuiApplication is constructed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [light|dark]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Any value other than exactly "dark" gives the light theme, as chosen below.
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("light");
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppFonts::load();

    testing::DemoFileBrowser demo;
    demo.container.overrideWithValue(initialThemeModeProvider,
                                     mode == QLatin1String("dark") ? ThemeMode::dark : ThemeMode::light);
    // The sample tree is filled before any screen loads, so the first listing already contains it.
    auto &tree = demo.nas.files();
    const std::string projects = tree.addFolder("root", "Projects");
    tree.addFolder("root", "Documents");
    tree.addFolder("root", "Photos");
    tree.addFolder("root", "Music");
    tree.addFile(projects, "plan.md", "# Plan");
    tree.addSparseFile("root", "Quarterly report.pdf", 2'450'000);
    tree.addSparseFile("root", "Budget 2027.xlsx", 184'000);
    tree.addSparseFile("root", "Lake at dawn.jpg", 4'800'000);
    tree.addSparseFile("root", "Holiday.mp4", 734'000'000);
    tree.addSparseFile("root", "Morning song.mp3", 6'100'000);
    tree.addFile("root", "notes.txt", "Buy milk");
    demo.nas.folderAcl().addMember("u-admin", "Ada Admin", "admin");
    demo.nas.folderAcl().addMember("u-bob", "Bob Meyer", "member");
    demo.nas.folderAcl().addMember("u-cleo", "Cleo Guest", "guest");
    // Bob is allowed to read and write in Projects, and his manage right is inherited.
    demo.nas.folderAcl().setEntry(projects, Json{{"user_id", "u-bob"}, {"read", "allow"}, {"write", "allow"},
                                                 {"manage", "inherit"}});
    // The main drive has 1.62 TB used of 4 TB; the removable USB drive has 31 GB used of 256 GB.
    demo.nas.setDrives(Json::array({sampleDrive("drive-1", "Main", 4'000'000'000'000, 1'620'000'000'000, false),
                                    sampleDrive("usb-1", "Travel USB", 256'000'000'000, 31'000'000'000, true)}));

    const QString screen = QStringLiteral("import Kestrova.Features\n"
                                          "FilesScreen { route: ({ params: { driveId: \"\" }, query: {},"
                                          " extra: \"Main\" }) }");
    // For the dark theme, the wide shot is written as OUT_DIR/wide-dark.png.
    const QString suffix = QLatin1Char('-') + mode + QStringLiteral(".png");
    FilesController &files = demo.container.read(filesControllerProvider);
    bool ok = shoot(demo.container, screen, {1440, 900}, out + QStringLiteral("/wide") + suffix,
                    [&] { files.selectOnly(QString::fromStdString(projects)); });
    // Cleared so the narrow shot shows no selection.
    files.clearSelection();
    // shoot comes before `&& ok`, so every screenshot is still attempted after a failure.
    ok = shoot(demo.container, screen, {420, 860}, out + QStringLiteral("/narrow") + suffix) && ok;
    // The controller keeps the toggled mode, so later shots of the same screen also show it.
    ok = shoot(demo.container, screen, {1440, 900}, out + QStringLiteral("/grid") + suffix,
               [&] { files.toggleViewMode(); }) &&
        ok;
    ok = shoot(demo.container, QStringLiteral("import Kestrova.Features\nNasDrivesScreen {}"), {1440, 900},
               out + QStringLiteral("/drives") + suffix) &&
        ok;
    // Three uploads are started in turn: one that the NAS accepts, one refused as full, and one
    // started while offline.
    ok = shoot(demo.container, screen, {1440, 900}, out + QStringLiteral("/uploads") + suffix, [&] {
             UploadJobs &uploads = demo.container.read(uploadJobsProvider);
             const auto picked = [](const char *name, qint64 size) {
                 return PickedUpload{QString::fromLatin1(name), UploadSource::fromBytes(QByteArray(size, 'x')),
                                     QString()};
             };
             detach(uploads.uploadFiles({picked("Scan 0412.pdf", 220'000)}), &app, QStringLiteral("demo"));
             pause(800);
             // Only the next POST to the upload endpoint gets this 507 reply.
             demo.nas.answerNext("POST", "/api/v1/files/upload",
                                 testing::FakeReply{507, R"({"error_code":"STORAGE_FULL","message":"The drive is full."})"});
             detach(uploads.uploadFiles({picked("Wedding video.mov", 640'000)}), &app, QStringLiteral("demo"));
             pause(800);
             // Going offline makes the third upload wait on waitForRoute, which polls until the
             // route is online again.
             demo.route->goOffline();
             detach(uploads.uploadFiles({picked("Tax return 2026.pdf", 90'000)}), &app, QStringLiteral("demo"));
         }) &&
        ok;
    // The route comes back online after the last shot; the exit code is 0 only if every PNG was
    // saved.
    demo.route->goOnline(demo.nas.baseUrl());
    return ok ? 0 : 1;
}
