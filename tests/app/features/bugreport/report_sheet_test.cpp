/*
 * Drives the bug-report sheet inside the full AppFrame in a QmlScreen. The fixture overrides
 * container providers with test doubles: virtual clock, fake route, a LAN connection and a fully
 * authenticated user. It installs the bug report with every required signal and a temporary data
 * directory, loads the frame, and then opens the sheet through its pull tab. The tests cover the
 * screenshot, submitting into the outbox folders, no screenshot while SensitiveContent is raised,
 * the SensitiveScreen element's flag, the controller's size and attachment limits, and two
 * rendered pictures.
 */
#include "core/api/active_route.h"
#include "core/bugreport/kestrova_bug_report.h"
#include "core/bugreport/outbox.h"
#include "core/bugreport/sensitive_content.h"
#include "core/bugreport/signal_registry.h"
#include "core/connection/connection_manager.h"
#include "core/connection/connection_providers.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_mode.h"
#include "features/auth/auth_controller.h"
#include "features/bugreport/bug_report_overlay_controller.h"
#include "features/bugreport/report_sheet_controller.h"
#include "features/shell/shell_screens.h"
#include "support/fake_active_route.h"
#include "support/qml_screen.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::runTask;

class ReportSheetTest : public ::testing::Test {
public:
    // Public so that the free function renderSheet can take the picture.
    QImage grab() { return screen.window().grabWindow(); }

protected:
    void prepare(ThemeMode mode)
    {
        // The overrides and the bug-report install all happen here, and open calls this before the
        // frame is loaded.
        storage.installIn(screen.container);
        screen.container.override(clockProvider, [](Container &) { return std::make_unique<testing::VirtualClock>(); });
        screen.container.overrideWithValue(initialThemeModeProvider, mode);
        screen.container.override(platformBrightnessProvider,
                                  [](Container &) { return std::make_unique<PlatformBrightness>(false); });
        screen.container.override(activeRouteProvider,
                                  [](Container &) { return std::make_unique<testing::FakeActiveRoute>(); });
        screen.container.override(connectionStateProvider, [](Container &) {
            return std::make_unique<StateNotifier<NasConnectionState>>(
                NasConnectionState{.transport = ConnTransport::lan, .url = QStringLiteral("http://127.0.0.1:1")});
        });
        screen.container.override(authControllerProvider, [](Container &) {
            return std::make_unique<AuthController>(AuthState{.status = AuthStatus::fullyAuthenticated,
                                                              .phoneVerified = true,
                                                              .email = QStringLiteral("ana@kestrova.test"),
                                                              .firstName = QStringLiteral("Ana"),
                                                              .lastName = QStringLiteral("Lima")});
        });
        BugReportConfig config;
        // Registers every required signal name; "app.version" answers "1.0.6", which
        // SheetControllerRules looks for among the signal lines, and every other name answers
        // "value".
        config.registerSignals = [](SignalRegistry &registry) {
            for (const QString &name : SignalRegistry::requiredNames())
                registry.registerSignal(name, [name] {
                    return name == QStringLiteral("app.version") ? std::optional(QStringLiteral("1.0.6"))
                                                                  : std::optional(QStringLiteral("value"));
                });
        };
        // Both directories point at the temporary folder, so stored reports land under its
        // bugreports folder, where the first test counts them.
        config.applicationSupportDirectory = [this] { return data.path(); };
        config.bundleBaseDirectory = [this] { return data.path(); };
        // The bug report gets the same VirtualClock instance that the container serves to
        // everything else.
        config.clock = &screen.container.read(clockProvider);
        runTask(screen.container.read(kestrovaBugReportProvider).install(std::move(config)));
    }

    bool open(ThemeMode mode = ThemeMode::light)
    {
        prepare(mode);
        // The 1280x800 window size is also the size the screenshot test expects the captured image
        // to have.
        const bool ok = screen.loadUrl(shellScreen(QStringLiteral("AppFrame")), {1280, 800});
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        screen.settle();
        return ok;
    }

    // Takes the sheet of the first overlay controller found, or nullptr when there is none; the
    // tests read nullptr as the sheet being closed.
    ReportSheetController *sheet()
    {
        for (QObject *object : screen.root()->findChildren<BugReportOverlayController *>())
            return static_cast<BugReportOverlayController *>(object)->sheet();
        return nullptr;
    }
    void openSheet()
    {
        QQuickItem *tab = screen.find(QStringLiteral("kestrova_bugreport.pullTab"));
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(tab->isVisible());
        screen.click(tab);
        // Polls, settling the screen on each round, until the click has produced a sheet.
        ASSERT_TRUE(testing::waitUntil([&] {
            screen.settle();
            return sheet() != nullptr;
        }));
        screen.settle();
    }

