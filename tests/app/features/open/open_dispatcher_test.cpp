// The open dispatcher's decisions, with the files client and the open cache
// against the fake NAS, the desktop-open channel played by a scripted
// plug-in, and the prompts answered by the test.
#include "features/media/viewer_scope.h"
#include "features/offline/not_available_offline_exception.h"
#include "features/open/desktop_app_chooser.h"
#include "features/open/desktop_open.h"
#include "features/open/external_opener.h"
#include "features/open/open_cache_service.h"
#include "features/open/open_dispatcher.h"
#include "features/open/open_prompts.h"
#include "nas_open_cache_fixture.h"
#include "platform/channels/method_not_implemented_error.h"
#include "support/copy_of.h"
#include "support/qt_printers.h"
#include "support/task_outcome.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

const QString saveInstead = "Kestrova could not open this file here. Save it to your device instead.";
const QString saveWhenReachable =
    "Kestrova could not open this file here. You can save it to your device when your NAS is reachable.";

// The prompts as the test answers them, and what was shown.
class AnsweredPrompts final : public OpenPrompts {
public:
    struct Sheet {
        bool offersBrowser;
        QString message;
    };

    // Records the call and answers with sheetAnswer; an empty sheetAnswer stands for a dismissed
    // sheet, which the tests here expect the dispatcher to report as OpenAction::cancelled.
    QCoro::Task<std::optional<OpenAction>> fallbackSheet(QObject *, bool offersBrowser, QString message) override
    {
        sheets.push_back({offersBrowser, message});
        co_return testing::copyOf(sheetAnswer);
    }
    QCoro::Task<std::optional<DesktopApp>> chooseApp(QObject *, QList<DesktopApp> apps) override
    {
        offeredApps = apps;
        // No pick, or an index outside the offered list (for example pickedApp 0 with an empty
        // list), answers nullopt as if the chooser were dismissed.
        if (!pickedApp || *pickedApp >= apps.size())
            co_return std::nullopt;
        co_return apps.at(*pickedApp);
    }
    // Records the title and the cancel handle so a test can fire it mid-download, then runs
    // onProgressShown before the dialog exists, so a hook can act at the moment the download
    // starts.
    std::unique_ptr<OpenProgress> showProgress(QObject *, QString title, OpenCacheCancel cancel) override
    {
        progressTitles.push_back(title);
        progressCancel = cancel;
        if (onProgressShown)
            onProgressShown();
        return std::make_unique<Dialog>(*this);
    }
    void showOpenFailed(QObject *, QString name) override { failures.push_back(name); }

    std::optional<OpenAction> sheetAnswer;
    std::optional<int> pickedApp;
    std::vector<Sheet> sheets;
    QList<DesktopApp> offeredApps;
    std::vector<QString> progressTitles;
    // Every setFraction from every dialog, in call order; tests check that the last one is 1.0
    // after a finished download.
    std::vector<std::optional<double>> fractions;
    std::optional<OpenCacheCancel> progressCancel;
    std::function<void()> onProgressShown;
    // Dialogs made but not yet closed; a Dialog destroyed without close() stays counted, so zero
    // after an open shows the dispatcher closed its progress on both success and cancel.
    int openDialogs = 0;
    std::vector<QString> failures;

private:
    class Dialog final : public OpenProgress {
    public:
        explicit Dialog(AnsweredPrompts &prompts) : _prompts(prompts) { ++_prompts.openDialogs; }
        void setFraction(std::optional<double> fraction) override { _prompts.fractions.push_back(fraction); }
        void close() override
        {
            // Only the first close() lowers the count, so a repeated close cannot drive it below
            // zero.
            if (!_closed)
                --_prompts.openDialogs;
            _closed = true;
        }

    private:
        AnsweredPrompts &_prompts;
        bool _closed = false;
    };
};

