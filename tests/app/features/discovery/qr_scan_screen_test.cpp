// The QR scan screen offscreen with a scanner the test plays, and the
// channel scanner against a host side the test registers (or none, as on the
// desktop).

#include "core/router/app_router.h"
#include "features/discovery/channel_qr_scanner.h"
#include "features/discovery/discovery_screens.h"
#include "features/discovery/qr_scan_screen_controller.h"
#include "features/discovery/scan_failure.h"
#include "platform/channels/platform_channel_error.h"
#include "support/admitting_redirect.h"
#include "support/copy_of.h"
#include "support/log_capture.h"
#include "support/qml_screen.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "support/scripted_qr_scanner.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrova {
namespace {

using testing::runTask;

// A router that admits every location: the sign-in gate is not under test here.
std::unique_ptr<AppRouter> admittingRouter(Container &c)
{
    // The router starts at /discovery so that the pages pushed later sit above a page they can
    // return to.
    auto router = std::make_unique<AppRouter>(testing::admittingRedirectFacts, c.read(routeScreensProvider));
    router->go(QStringLiteral("/discovery"));
    return router;
}

// The scan screen on its own page above the connect screen.
struct QrScanHarness {
    // Both overrides are in place before any screen loads, so the screen reads the admitting
    // router and the scripted scanner.
    QrScanHarness()
    {
        screen.container.override(routerProvider, admittingRouter);
        // The container owns the scanner it makes, and the harness keeps only a raw pointer. That
        // pointer stays nullptr until the screen first reads the provider.
        screen.container.override(qrScannerProvider, [this](Container &) {
            auto made = std::make_unique<testing::ScriptedQrScanner>();
            scanner = made.get();
            return std::unique_ptr<QrScanner>(std::move(made));
        });
    }

    // Pushes the connect page and then the scan page, so closing the scan page leaves
    // /discovery/connect. Returns true only if the screen loaded, the scanner was made and exactly
    // one scan started on opening.
    bool open()
    {
        AppRouter &router = screen.container.read(routerProvider);
        router.push(QStringLiteral("/discovery/connect"));
        router.push(QStringLiteral("/discovery/connect/qr-scan"));
        const bool ok = screen.loadUrl(discoveryScreen(QStringLiteral("QrScanScreen")), {800, 640});
        if (!ok) {
            // A load failure puts the QML errors into the test failure.
            ADD_FAILURE() << screen.errors().toStdString();
            return false;
        }
        controller = screen.find<QrScanScreenController>(QStringLiteral("qr-scan-controller"));
        // The result is read inside the closed handler, at the moment the page closes.
        QObject::connect(controller, &QrScanScreenController::closed, [this] {
            closed = true;
            result = controller->result();
        });
        screen.settle();
        return scanner && scanner->scans == 1;
    }
    QString status() { return screen.find("qr-scan-status")->property("text").toString(); }
    bool visible(const char *name)
    {
        QQuickItem *item = screen.find(name);
        return item && item->isVisible();
    }
    // "primary", "secondary" or "" when the button is not shown.
    QString buttonKind(const char *name)
    {
        if (!visible(name))
            return {};
        // QML types can report generated class names with a suffix, so the kind is matched by
        // prefix. Any other visible control counts as secondary.
        const QString type = QString::fromLatin1(screen.find(name)->metaObject()->className());
        return type.startsWith(QLatin1String("PrimaryButton")) ? QStringLiteral("primary") : QStringLiteral("secondary");
    }
    QString location() { return screen.container.read(routerProvider).location(); }