    QmlScreen screen;
    testing::TestSecureStorage storage;
    QTemporaryDir data;
};

TEST_F(ReportSheetTest, TheTabOpensTheSheetWithAScreenshotOfTheApplication)
{
    ASSERT_TRUE(open());
    openSheet();
    EXPECT_TRUE(sheet()->hasScreenshot());
    EXPECT_FALSE(screen.find(QStringLiteral("kestrova_bugreport.pullTab"))->isVisible());
    // The screenshot source is a data URL, so only the text after the first comma is
    // base64-decoded into the image.
    const QImage shot = QImage::fromData(QByteArray::fromBase64(
        sheet()->screenshotSource().section(QLatin1Char(','), 1).toLatin1()));
    EXPECT_EQ(shot.size(), QSize(1280, 800));
    ASSERT_NE(screen.find(QStringLiteral("kestrova_bugreport.sheet")), nullptr);
    EXPECT_TRUE(screen.find(QStringLiteral("kestrova_bugreport.screenshotConsent"))->isVisible());

    // Sending without a description asks for one.
    screen.click(screen.find(QStringLiteral("kestrova_bugreport.submit")));
    screen.settle();
    EXPECT_EQ(sheet()->error(), QStringLiteral("Please describe what went wrong."));

    screen.click(screen.find(QStringLiteral("kestrova_bugreport.text")));
    screen.type(QStringLiteral("The upload stalled"));
    screen.settle();
    EXPECT_EQ(sheet()->description(), QStringLiteral("The upload stalled"));
    screen.click(screen.find(QStringLiteral("kestrova_bugreport.submit")));
    // A successful submit closes the sheet, so the test waits for sheet() to become nullptr.
    ASSERT_TRUE(testing::waitUntil([&] {
        screen.settle();
        return sheet() == nullptr;
    }));
    QQuickItem *notice = screen.find(QStringLiteral("kestrova_bugreport.notice"));
    EXPECT_TRUE(notice->isVisible());
    // The report may sit in either pending or sent, so the directories of both folders are counted
    // together, and exactly one must exist.
    const QStringList stored = QDir(data.path() + QStringLiteral("/bugreports/pending")).entryList(QDir::Dirs | QDir::NoDotAndDotDot) +
                               QDir(data.path() + QStringLiteral("/bugreports/sent")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(stored.size(), 1);
}

TEST_F(ReportSheetTest, NoScreenshotIsTakenWhileASecretIsOnScreen)
{
    ASSERT_TRUE(open());
    SensitiveContent &sensitive = screen.container.read(sensitiveContentProvider);
    // The address of this local serves as the key for both raise and lower, so the same pointer
    // must be passed to each.
    const int raiser = 0;
    sensitive.raise(&raiser);
    openSheet();
    EXPECT_FALSE(sheet()->hasScreenshot());
    EXPECT_FALSE(screen.find(QStringLiteral("kestrova_bugreport.screenshotConsent"))->isVisible());
    // Closing the overlay brings the pull tab back, so the second openSheet can click it again.
    screen.root()->findChild<BugReportOverlayController *>()->close();
    screen.settle();

    sensitive.lower(&raiser);
    openSheet();
    EXPECT_TRUE(sheet()->hasScreenshot());
}

// Two SensitiveScreen elements are declared. The flag is shown while any of them is active, and
// destroying the active one drops its share of the flag.
TEST(SensitiveScreenTest, RaisesTheFlagWhileActiveAndWhileItExists)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(QStringLiteral("import QtQuick\nimport Kestrova\n"
                                               "Item {\n"
                                               "  id: root\n"
                                               "  property bool secretShown: false\n"
                                               "  SensitiveScreen { active: root.secretShown }\n"
                                               "  SensitiveScreen { objectName: 'second'; active: false }\n"
                                               "}\n")))
        << screen.errors().toStdString();
    SensitiveContent &sensitive = screen.container.read(sensitiveContentProvider);
    EXPECT_FALSE(sensitive.isShown());
    screen.root()->setProperty("secretShown", true);
    EXPECT_TRUE(sensitive.isShown());
    screen.root()->findChild<QObject *>(QStringLiteral("second"))->setProperty("active", true);
    screen.root()->setProperty("secretShown", false);
    // The second element still holds the flag after the first goes inactive.
    EXPECT_TRUE(sensitive.isShown());
    delete screen.root()->findChild<QObject *>(QStringLiteral("second"));
    EXPECT_FALSE(sensitive.isShown());
}