// Wires the dispatcher to the fixture's repository and open cache against the fake NAS, and routes
// the desktop-open channel to plugIn. Each callback reads fixture fields when it is called, not
// when it is built, so tests can change siblings, offline, localCopy or defaults after
// construction. Each side effect is appended to a vector for the assertions.
class OpenDispatcherTest : public testing::NasOpenCacheFixture {
protected:
    OpenDispatcherTest()
    {
        // The handler captures this, so the fields a test changes mid-test, such as defaults or
        // refusesLinks, are read on every channel call.
        registry.setHandler(DesktopOpen::channelName, [this](MethodCall call) { return plugIn(call); });
        dispatcher = std::make_unique<OpenDispatcher>(OpenDispatcherParts{
            .opener = opener,
            .chooser = chooser,
            .files = *repository,
            .siblings = [this] { return siblings; },
            .viewerScope = viewerScope,
            .saveToDevice = [this](QObject *, FileEntry entry, std::optional<QString> nasId) -> QCoro::Task<> {
                // Keeps the id together with the NAS id given to openWith, or nullopt from the
                // other entry points.
                saved.push_back({entry.id, nasId});
                co_return;
            },
            .opensInInstalledApp = true,
            .openCache = *openCache,
            .launchUrl = [this](const QString &url) {
                browserUrls.push_back(url);
                return true;
            },
            .localCopy = [this](FileEntry entry) -> QCoro::Task<std::optional<QString>> {
                // Offline with no pinned copy throws as the offline layer would; otherwise it
                // returns localCopy, which is nullopt in the online tests.
                if (offline && !localCopy)
                    throw NotAvailableOfflineException(entry.name);
                co_return std::optional<QString>(localCopy); // a copy: the task's result is moved from
            },
            .pushRoute = [this](const QString &location) { routes.push_back(location); },
            .prompts = prompts,
            .openLocalEntry = [this](FileEntry entry) -> QCoro::Task<bool> {
                // Stands in for opening a file handed to the program; it records the id and
                // reports success.
                localOpens.push_back(entry.id);
                co_return true;
            },
        });
    }

    // The desktop-open plug-in of a computer with default applications for `defaults`.
    QCoro::Task<QVariant> plugIn(MethodCall call)
    {
        const QVariantMap arguments = call.arguments.toMap();
        const QString mime = arguments.value("mime").toString();
        if (call.method == "defaultApp")
            co_return defaults.contains(mime) ? QVariant(QStringLiteral("Player")) : QVariant::fromValue(nullptr);
        if (call.method == "defaultAppRefusesWebLinks")
            co_return refusesLinks;
        if (call.method == "listApps")
            co_return testing::copyOf(apps);
        if (call.method == "openWithDefault" || call.method == "openWith") {
            // Both launch methods are recorded with their URL, and the full arguments are kept so
            // the chosen appId can be checked.
            launches.push_back({call.method, arguments.value("url").toString()});
            calls.push_back(arguments);
            co_return true;
        }
        // Any other method throws, so an unexpected channel call fails the test instead of passing
        // silently.
        throw MethodNotImplementedError(DesktopOpen::channelName, call.method);
    }

    // Members are built in declaration order, and each of desktopOpen, opener and chooser is built
    // from the one before it, so this order must stay.
    MethodChannelRegistry registry;
    DesktopOpen desktopOpen{registry};
    DesktopDefaultAppOpener opener{desktopOpen};
    DesktopAppChooser chooser{desktopOpen};
    ViewerScopeController viewerScope;
    AnsweredPrompts prompts;
    QObject screen;
    std::unique_ptr<OpenDispatcher> dispatcher;

    QSet<QString> defaults{"video/mp4", "audio/mpeg", "application/pdf"};
    bool refusesLinks = false;
    QVariantList apps;
    std::vector<std::pair<QString, QString>> launches; // method, url
    std::vector<QVariantMap> calls;
    std::vector<QString> browserUrls;
    std::vector<QString> routes;
    std::vector<QString> localOpens;
    // Pairs of entry id and NAS id, one for each save.
    std::vector<std::pair<QString, std::optional<QString>>> saved;
    QList<FileEntry> siblings;
    bool offline = false;
    std::optional<QString> localCopy;
};

