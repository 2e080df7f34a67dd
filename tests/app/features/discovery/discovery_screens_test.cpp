// The discovery and connect screens as a person uses them, on the whole
// application frame offscreen, against the test NAS and the fake cloud.

#include "core/discovery/local_nas_probe.h"
#include "core/discovery/mdns_scanner.h"
#include "core/router/app_router.h"
#include "discovery_fixture.h"
#include "features/discovery/local_claim_info_poller.h"
#include "features/discovery/qr_scan_screen_controller.h"
#include "features/shell/shell_screens.h"
#include "support/copy_of.h"
#include "support/qml_screen.h"
#include "support/scripted_qr_scanner.h"


namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::waitUntil;

// Drives the whole application frame offscreen with the fixture's person and test NAS. What mDNS
// announces, what the local-NAS probe finds and what the local claim info says are members that
// each test sets before open().
class DiscoveryScreensTest : public ::testing::Test {
protected:
    DiscoveryScreensTest()
    {
        // The fixture's overrides go in first; the three below replace the discovery sources that
        // would reach the network.
        flow.install(screen.container);
        Container &c = screen.container;
        // The test NAS answers as mDNS would announce it; nothing else is found.
        c.overrideWithValue(mdnsScanProvider, MdnsScan([this]() -> QCoro::Task<QList<NasDevice>> {
                                // The lambdas read the members when a scan runs, not when the
                                // lambdas are made, so a test's changes after construction still
                                // count.
                                co_return testing::copyOf(announced);
                            }));
        c.overrideWithValue(localNasProbeProvider, LocalNasProbe([this]() -> QCoro::Task<std::optional<NasDevice>> {
                                co_return testing::copyOf(localNas);
                            }));
        c.overrideWithValue(localClaimInfoFetcherProvider,
                            LocalClaimInfoFetch([this]() -> QCoro::Task<std::optional<LocalClaimInfo>> {
                                co_return testing::copyOf(localInfo);
                            }));
        // By default one unclaimed test NAS is announced and nothing runs on this computer.
        announced = {flow.lanDevice(false)};
    }
    // Processes real events for 150 ms before any member is destroyed.
    ~DiscoveryScreensTest() override { testing::pumpRealEvents(150ms); }

    // Loads the AppFrame screen at 1280 by 860 and settles it; when loading fails, the QML errors
    // go into the test failure.
    bool open()
    {
        const bool ok = screen.loadUrl(shellScreen(QStringLiteral("AppFrame")), {1280, 860});
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        screen.settle();
        return ok;
    }
    QString location() { return screen.container.read(routerProvider).location(); }
    // Polls the router's location and settles the screen on each poll so pending navigation runs.
    // On timeout it reports where the app stopped and the sign-in status as a number.
    bool reach(const QString &path)
    {
        const bool reached = waitUntil([&] {
            screen.settle();
            return location() == path;
        });
        if (!reached)
            ADD_FAILURE() << "at " << location().toStdString() << ", status "
                          << int(flow.auth().state().status);
        return reached;
    }
    // Waits until an item of that name exists and is visible, and gives nullptr otherwise, so
    // callers can assert on the result.
    QQuickItem *shown(const QString &name)
    {
        QQuickItem *item = nullptr;
        waitUntil([&] {
            screen.settle();
            item = screen.find(name);
            return item && item->isVisible();
        });
        return item && item->isVisible() ? item : nullptr;
    }
    QString textOf(const QString &name) { return screen.find(name)->property("text").toString(); }
    // Sets the field's text property directly rather than typing, then settles so bindings on the
    // text update.
    void enterCode(const char *field, const QString &code)
    {
        screen.find(field)->setProperty("text", code);
        screen.settle();
    }

    // Declared before screen, so the screen and its container are destroyed before the fixture, as
    // the fixture requires.
    testing::DiscoveryFixture flow;
    testing::QmlScreen screen;
    QList<NasDevice> announced;
    std::optional<NasDevice> localNas;
    std::optional<LocalClaimInfo> localInfo;
};