    testing::QmlScreen screen;
    testing::ScriptedQrScanner *scanner = nullptr;
    QrScanScreenController *controller = nullptr;
    bool closed = false;
    std::optional<QrClaimPayload> result;
};

TEST(QrScanScreen, ShowsTheScannerGettingReadyAndThenAsksForTheCode)
{
    QrScanHarness h;
    ASSERT_TRUE(h.open());
    EXPECT_EQ(h.status(), QStringLiteral("Point the camera at the code on your NAS"));
    EXPECT_FALSE(h.visible("qr-scan-progress"));

    // A report of 40 shows in the status as 40% and sets the bar to 0.4, that is the reported
    // number divided by 100.
    h.scanner->report(40);
    h.screen.settle();
    EXPECT_EQ(h.status(), QStringLiteral("Getting the scanner ready (40%)"));
    ASSERT_TRUE(h.visible("qr-scan-progress"));
    EXPECT_DOUBLE_EQ(h.screen.find("qr-scan-progress")->property("value").toDouble(), 0.4);
    testing::saveScreenshotIfAsked(h.screen, QStringLiteral("qr-scan-getting-ready"));

    // Once preparing ends, the screen goes back to asking for the code, with no bar and no
    // buttons.
    h.scanner->finishPreparing();
    h.screen.settle();
    EXPECT_EQ(h.status(), QStringLiteral("Point the camera at the code on your NAS"));
    EXPECT_FALSE(h.visible("qr-scan-progress"));
    EXPECT_FALSE(h.visible("qr-scan-try-again"));
    EXPECT_FALSE(h.visible("qr-scan-type-code"));
    EXPECT_FALSE(h.closed);
}

TEST(QrScanScreen, ClosesWithTheCodeAndWhatElseTheTextCarries)
{
    struct Case {
        const char *text;
        QrClaimPayload payload;
    };
    // Three shapes of text. A bare code with blanks around it is trimmed. A JSON object whose port
    // is a string still yields the number 7071. A claim link's ip is not carried into the payload.
    const Case cases[] = {
        {" 482913\n", {QStringLiteral("482913"), std::nullopt, std::nullopt, std::nullopt}},
        {R"({"device_id":"nas-9","ip":"192.168.1.20","port":"7071","claim_code":"135790"})",
         {QStringLiteral("135790"), QStringLiteral("nas-9"), QStringLiteral("192.168.1.20"), 7071}},
        {"kestrova://claim?code=246802&ip=10.0.0.2", {QStringLiteral("246802"), std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a fresh harness, because a scan that closes the page cannot be reused.
        QrScanHarness run;
        ASSERT_TRUE(run.open());
        run.scanner->read(QString::fromUtf8(c.text));
        run.screen.settle();
        EXPECT_TRUE(run.closed);
        EXPECT_EQ(run.result, c.payload);
        EXPECT_EQ(run.location(), QStringLiteral("/discovery/connect")) << "the page is gone";
    }
}

TEST(QrScanScreen, AnotherCodeIsNotTakenAndCanBeScannedAgain)
{
    QrScanHarness h;
    ASSERT_TRUE(h.open());
    // A claim link with an empty code is not taken. The page stays open, and trying again is the
    // primary way forward.
    h.scanner->read(QStringLiteral("kestrova://claim?code="));
    h.screen.settle();
    EXPECT_FALSE(h.closed);
    EXPECT_EQ(h.status(), QStringLiteral("That is not a Kestrova code."));
    EXPECT_EQ(h.buttonKind("qr-scan-try-again"), QStringLiteral("primary"));
    EXPECT_EQ(h.buttonKind("qr-scan-type-code"), QStringLiteral("secondary"));
    EXPECT_FALSE(h.visible("qr-scan-camera-access"));

    // Trying again starts a second scan on the same scanner and clears the failure message.
    h.screen.click(h.screen.find("qr-scan-try-again"));
    h.screen.settle();
    EXPECT_EQ(h.scanner->scans, 2);
    EXPECT_EQ(h.status(), QStringLiteral("Point the camera at the code on your NAS"));
    EXPECT_FALSE(h.visible("qr-scan-try-again"));
    h.scanner->read(QStringLiteral("654321"));
    h.screen.settle();
    ASSERT_TRUE(h.closed);
    EXPECT_EQ(h.result->claimCode, QStringLiteral("654321"));
}

TEST(QrScanScreen, CancellingOrTypingTheCodeClosesWithoutAResult)
{
    // Three ways to close the page: the scanner cancels; the user taps "type the code" after an
    // unrecognised read; or the user taps the back button.
    const std::function<void(QrScanHarness &)> ways[] = {
        [](QrScanHarness &h) { h.scanner->cancel(); },
        [](QrScanHarness &h) {
            h.scanner->read(QStringLiteral("hello"));
            h.screen.settle();
            h.screen.click(h.screen.find("qr-scan-type-code"));
        },
        [](QrScanHarness &h) { h.screen.click(h.screen.find("qr-scan-back")); },
    };
    for (const auto &closeIt : ways) {
        QrScanHarness h;
        ASSERT_TRUE(h.open());
        closeIt(h);
        h.screen.settle();
        EXPECT_TRUE(h.closed);
        EXPECT_FALSE(h.result);
        // Each of the three ways pops the scan page and leaves the connect page showing.
        EXPECT_EQ(h.location(), QStringLiteral("/discovery/connect"));
    }
}

TEST(QrScanScreen, ARefusingScannerIsExplainedWithTheWaysOn)
{
    struct Case {
        const char *errorCode;
        const char *message;
        bool cameraAccess;
        const char *tryAgain;
        const char *typeCode;
    };
    // For each host error code, the table gives the message, whether the camera access button
    // shows, and the kind of each button, with "" for not shown. no_camera and no_play_services
    // share a message and leave typing the code as the only way.
    const Case cases[] = {
        {"denied", "Camera access is off. Kestrova uses the camera only to read the code on your NAS.", true,
         "secondary", "secondary"},
        {"no_camera", "This phone cannot scan the code. Type the code shown on your NAS instead.", false, "",
         "primary"},
        {"no_play_services", "This phone cannot scan the code. Type the code shown on your NAS instead.", false, "",
         "primary"},
        {"play_services_outdated",
         "Google Play services on this phone needs an update before it can scan. Update it and try again, or type "
         "the code shown on your NAS instead.",
         false, "primary", "secondary"},
        {"module_unavailable",
         "The scanner could not be downloaded. Check your internet connection and try again, or type the code "
         "shown on your NAS instead.",
         false, "primary", "secondary"},
        {"busy", "The scanner could not start. Try again, or type the code shown on your NAS instead.", false,
         "primary", "secondary"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.errorCode);
        QrScanHarness run;
        ASSERT_TRUE(run.open());
        // Progress is reported first, so each case also checks that a refusal hides the bar.
        run.scanner->report(70);
        run.scanner->refuse(QString::fromLatin1(c.errorCode));
        run.screen.settle();
        EXPECT_EQ(run.status(), QString::fromUtf8(c.message));
        EXPECT_FALSE(run.visible("qr-scan-progress"));
        EXPECT_EQ(run.visible("qr-scan-camera-access"), c.cameraAccess);
        EXPECT_EQ(run.buttonKind("qr-scan-try-again"), QString::fromLatin1(c.tryAgain));
        EXPECT_EQ(run.buttonKind("qr-scan-type-code"), QString::fromLatin1(c.typeCode));
        // Only the denied case shows camera access. Clicking it asks the scanner to open the
        // settings, which the scanner counts.
        if (c.cameraAccess) {
            testing::saveScreenshotIfAsked(run.screen, QStringLiteral("qr-scan-camera-off"));
            run.screen.click(run.screen.find("qr-scan-camera-access"));
            EXPECT_EQ(run.scanner->settingsOpened, 1);
        }
        EXPECT_FALSE(run.closed);
    }
}

// The desktop host answers no scan: the screen keeps asking for the code, with
// only the way back, and the failure is logged.
TEST(QrScanScreenOnTheDesktop, KeepsAskingForTheCodeWithOnlyTheWayBack)
{
    // The capture is created before the screen so that anything logged while loading is caught. No
    // scanner override is made here, so the screen reads the provider's own scanner.
    testing::LogCapture log;
    testing::QmlScreen screen;
    screen.container.override(routerProvider, admittingRouter);
    AppRouter &router = screen.container.read(routerProvider);
    router.push(QStringLiteral("/discovery/connect"));
    router.push(QStringLiteral("/discovery/connect/qr-scan"));
    ASSERT_TRUE(screen.loadUrl(discoveryScreen(QStringLiteral("QrScanScreen")), {800, 640}))
        << screen.errors().toStdString();
    screen.settle();
    EXPECT_EQ(screen.find("qr-scan-status")->property("text").toString(),
              QStringLiteral("Point the camera at the code on your NAS"));
    // None of these items may be visible. An item that is missing altogether also passes.
    for (const char *name : {"qr-scan-progress", "qr-scan-camera-access", "qr-scan-try-again", "qr-scan-type-code"})
        EXPECT_FALSE(screen.find(name) && screen.find(name)->isVisible()) << name;
    // The failed scan is logged once under "qr-scan", and the message names the scanQr method.
    const QStringList logged = log.messages(QStringLiteral("qr-scan"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(QLatin1String("scanQr"))) << logged.first().toStdString();

    screen.click(screen.find("qr-scan-back"));
    screen.settle();
    EXPECT_EQ(router.location(), QStringLiteral("/discovery/connect"));
}

// The host side of the channel as a test registers it.
TEST(ChannelQrScanner, AsksTheHostToScanAndToOpenTheSettings)
{
    // The registry plays the host side. The handler records each method name, then either throws
    // the scripted refusal or returns a copy of next.
    MethodChannelRegistry host;
    QStringList calls;
    QVariant next;
    std::optional<QString> refusal;
    host.setHandler(QString::fromLatin1(ChannelQrScanner::channelName), [&](MethodCall call) -> QCoro::Task<QVariant> {
        calls.append(call.method);
        if (refusal)
            throw PlatformChannelError(*refusal);
        // copyOf takes next as it is when the call runs, so changing next between calls changes
        // the answer.
        co_return testing::copyOf(next);
    });
    ChannelQrScanner scanner(host);

    // A string is the code. A null QVariant is a cancelled scan. Any other type, here an int, is
    // rejected with std::invalid_argument.
    next = QStringLiteral("482913");
    EXPECT_EQ(runTask(scanner.scan()), QStringLiteral("482913"));
    next = QVariant();
    EXPECT_EQ(runTask(scanner.scan()), std::nullopt) << "cancelled";
    next = 42;
    EXPECT_THROW(runTask(scanner.scan()), std::invalid_argument);
    // A host refusal reaches the caller as PlatformChannelError with its code unchanged.
    refusal = QStringLiteral("denied");
    try {
        runTask(scanner.scan());
        ADD_FAILURE() << "the refusal was lost";
    } catch (const PlatformChannelError &error) {
        EXPECT_EQ(error.code(), QStringLiteral("denied"));
    }
    // The refusal is cleared so that openSettings reaches the handler without throwing.
    refusal.reset();
    runTask(scanner.openSettings());
    // Five calls in order: four scans, then one settings request.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("scanQr"), QStringLiteral("scanQr"), QStringLiteral("scanQr"),
                                  QStringLiteral("scanQr"), QStringLiteral("openAppSettings")}));

    int reports = 0;
    // Preparing through the channel returns without reporting any progress.
    runTask(scanner.prepare([&](int) { ++reports; }));
    EXPECT_EQ(reports, 0) << "nothing to prepare";
}

TEST(ChannelQrScanner, WithoutAHostSideTheScanFailsAsNoRefusal)
{
    // The empty registry has no handler for the channel name. The scan throws
    // MethodNotImplementedError instead of a refusal that carries a code.
    MethodChannelRegistry none;
    ChannelQrScanner scanner(none);
    EXPECT_THROW(runTask(scanner.scan()), MethodNotImplementedError);
}

} // namespace
} // namespace kestrova