// Sealed entries go to saveToDevice from all three entry points and never reach the desktop
// channel; the openWith call comes second, so its "nas-b" lands in saved[1].
TEST_F(OpenDispatcherTest, EncryptedFilesAreSavedWhateverTheWay)
{
    FileEntry sealed = nasFile("secret.mp4", "x", "video/mp4");
    sealed.storageKind = "e2ee";
    EXPECT_EQ(run(dispatcher->open(&screen, sealed)), OpenAction::saveToDevice);
    EXPECT_EQ(run(dispatcher->openWith(&screen, sealed, "nas-b")), OpenAction::saveToDevice);
    EXPECT_EQ(run(dispatcher->openDirect(&screen, sealed)), OpenAction::saveToDevice);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[1].second, "nas-b");
    EXPECT_TRUE(launches.empty());
}

TEST_F(OpenDispatcherTest, PicturesOpenInTheViewerAndMediaInTheDefaultApplication)
{
    const FileEntry first = nasFile("a.jpg", "jpeg");
    const FileEntry picture = nasFile("b.jpg", "jpeg");
    siblings = {first, picture};
    // The picture is second in siblings, so the viewer scope selects index 1 among two entries.
    EXPECT_EQ(run(dispatcher->open(&screen, picture)), OpenAction::openInKestrova);
    EXPECT_EQ(routes, std::vector<QString>{"/media/viewer/" + picture.id});
    EXPECT_EQ(viewerScope.scope().selectedIndex, 1);
    EXPECT_EQ(viewerScope.scope().entries.size(), 2);

    // Video: streamed by the default application from the NAS's handoff link.
    const FileEntry video = nasFile("clip.mp4", "video", "video/mp4");
    EXPECT_EQ(run(dispatcher->open(&screen, video)), OpenAction::openExternally);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], std::make_pair(QString("openWithDefault"), nas.baseUrl() + "/h/" + video.id));
    // The video opened externally, so no route was pushed for it and the count stays one.
    EXPECT_EQ(routes.size(), 1u);

    // A file named like a video whose type says picture is a picture: no
    // desktop type, so the computer cannot take it.
    const FileEntry mislabelled = nasFile("trick.mp4", "png", "image/png");
    // sheetAnswer is empty, so the sheet is dismissed and the open is cancelled; a picture has no
    // desktop type, so the sheet offers no browser.
    EXPECT_EQ(run(dispatcher->openDirect(&screen, mislabelled)), OpenAction::cancelled);
    ASSERT_EQ(prompts.sheets.size(), 1u);
    EXPECT_FALSE(prompts.sheets[0].offersBrowser);
    EXPECT_EQ(prompts.sheets[0].message, saveInstead);

    // "Open with…" on a picture or an unknown file saves it.
    EXPECT_EQ(run(dispatcher->openWith(&screen, picture)), OpenAction::saveToDevice);
    // One save from openWith on the picture and one from the unknown type; each test gets a fresh
    // fixture, so nothing carries over.
    EXPECT_EQ(run(dispatcher->open(&screen, nasFile("notes.xyz", "?"))), OpenAction::saveToDevice);
    EXPECT_EQ(saved.size(), 2u);
}