// The claim path through the screens. A five-digit PIN is stopped on the screen without any
// request. A wrong six-digit PIN comes back refused, with the submit button usable again. The
// right PIN claims the NAS and lands on the shell.
TEST_F(DiscoveryScreensTest, ClaimingAFoundNasWithItsPinOpensTheShell)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(reach(QStringLiteral("/discovery")));
    QQuickItem *claim = shown(QStringLiteral("device-nas-new-claim"));
    ASSERT_TRUE(claim);
    EXPECT_EQ(textOf(QStringLiteral("discovery-found-count")), QStringLiteral("1 found"));
    ASSERT_TRUE(shown(QStringLiteral("discovery-delete-account")));

    screen.click(claim);
    ASSERT_TRUE(reach(QStringLiteral("/discovery/connect")));
    ASSERT_TRUE(shown(QStringLiteral("claim-pin-field")));
    EXPECT_EQ(textOf(QStringLiteral("device-connect-title")), QStringLiteral("Connect to Den NAS"));
    EXPECT_FALSE(screen.find("request-access-button")->isVisible()) << "an unclaimed NAS has no admin to ask";

    enterCode("claim-pin-field", QStringLiteral("48291"));
    screen.click(screen.find("claim-submit"));
    EXPECT_EQ(textOf(QStringLiteral("claim-pin-error")), QStringLiteral("Enter the 6-digit code"));
    EXPECT_TRUE(flow.nas.seen("/api/v1/device/claim").empty());

    enterCode("claim-pin-field", QStringLiteral("000000"));
    screen.click(screen.find("claim-submit"));
    ASSERT_TRUE(waitUntil([&] {
        screen.settle();
        return textOf(QStringLiteral("claim-pin-error")).startsWith(QLatin1String("That claim code was not accepted."));
    }));
    EXPECT_TRUE(screen.find("claim-submit")->isEnabled());

    enterCode("claim-pin-field", QString::fromStdString(testing::claimPin));
    screen.click(screen.find("claim-submit"));
    ASSERT_TRUE(reach(QStringLiteral("/")));
    ASSERT_TRUE(shown(QStringLiteral("app-shell")));
    EXPECT_TRUE(flow.nas.claimed());
    EXPECT_EQ(flow.cloudCard()->activeDeviceId(), testing::discoveredId);
}

// With exactly one announced NAS, claimed and recognising the person, discovery connects without
// any click and ends at the root route.
TEST_F(DiscoveryScreensTest, ALoneClaimedNasOfAMemberConnectsByItself)
{
    announced = {flow.lanDevice(true)};
    flow.nas.setRecognition(testing::FakeNas::Recognition::found);
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitUntil([&] {
        screen.settle();
        return flow.auth().state().status == AuthStatus::fullyAuthenticated;
    }));
    ASSERT_TRUE(reach(QStringLiteral("/")));
}

TEST_F(DiscoveryScreensTest, TwoNasesWaitForTheChoiceAndAnOfflineOneStillOpens)
{
    NasDevice offline = flow.lanDevice(false);
    offline.id = QStringLiteral("nas-away");
    offline.name = QStringLiteral("Away NAS");
    offline.ip = QStringLiteral("192.0.2.44");
    offline.online = false;
    announced = {flow.lanDevice(true), offline};
    ASSERT_TRUE(open());
    ASSERT_TRUE(reach(QStringLiteral("/discovery")));
    ASSERT_TRUE(shown(QStringLiteral("device-nas-away-row")));
    EXPECT_EQ(flow.nas.recognitions(), 0) << "two NASes: no automatic connection";
    EXPECT_FALSE(screen.find("device-nas-away-claim")->isVisible()) << "offline: nothing to claim";
    EXPECT_DOUBLE_EQ(screen.find("device-nas-away-row")->opacity(), 0.5);

    screen.click(screen.find("device-nas-away-row"));
    ASSERT_TRUE(reach(QStringLiteral("/discovery/connect")));
    screen.click(shown(QStringLiteral("device-connect-back")));
    ASSERT_TRUE(reach(QStringLiteral("/discovery"))) << "back goes to the list before sign-in is complete";
}

TEST_F(DiscoveryScreensTest, AnAdminApprovesALiveAccessRequest)
{
    // Two NASes keep the app from connecting by itself; the second shares the test NAS's address
    // but not its id.
    announced = {flow.lanDevice(true), flow.lanDevice(false)};
    announced[1].id = QStringLiteral("nas-other");
    ASSERT_TRUE(open());
    ASSERT_TRUE(reach(QStringLiteral("/discovery")));
    screen.click(shown(QStringLiteral("device-nas-new-row")));
    ASSERT_TRUE(reach(QStringLiteral("/discovery/connect")));
    screen.click(shown(QStringLiteral("request-access-button")));
    ASSERT_TRUE(shown(QStringLiteral("live-access-otp-field")));
    ASSERT_EQ(flow.nas.accessRequests().size(), 1u);
    // Confirm stays disabled while no code has been entered.
    EXPECT_FALSE(screen.find("live-access-confirm")->isEnabled());

    enterCode("live-access-otp-field", QStringLiteral("999999"));
    screen.click(screen.find("live-access-confirm"));
    ASSERT_TRUE(waitUntil([&] {
        screen.settle();
        return textOf(QStringLiteral("live-access-error"))
               == QStringLiteral("That code is wrong or has expired — ask the admin to approve you again.");
    }));
    ASSERT_TRUE(shown(QStringLiteral("request-access-again")));

    // The admin approves the one recorded request, and its code then connects the person.
    const std::string code = flow.nas.approveAccessRequest(flow.nas.accessRequests().front());
    enterCode("live-access-otp-field", QString::fromStdString(code));
    screen.click(screen.find("live-access-confirm"));
    ASSERT_TRUE(reach(QStringLiteral("/")));
    EXPECT_TRUE(waitUntil([&] { return flow.auth().state().status == AuthStatus::fullyAuthenticated; }));
}