TEST_F(ReportSheetTest, SheetControllerRules)
{
    ASSERT_TRUE(open());
    openSheet();
    ReportSheetController *s = sheet();
    // 32769 ASCII characters are 32769 bytes, and the warning reports 1 byte over, so the
    // description limit comes to 32768 bytes.
    s->setDescription(QString(32769, QLatin1Char('a')));
    EXPECT_EQ(s->sizeWarning(), QStringLiteral("Over by 1 bytes -- shorten before sending."));
    // Text starting with "token=" is 40006 characters long, yet the test expects no size warning
    // for it.
    s->setDescription(QStringLiteral("token=") + QString(40000, QLatin1Char('t')));
    EXPECT_EQ(s->sizeWarning(), QString());

    // 300 copies of é take 600 UTF-8 bytes; cut to the 256-byte limit, that leaves 128 characters
    // and a full counter.
    s->setContact(QString(300, QChar(0x00E9))); // two bytes each
    EXPECT_EQ(s->contact().size(), 128);
    EXPECT_EQ(s->contactCounter(), QStringLiteral("256/256 bytes"));
    // 255 'a' plus a four-byte emoji make 259 bytes; at a 256-byte limit the emoji is dropped
    // whole rather than split, leaving the 255 'a'.
    EXPECT_EQ(ReportSheetController::truncatedToUtf8Bytes(QString(255, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"), 256),
              QString(255, QLatin1Char('a')));

    // Four images fill every attachment slot, and removing one frees a slot again.
    for (int i = 0; i < 4; ++i)
        s->attach(Attachment(AttachmentKind::image, QStringLiteral("image/png"), QStringLiteral("p%1.png").arg(i), "png"));
    EXPECT_FALSE(s->canAttach());
    s->removeImage(0);
    EXPECT_TRUE(s->canAttach());
    // An 800000-byte image is not kept; it shows up as a dropped line naming the file.
    s->attach(Attachment(AttachmentKind::image, QStringLiteral("image/png"), QStringLiteral("a.png"), QByteArray(800000, 'a')));
    EXPECT_EQ(s->droppedLines(), QStringList{QStringLiteral("a.png was too large to include.")});

    // With the screenshot left out, the details summary opens with only the description and the
    // attached images.
    s->setIncludeScreenshot(false);
    EXPECT_TRUE(s->detailsSummary().startsWith(QStringLiteral("Your description, the images above, ")));
    EXPECT_TRUE(s->signalLines().contains(QStringLiteral("app.version: 1.0.6")));
}

// Renders the sheet over the shell for a person to look at; the pictures go
// to KESTROVA_SCREENSHOT_DIR when it is set.
void renderSheet(ReportSheetTest &test, const QString &name)
{
    // The grab must keep the 1280x800 size of the window opened by open().
    QImage picture = test.grab();
    EXPECT_EQ(picture.size(), QSize(1280, 800));
    // The picture is only written to disk when the variable names a folder; otherwise only its
    // size is checked.
    const QString folder = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name, "PNG"));
    }
}

TEST_F(ReportSheetTest, LightSheetOverTheShell)
{
    ASSERT_TRUE(open(ThemeMode::light));
    openSheet();
    sheet()->setDescription(QStringLiteral("The upload of holiday.mov stalled at 40 %."));
    sheet()->setContact(QStringLiteral("ana@example.org"));
    // The details section is opened so that the light picture shows it too.
    sheet()->setDetailsOpen(true);
    screen.settle();
    renderSheet(*this, QStringLiteral("bugreport-sheet-light.png"));
}

TEST_F(ReportSheetTest, DarkSheetOverTheShell)
{
    ASSERT_TRUE(open(ThemeMode::dark));
    openSheet();
    sheet()->setDescription(QStringLiteral("Thumbnails stay grey after switching NAS."));
    screen.settle();
    renderSheet(*this, QStringLiteral("bugreport-sheet-dark.png"));
}

} // namespace
} // namespace kestrova