TEST_F(OpenDispatcherTest, StreamedFilesFallBackToTheBrowserWhenNoAppTakesThem)
{
    const FileEntry song = nasFile("song.mp3", "mp3");
    // The default application does not take web links: the browser plays it.
    refusesLinks = true;
    // The default application refuses web links, so the dispatcher goes to the browser without a
    // sheet; only one sheet appears in the whole test.
    EXPECT_EQ(run(dispatcher->openDirect(&screen, song)), OpenAction::openInBrowser);
    EXPECT_EQ(browserUrls, std::vector<QString>{nas.baseUrl() + "/h/" + song.id});

    // No default application: the sheet offers the browser.
    defaults.clear();
    prompts.sheetAnswer = OpenAction::openInBrowser;
    // Two browser URLs: one from the link-refusing path and one from the sheet's answer.
    EXPECT_EQ(run(dispatcher->openDirect(&screen, song)), OpenAction::openInBrowser);
    ASSERT_EQ(prompts.sheets.size(), 1u);
    EXPECT_TRUE(prompts.sheets[0].offersBrowser);
    EXPECT_EQ(prompts.sheets[0].message,
              "No app on this computer opened this file. Open it in your browser or save it to your device.");
    EXPECT_EQ(browserUrls.size(), 2u);

    // "Open with…" with nothing listed: no choice, the sheet with the browser.
    prompts.sheetAnswer.reset();
    // With an empty apps list nothing is offered, and the sheet with the browser is dismissed, so
    // the result is cancelled.
    EXPECT_EQ(run(dispatcher->openWith(&screen, song)), OpenAction::cancelled);
    EXPECT_TRUE(prompts.offeredApps.isEmpty());
    EXPECT_EQ(prompts.sheets.back().message,
              "No app on this computer can open this file. Open it in your browser or save it to your device.");

    // With applications listed, the one picked streams it.
    apps = {QVariantMap{{"id", "vlc.desktop"}, {"name", "VLC"}},
            QVariantMap{{"id", "player.desktop"}, {"name", "Player"}, {"isDefault", true}},
            QVariantMap{{"id", "com.apple.Music"}, {"name", "Music"}}};
    // The expected offer list puts the default application first and leaves out com.apple.Music,
    // so index 0 picks player.desktop rather than vlc.desktop.
    prompts.pickedApp = 0;
    EXPECT_EQ(run(dispatcher->openWith(&screen, song)), OpenAction::openExternally);
    EXPECT_EQ(prompts.offeredApps, QList<DesktopApp>({{"player.desktop", "Player", true}, {"vlc.desktop", "VLC", false}}));
    EXPECT_EQ(launches.back(), std::make_pair(QString("openWith"), nas.baseUrl() + "/h/" + song.id));
    EXPECT_EQ(calls.back().value("appId").toString(), "player.desktop");
}

TEST_F(OpenDispatcherTest, PdfsOpenFromTheirDownloadedCopyWithProgress)
{
    const QByteArray content = "%PDF-1.4\n" + QByteArray(2 * 1024 * 1024, 'x');
    const FileEntry manual = nasFile("Manual.pdf", content);
    EXPECT_EQ(run(dispatcher->open(&screen, manual)), OpenAction::openExternally);
    ASSERT_EQ(launches.size(), 1u);
    // The PDF is downloaded into the open cache under appSupport and launched as a file URL named
    // document.pdf, not as a NAS link.
    const QString path = QUrl(launches[0].second).toLocalFile();
    EXPECT_TRUE(path.endsWith("/document.pdf"));
    EXPECT_TRUE(path.startsWith(appSupport.filePath("open-cache")));
    EXPECT_EQ(prompts.progressTitles, std::vector<QString>{"Manual.pdf"});
    ASSERT_FALSE(prompts.fractions.empty());
    EXPECT_EQ(prompts.fractions.back(), 1.0);
    // The progress dialog was closed after the download finished.
    EXPECT_EQ(prompts.openDialogs, 0);

    // Over 512 MiB: the sheet, before any byte.
    FileEntry huge = nasFile("Huge.pdf", "%PDF-");
    // One byte over OpenCacheService::maxFileBytes is refused up front; no content request reaches
    // the NAS.
    huge.sizeBytes = OpenCacheService::maxFileBytes + 1;
    EXPECT_EQ(run(dispatcher->openDirect(&screen, huge)), OpenAction::cancelled);
    EXPECT_EQ(prompts.sheets.back().message,
              "This file is too large to open directly (over 512 MB). Save it to your device instead.");
    EXPECT_TRUE(nas.seen("/api/v1/files/" + huge.id.toStdString() + "/content").empty());

    // Not a PDF after all.
    EXPECT_EQ(run(dispatcher->openDirect(&screen, nasFile("fake.pdf", "<html>"))), OpenAction::cancelled);
    // The name says PDF, but the content does not start with %PDF-, so the downloaded copy is
    // refused.
    EXPECT_EQ(prompts.sheets.back().message,
              "This file is not a PDF, so it was not opened. Save it to your device instead.");
}