// The NAS on this computer is offered a one-click claim that uses the PIN from the local claim
// info. That PIN is stale, so the claim is refused and the screen falls back to the PIN field,
// where the right PIN then claims the NAS.
TEST_F(DiscoveryScreensTest, TheNasOnThisComputerIsClaimedWithoutTypingItsPin)
{
    NasDevice local = flow.lanDevice(false);
    local.name = QStringLiteral("This computer");
    localNas = local;
    announced = {local, flow.lanDevice(true)};
    announced[1].id = QStringLiteral("nas-other");
    localInfo = LocalClaimInfo{};
    localInfo->status = QStringLiteral("unclaimed");
    localInfo->claimCode = QStringLiteral("000000"); // a stale PIN first
    ASSERT_TRUE(open());
    ASSERT_TRUE(reach(QStringLiteral("/discovery")));
    ASSERT_TRUE(shown(QStringLiteral("discovery-local-backend")));
    EXPECT_EQ(screen.find("discovery-local-backend")->property("message").toString(),
              QStringLiteral("Kestrova backend is running on this computer"));
    // device-nas-new is the local NAS here, named This computer, because lanDevice always uses the
    // test NAS's id.
    screen.click(shown(QStringLiteral("device-nas-new-claim")));
    ASSERT_TRUE(shown(QStringLiteral("local-claim-btn")));
    EXPECT_FALSE(screen.find("claim-pin-field")->isVisible());

    screen.click(screen.find("local-claim-btn"));
    ASSERT_TRUE(shown(QStringLiteral("claim-pin-field"))) << "a refused PIN falls back to typing it";
    EXPECT_TRUE(textOf(QStringLiteral("claim-pin-error")).startsWith(QLatin1String("That claim code was not accepted.")));

    enterCode("claim-pin-field", QString::fromStdString(testing::claimPin));
    screen.click(screen.find("claim-submit"));
    ASSERT_TRUE(reach(QStringLiteral("/")));
}

// Nothing on these screens opens the scan page; a person at the discovery
// step may still be shown it, and it closes back with what it read.
TEST_F(DiscoveryScreensTest, TheScanPageIsOpenBeforeSignInCompletesAndClosesWithWhatItRead)
{
    // The scanner exists only once the scan page reads the provider, so this pointer stays null
    // until then and is checked after the page shows.
    testing::ScriptedQrScanner *scanner = nullptr;
    screen.container.override(qrScannerProvider, [&](Container &) {
        auto made = std::make_unique<testing::ScriptedQrScanner>();
        scanner = made.get();
        return std::unique_ptr<QrScanner>(std::move(made));
    });
    ASSERT_TRUE(open());
    ASSERT_TRUE(reach(QStringLiteral("/discovery")));
    // Pushed on the router directly, because no control on these screens leads here.
    screen.container.read(routerProvider).push(QStringLiteral("/discovery/connect/qr-scan"));
    ASSERT_TRUE(reach(QStringLiteral("/discovery/connect/qr-scan")));
    ASSERT_TRUE(shown(QStringLiteral("qr-scan-status")));
    auto *scan = screen.find<QrScanScreenController>(QStringLiteral("qr-scan-controller"));
    ASSERT_TRUE(scan && scanner);
    std::optional<QrClaimPayload> result;
    // The result is read when the controller reports that it closed.
    QObject::connect(scan, &QrScanScreenController::closed, [&] { result = scan->result(); });

    // The scripted scanner reads a bare PIN, and the page closes back to the discovery list with
    // that PIN as the claim code.
    scanner->read(QStringLiteral("482913"));
    ASSERT_TRUE(reach(QStringLiteral("/discovery")));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->claimCode, QStringLiteral("482913"));
}

} // namespace
} // namespace kestrova
