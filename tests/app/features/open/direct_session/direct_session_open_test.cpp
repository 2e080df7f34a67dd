// A video on a NAS reached through a direct session opens in the default
// application with a link of its own that serves the file and then expires;
// the session's own loopback address is never handed out.
#include "core/files/files_repository.h"
#include "core/p2p/ffi_p2p_client.h"
#include "desktop_open_plugin.h"
#include "features/media/viewer_scope.h"
#include "features/open/desktop_app_chooser.h"
#include "features/open/desktop_open.h"
#include "features/open/external_opener.h"
#include "features/open/open_cache_service.h"
#include "features/open/open_dispatcher.h"
#include "features/open/open_prompts.h"
#include "p2p/fake_nas_handoff_route.h"
#include "p2p/fake_nas_peer_process.h"
#include "p2p/fake_nas_routes.h"
#include "support/beside_test_program.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "xdg_app_associations.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::besideTestProgram;
using testing::runTask;

// A stream of a video shows no prompt.
class NoPrompts final : public OpenPrompts {
public:
    // A video goes straight to the default application, so a fallback sheet fails the test. The
    // other prompts choose nothing, show no progress and ignore failures.
    QCoro::Task<std::optional<OpenAction>> fallbackSheet(QObject *, bool, QString message) override
    {
        ADD_FAILURE() << "fallback sheet: " << message.toStdString();
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<DesktopApp>> chooseApp(QObject *, QList<DesktopApp>) override { co_return std::nullopt; }
    std::unique_ptr<OpenProgress> showProgress(QObject *, QString, OpenCacheCancel) override { return nullptr; }
    void showOpenFailed(QObject *, QString) override {}
};

// status holds the HTTP code that curl prints, or timeout when curl does not finish in time.
struct CurlAnswer {
    QString status;
    QByteArray body;
};

// What curl gets from `url`, sent past any proxy setting.
CurlAnswer curl(const QString &url, const QString &bodyFile)
{
    QProcess process;
    // The --noproxy option with * makes curl ignore any proxy setting, so the loopback link is
    // reached directly. -o writes the body to bodyFile and -w prints only the status code. curl's
    // own 10-second limit ends before the 15-second wait does.
    process.start("curl", {"-sS", "--noproxy", "*", "--max-time", "10", "-o", bodyFile, "-w", "%{http_code}", url});
    if (!process.waitForFinished(15'000))
        return {"timeout", {}};
    // If curl wrote no body file, open fails and the body is empty.
    QFile body(bodyFile);
    body.open(QIODevice::ReadOnly);
    return {QString::fromLatin1(process.readAllStandardOutput()), body.readAll()};
}

// The expected content, byte i being FakeNasRoutes::fileByte(i) for every index below size; it is
// compared with what curl received.
QByteArray generatedFile(std::uint64_t size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    for (std::uint64_t i = 0; i < size; ++i)
        bytes[qsizetype(i)] = char(ksv::testing::FakeNasRoutes::fileByte(i));
    return bytes;
}

class DirectSessionOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The client is given programDir, where the library has just been copied as
        // libkestrovap2p.so, together with the fake peer's service origin.
        ASSERT_TRUE(QFile::copy(QString::fromStdString(besideTestProgram(KSV_LIBRARY_PATH)),
                                programDir.filePath("libkestrovap2p.so")));
        p2p = std::make_shared<FfiP2PClient>(programDir.path(), QString::fromStdString(peer.service.origin()));

        // The default application of MP4 videos records what it was started with.
        const QString recorder = QString::fromStdString(besideTestProgram(ARGV_RECORDER));
        // The entry runs the recorder with the path of the file it writes and %U, the
        // desktop-entry field code replaced by the URLs being opened.
        writeFile("data/applications/recorder.desktop",
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder + " " + xdg.filePath("launched")
                      + " %U\n");
        // The MIME cache and mimeapps.list both name recorder.desktop for video/mp4, which makes
        // it the default.
        writeFile("data/applications/mimeinfo.cache", "[MIME Cache]\nvideo/mp4=recorder.desktop;\n");
        writeFile("config/mimeapps.list", "[Default Applications]\nvideo/mp4=recorder.desktop;\n");
        // HOME and each XDG directory point into the temporary tree, so only the files written
        // here decide the association, not the machine's own settings.
        QProcessEnvironment environment;
        environment.insert("HOME", xdg.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", xdg.filePath("config"));
        environment.insert("XDG_CONFIG_DIRS", xdg.filePath("etc-xdg"));
        environment.insert("XDG_DATA_HOME", xdg.filePath("home/.local/share"));
        environment.insert("XDG_DATA_DIRS", xdg.filePath("data"));
        // The plugin is registered through registrar on registry, the same registry that
        // DesktopOpen is built on in the test.
        desktop_open::registerDesktopOpenPlugin(
            registrar, std::make_shared<desktop_open::XdgAppAssociations>(desktop_open::XdgEnvironment::from(environment)));
    }

    void writeFile(const QString &relative, const QString &text) const
    {
        // The parent folder is made first, because QFile does not create missing directories.
        QDir(xdg.path()).mkpath(QFileInfo(relative).path());
        QFile file(xdg.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    QStringList launchedWith() const
    {
        QFile file(xdg.filePath("launched"));
        // Waits up to 10 seconds for the recorder's file; a missing or unreadable file gives an
        // empty list. Each non-empty line becomes one item.
        if (!QTest::qWaitFor([&] { return file.exists(); }, 10'000) || !file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Members are built in declaration order, and registrar takes the two registries declared just
    // before it.
    ksv::testing::FakeNasPeerProcess peer{besideTestProgram(KSV_FAKE_NAS_PEER_PROGRAM)};
    QTemporaryDir programDir;
    QTemporaryDir xdg;
    QTemporaryDir appSupport;
    SystemClock clock;
    P2PClientHandle p2p; // the library's client, seen as the application sees it
    MethodChannelRegistry registry;
    MethodChannelRegistry applicationHandlers;
    PluginRegistrar registrar{registry, applicationHandlers};
};

TEST_F(DirectSessionOpenTest, AVideoReachesTheDefaultApplicationThroughALinkOfItsOwnThatExpires)
{
    P2PDetails details;
    details.enabled = true;
    details.publicKey = QString::fromStdString(peer.publicKey);
    details.certFingerprint = QString::fromStdString(peer.certificatePin);
    details.signalKey = QString::fromStdString(peer.signalKey);
    // The session is opened with the peer's public key, certificate pin, signal key and the access
    // token.
    const std::optional<P2PSession> session = runTask(p2p->connect(details, "access", {}, {}));
    ASSERT_TRUE(session);

    HttpClientOptions options;
    // Ordinary NAS requests go to the session's loopback base with the bearer token.
    options.baseUrl = session->loopbackBase();
    options.headers.set("Authorization", "Bearer access");
    const std::shared_ptr<HttpClient> client = HttpClient::create(clock, options);
    FilesRepositorySettings filesSettings{clock};
    filesSettings.activeClient = [client] { return client; };
    filesSettings.p2p = p2p;
    FilesRepository files(filesSettings);

    OpenCacheSettings cacheSettings{clock};
    // Opening fills its cache through the files repository, and both cache roots lie inside
    // appSupport.
    cacheSettings.download = [&files](QString id, std::optional<QString> nasId) {
        return files.download(std::move(id), std::nullopt, std::move(nasId));
    };
    cacheSettings.cacheRoot = [this]() -> QCoro::Task<QString> { co_return appSupport.filePath("open-cache"); };
    cacheSettings.deleteRoot = [this]() -> QCoro::Task<QString> { co_return appSupport.path(); };
    OpenCacheService openCache(cacheSettings);
    DesktopOpen desktopOpen(registry);
    DesktopDefaultAppOpener opener(desktopOpen);
    const DesktopAppChooser chooser(desktopOpen);
    ViewerScopeController viewerScope;
    NoPrompts prompts;
    std::vector<QString> routes;
    // Every part that would save, open a local entry or prompt fails the test, and launchUrl
    // refuses. A success therefore means the default-application path was taken, and routes
    // records any in-app screen that is pushed.
    const OpenDispatcher dispatcher(OpenDispatcherParts{
        .opener = opener,
        .chooser = chooser,
        .files = files,
        .siblings = [] { return QList<FileEntry>(); },
        .viewerScope = viewerScope,
        .saveToDevice = [](QObject *, FileEntry, std::optional<QString>) -> QCoro::Task<> {
            ADD_FAILURE() << "saved instead of opened";
            co_return;
        },
        .opensInInstalledApp = true,
        .openCache = openCache,
        .launchUrl = [](const QString &) { return false; },
        .localCopy = [](FileEntry) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        .pushRoute = [&routes](const QString &location) { routes.push_back(location); },
        .prompts = prompts,
        .openLocalEntry = [](FileEntry) -> QCoro::Task<bool> {
            ADD_FAILURE() << "a NAS file taken for a local one";
            co_return false;
        },
    });

    FileEntry video;
    video.id = QString::fromLatin1(ksv::testing::FakeNasRoutes::smallFileId);
    video.name = "Holiday.mp4";
    video.mimeType = "video/mp4";
    video.sizeBytes = qint64(ksv::testing::FakeNasRoutes::smallFileSize);
    QObject screen;
    // The video is opened externally and no in-app route is pushed.
    EXPECT_EQ(runTask(dispatcher.open(&screen, video)), OpenAction::openExternally);
    EXPECT_TRUE(routes.empty());

    const QStringList launched = launchedWith();
    ASSERT_EQ(launched.size(), 1);
    const QString link = launched.first();
    const QRegularExpression perFileLink("^http://127\\.0\\.0\\.1:" + QString::number(session->port)
                                         + "/h/[A-Za-z0-9_-]{22}/api/v1/files/" + video.id + "/content$");
    EXPECT_TRUE(perFileLink.match(link).hasMatch()) << link.toStdString();
    EXPECT_FALSE(link.contains(session->pathToken));

    // The link serves the whole file: status 200 and exactly the generated bytes.
    const CurlAnswer served = curl(link, appSupport.filePath("served"));
    EXPECT_EQ(served.status, "200");
    EXPECT_TRUE(served.body == generatedFile(ksv::testing::FakeNasRoutes::smallFileSize));

    // The link ends with the NAS's expiry; the session goes on.
    const bool expired = QTest::qWaitFor(
        [&] { return curl(link, appSupport.filePath("late")).status == "404"; },
        int(std::chrono::milliseconds(std::chrono::seconds(ksv::testing::fakeHandoffSeconds + 5)).count()));
    EXPECT_TRUE(expired);
    // The session client still answers, so only the per-file link has ended.
    EXPECT_EQ(runTask(client->get("/api/v1/health")).statusCode, 200);
    // Closes the client's sessions before the fixture is torn down.
    runTask(p2p->closeAll());
}

} // namespace
} // namespace kestrova