TEST_F(OpenDispatcherTest, ACancelledDownloadShowsNothingAndALeftScreenStillGetsTheFile)
{
    // Not in the NAS's tree: its content stalls after 16 bytes while held.
    FileEntry stalled;
    stalled.id = "stalled-pdf";
    stalled.name = "Slow.pdf";
    stalled.sizeBytes = 24;
    nas.stallContent();
    // share lets the open run while the test waits for the progress dialog and fires its cancel
    // handle.
    auto opening = share(dispatcher->openDirect(&screen, stalled));
    ASSERT_TRUE(testing::waitUntil([&] { return prompts.progressCancel.has_value(); }));
    prompts.progressCancel->cancel();
    // Cancelling ends the open with cancelled, shows no sheet and still closes the progress
    // dialog.
    EXPECT_EQ(run(awaitShared(opening)), OpenAction::cancelled);
    EXPECT_TRUE(prompts.sheets.empty());
    EXPECT_EQ(prompts.openDialogs, 0);
    // Released so that later content requests in this test are not held.
    nas.releaseContent();

    // The asking screen closes as the download starts: the copy still opens.
    const FileEntry manual = nasFile("Later.pdf", "%PDF-1.7 later");
    auto leaving = std::make_unique<QObject>();
    // The hook destroys the asking QObject while the download is starting; the open must still
    // reach the launch.
    prompts.onProgressShown = [&] { leaving.reset(); };
    EXPECT_EQ(run(dispatcher->openDirect(leaving.get(), manual)), OpenAction::openExternally);
    EXPECT_FALSE(leaving);
    EXPECT_TRUE(prompts.sheets.empty());
}

TEST_F(OpenDispatcherTest, FilesHandedToTheProgramOpenWhereTheyLieWithoutANas)
{
    FileEntry handed;
    handed.id = "local:0123456789abcdef0123456789abcdef";
    handed.name = "clip.mp4";
    handed.mimeType = "video/mp4";
    // Snapshot of the NAS request count; a local entry must add none.
    const size_t requests = nas.seen().size();
    EXPECT_EQ(run(dispatcher->open(&screen, handed)), OpenAction::openExternally);
    EXPECT_EQ(run(dispatcher->openDirect(&screen, handed)), OpenAction::openExternally);
    EXPECT_EQ(run(dispatcher->openWith(&screen, handed)), OpenAction::openExternally);
    EXPECT_EQ(localOpens, std::vector<QString>(3, handed.id));
    EXPECT_EQ(nas.seen().size(), requests);
    EXPECT_TRUE(launches.empty());
}

TEST_F(OpenDispatcherTest, OfflineOnlyAPinnedCopyOpens)
{
    offline = true;
    const FileEntry video = nasFile("clip.mp4", "video", "video/mp4");
    // With no pinned copy, the offline exception passes out of openDirect rather than becoming a
    // sheet.
    EXPECT_THROW(run(dispatcher->openDirect(&screen, video)), NotAvailableOfflineException);

    QTemporaryDir pinned;
    localCopy = pinned.filePath("Manual.pdf");
    EXPECT_EQ(run(dispatcher->openDirect(&screen, nasFile("Manual.pdf", "%PDF-1.7"))), OpenAction::openExternally);
    // The pinned path is launched as its encoded file URL, and no progress is shown because
    // nothing is downloaded.
    EXPECT_EQ(launches.back().second, QString::fromUtf8(QUrl::fromLocalFile(*localCopy).toEncoded()));
    EXPECT_TRUE(prompts.progressTitles.empty());

    // A copy the launch guard refuses is not handed over.
    localCopy = pinned.filePath("Manual.pdf.exe");
    // The .exe suffix fails the launch guard, so nothing is launched and the offline wording of
    // the sheet is shown.
    EXPECT_EQ(run(dispatcher->openDirect(&screen, nasFile("Other.pdf", "%PDF-1.7"))), OpenAction::cancelled);
    EXPECT_EQ(prompts.sheets.back().message, saveWhenReachable);
}

} // namespace
} // namespace kestrova
