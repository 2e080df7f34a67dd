// The QR scan screen, offscreen, with a scripted scanner; and the channel
// scanner of this build, whose channel nobody answers.

#include "features/discovery/discovery_screens.h"
#include "features/discovery/qr_scanner.h"
#include "platform/async/completion.h"
#include "platform/channels/method_channel_registry.h"
#include "platform/channels/method_not_implemented_error.h"
#include "platform/channels/platform_channel_error.h"
#include "support/qml_screen.h"
#include "support/run_task.h"
#include "support/test_secure_storage.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <variant>

namespace kestrova {
namespace {

// What the scanner reads: a text, a cancel (none) or a refusal code.
struct Refusal {
    QString code;
};
using ScanAnswer = std::variant<std::optional<QString>, Refusal>;

class ScriptedQrScanner final : public QrScanner {
public:
    ScanAnswer answer = std::optional<QString>();
    std::shared_ptr<Completion> ready;
    int settingsOpened = 0;

    QCoro::Task<> prepare(Readiness readiness) override
    {
        if (!ready)
            co_return;
        readiness(40);
        co_await Completion::wait(ready);
    }
    QCoro::Task<std::optional<QString>> scan() override
    {
        if (const Refusal *refusal = std::get_if<Refusal>(&answer))
            throw PlatformChannelError(refusal->code);
        co_return std::get<std::optional<QString>>(answer);
    }
    QCoro::Task<> openSettings() override
    {
        ++settingsOpened;
        co_return;
    }
};

// The scan screen over a scripted scanner, one per scan.
struct QrScanHarness {
    QrScanHarness()
    {
        storage.installIn(screen.container);
        screen.container.override(qrScannerProvider, [this](Container &) {
            auto made = std::make_unique<ScriptedQrScanner>();
            scanner = made.get();
            return std::unique_ptr<QrScanner>(std::move(made));
        });
        screen.container.read(qrScannerProvider);
    }
    bool open()
    {
        const bool ok = screen.loadUrl(discoveryScreen(QStringLiteral("QrScanScreen")), {800, 600});
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        closed = std::make_unique<QSignalSpy>(screen.find<QObject>(QStringLiteral("qr-scan-controller")),
                                              SIGNAL(closed(QVariantMap)));
        screen.settle();
        return ok;
    }
    QString status() { return screen.find("qr-scan-status")->property("text").toString(); }
    bool visible(const char *name) { return screen.find(name) && screen.find(name)->isVisible(); }
    QVariantMap closedWith() { return closed->isEmpty() ? QVariantMap() : closed->first().first().toMap(); }

    testing::TestSecureStorage storage;
    testing::QmlScreen screen;
    ScriptedQrScanner *scanner = nullptr;
    std::unique_ptr<QSignalSpy> closed;
};

TEST(QrScanScreen, AReadCodeClosesTheScreenWithItsClaim)
{
    struct Case {
        const char *text;
        QVariantMap claim;
    };
    const Case cases[] = {
        {"482913", {{"claimCode", "482913"}}},
        {"kestrova://claim?code=135790", {{"claimCode", "135790"}}},
        {R"({"device_id":"nas-9","ip":"192.168.1.20","port":"7071","claim_code":"482913"})",
         {{"claimCode", "482913"}, {"deviceId", "nas-9"}, {"ip", "192.168.1.20"}, {"port", 7071}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QrScanHarness h;
        h.scanner->answer = std::optional<QString>(QString::fromUtf8(c.text));
        ASSERT_TRUE(h.open());
        ASSERT_EQ(h.closed->count(), 1);
        EXPECT_EQ(h.closedWith(), c.claim);
    }
}

TEST(QrScanScreen, ACodeOfAnotherKindOrACancelSayWhatHappened)
{
    QrScanHarness h;
    h.scanner->answer = std::optional<QString>(QStringLiteral("https://example.test/claim?code="));
    ASSERT_TRUE(h.open());
    EXPECT_EQ(h.status(), QStringLiteral("That is not a Kestrova code."));
    EXPECT_TRUE(h.visible("qr-scan-retry"));
    EXPECT_TRUE(h.visible("qr-scan-type-instead"));
    EXPECT_EQ(h.closed->count(), 0);

    h.scanner->answer = std::optional<QString>();
    h.screen.click(h.screen.find("qr-scan-retry"));
    h.screen.settle();
    ASSERT_EQ(h.closed->count(), 1);
    EXPECT_EQ(h.closedWith(), QVariantMap()) << "cancelled: closed without a claim";
}

TEST(QrScanScreen, ScannerRefusalsOfferWhatCanHelp)
{
    struct Case {
        const char *code;
        const char *start;
        bool cameraAccess;
        bool retry;
    };
    const Case cases[] = {
        {"denied", "Camera access is off.", true, true},
        {"no_camera", "This phone cannot scan the code.", false, false},
        {"module_unavailable", "The scanner could not be downloaded.", false, true},
        {"anything", "The scanner could not start.", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        QrScanHarness h;
        h.scanner->answer = Refusal{QString::fromLatin1(c.code)};
        ASSERT_TRUE(h.open());
        EXPECT_TRUE(h.status().startsWith(QLatin1String(c.start))) << h.status().toStdString();
        EXPECT_EQ(h.visible("qr-scan-camera-access"), c.cameraAccess);
        EXPECT_EQ(h.visible("qr-scan-retry"), c.retry);
        EXPECT_TRUE(h.visible("qr-scan-type-instead"));
        h.screen.click(h.screen.find("qr-scan-type-instead"));
        ASSERT_EQ(h.closed->count(), 1);
        EXPECT_EQ(h.closedWith(), QVariantMap());
    }
}

TEST(QrScanScreen, TheReadinessShowsWhileTheScannerGetsReady)
{
    QrScanHarness h;
    h.scanner->ready = std::make_shared<Completion>();
    h.scanner->answer = std::optional<QString>(QStringLiteral("482913"));
    ASSERT_TRUE(h.open());
    EXPECT_EQ(h.status(), QStringLiteral("Getting the scanner ready (40%)"));
    h.scanner->ready->complete();
    h.screen.settle();
    EXPECT_EQ(h.closed->count(), 1);
}

TEST(ChannelQrScanner, NothingAnswersTheChannelOnTheDesktop)
{
    MethodChannelRegistry registry;
    ChannelQrScanner scanner(registry);
    testing::runTask(scanner.prepare([](int) { ADD_FAILURE() << "nothing to get ready"; }));
    EXPECT_THROW(testing::runTask(scanner.scan()), MethodNotImplementedError);
}

} // namespace
} // namespace kestrova
