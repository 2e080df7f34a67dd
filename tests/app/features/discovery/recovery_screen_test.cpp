// The recovery screen and the login screen's claim panel, offscreen, with the
// NAS's answers scripted through the providers they read and time virtual.

#include "core/discovery/nas_probes.h"
#include "core/router/app_router.h"
#include "features/discovery/discovery_screens.h"
#include "features/discovery/local_claim_info_poller.h"
#include "features/discovery/recovery_copy.h"
#include "features/discovery/recovery_screen_controller.h"
#include "support/copy_of.h"
#include "support/qml_screen.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_task.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <deque>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

// The default message is used wherever the wording does not matter to the test.
NasRecovery recoveryOf(const char *kind, const char *message = "The index was left half-written.")
{
    return NasRecovery{QString::fromLatin1(kind), QString::fromLatin1(message)};
}

// The recovery screen with the NAS's retry and probe answers scripted.
struct RecoveryHarness {
    // Every override is in place before the screen loads: storage, a virtual clock, and a scripted
    // retry, probe and URL launcher.
    RecoveryHarness()
    {
        Container &c = screen.container;
        storage.installIn(c);
        // The container owns the clock, and the harness keeps a raw pointer. clock stays nullptr
        // until the screen reads the clock provider, so tick can be used only after open.
        c.override(clockProvider, [this](Container &) {
            auto made = std::make_unique<VirtualClock>();
            clock = made.get();
            return std::unique_ptr<Clock>(std::move(made));
        });
        // The retry ignores its argument, counts the call and returns a copy of retryOutcome as it
        // is at that moment.
        c.overrideWithValue(nasRecoveryRetryProvider, NasRecoveryRetry([this](QString) -> QCoro::Task<RetryOutcome> {
                                ++retries;
                                co_return testing::copyOf(retryOutcome);
                            }));
        c.overrideWithValue(nasRecoveryProbeProvider,
                            NasRecoveryProbe([this](QString, QString) -> QCoro::Task<std::optional<NasRecovery>> {
                                ++probes;
                                co_return testing::copyOf(probeAnswer);
                            }));
        // Each opened link is recorded and reported as opened.
        c.overrideWithValue(recoveryUrlLauncherProvider, UrlLauncher([this](const QUrl &url) {
                                opened.append(url);
                                return true;
                            }));
    }

    bool open()
    {
        // Loads the recovery route at 900×700 and settles before returning. A failure adds the QML
        // errors to the test.
        const bool ok = screen.loadUrl(discoveryScreen(QStringLiteral("RecoveryRoute")), {900, 700});
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        screen.settle();
        return ok;
    }
    QQuickItem *item(const char *name) { return screen.find(name); }
    QString textOf(const char *name) { return item(name)->property("text").toString(); }
    bool visible(const char *name) { return item(name) && item(name)->isVisible(); }
    void tick(std::chrono::milliseconds by)
    {
        // Settling after the advance lets the bindings pick up whatever the timers changed.
        clock->advance(by);
        screen.settle();
    }

    testing::TestSecureStorage storage;
    testing::QmlScreen screen;
    VirtualClock *clock = nullptr;
    // By default every retry is accepted and every probe reports migration_dirty, until a test
    // changes them.
    RetryOutcome retryOutcome = RetryOutcome::accepted;
    std::optional<NasRecovery> probeAnswer = recoveryOf("migration_dirty");
    int retries = 0;
    int probes = 0;
    QList<QUrl> opened;
};

// One screen per outcome: how the retry control shows it, and what the next
// poll clears (never a refusal).
void checkRetryOutcome(RetryOutcome outcome, const QString &label, bool enabled, bool failedShown, bool forbidden)
{
    // Each outcome runs in its own harness, so the retry count starts at 0.
    RecoveryHarness h;
    h.retryOutcome = outcome;
    ASSERT_TRUE(h.open());
    EXPECT_EQ(h.textOf("recovery-retry"), QStringLiteral("Try again"));
    h.screen.click(h.item("recovery-retry"));
    h.screen.settle();
    EXPECT_EQ(h.retries, 1);
    // A forbidden retry swaps the button for the recovery-retry-forbidden item instead of
    // relabelling it.
    EXPECT_EQ(h.visible("recovery-retry"), !forbidden);
    EXPECT_EQ(h.visible("recovery-retry-forbidden"), forbidden);
    if (!forbidden) {
        EXPECT_EQ(h.textOf("recovery-retry"), label);
        EXPECT_EQ(h.item("recovery-retry")->isEnabled(), enabled);
        EXPECT_EQ(h.visible("recovery-retry-failed"), failedShown);
    }
    // After 5 s the next poll resets the label and hides the failure, but a forbidden retry stays
    // replaced.
    h.tick(5s);
    EXPECT_EQ(h.visible("recovery-retry-forbidden"), forbidden);
    if (!forbidden) {
        EXPECT_EQ(h.textOf("recovery-retry"), QStringLiteral("Try again"));
        EXPECT_FALSE(h.visible("recovery-retry-failed"));
    }
}

TEST(RecoveryScreen, AnAcceptedRetryKeepsRetryingUntilThePoll)
{
    checkRetryOutcome(RetryOutcome::accepted, QStringLiteral("Retrying…"), false, false, false);
}

TEST(RecoveryScreen, ARetryAlreadyRunningSaysSo)
{
    // rateLimited reads as a retry already running, and the control stays disabled.
    checkRetryOutcome(RetryOutcome::rateLimited, QStringLiteral("Already retrying…"), false, false, false);
}

TEST(RecoveryScreen, AFailedRetryCanBeTriedAgain)
{
    checkRetryOutcome(RetryOutcome::failed, QStringLiteral("Try again"), true, true, false);
}

TEST(RecoveryScreen, AForbiddenRetryIsReplacedForGood)
{
    checkRetryOutcome(RetryOutcome::forbidden, QStringLiteral("Try again"), true, false, true);
}

TEST(RecoveryScreen, ThePollShowsTheNewKindAndLeavesOnceTheNasIsHealthy)
{
    RecoveryHarness h;
    ASSERT_TRUE(h.open());
    // No recovery reported yet: the database cannot be opened.
    EXPECT_TRUE(h.visible("recovery-retry"));
    // The first probe is due 5 s after opening: none at 4.9 s, one at 5 s.
    h.tick(4900ms);
    EXPECT_EQ(h.probes, 0);
    h.tick(100ms);
    EXPECT_EQ(h.probes, 1);
    EXPECT_TRUE(h.visible("recovery-restore-backup")) << "migration_dirty offers a restore";
    EXPECT_EQ(h.textOf("recovery-restore-backup"), QStringLiteral("Restore from backup"));

    // On the next poll, the new kind replaces the actions: check updates appears and retry goes.
    h.probeAnswer = recoveryOf("schema_too_new", "This database is newer.");
    h.tick(5s);
    EXPECT_TRUE(h.visible("recovery-check-updates"));
    EXPECT_FALSE(h.visible("recovery-retry"));
    h.screen.click(h.item("recovery-check-updates"));
    ASSERT_EQ(h.opened.size(), 1);
    // The update link goes through the URL launcher, and its path ends in /download/latest.
    EXPECT_TRUE(h.opened.front().path().endsWith(QLatin1String("/download/latest")));

    // Healthy again: it leaves for "/" and stops asking.
    h.probeAnswer.reset();
    // With no recovery reported, the screen leaves and probing stops, so 20 more seconds add no
    // probe.
    h.tick(5s);
    const int probesWhenHealthy = h.probes;
    h.tick(20s);
    EXPECT_EQ(h.probes, probesWhenHealthy);
}

TEST(RecoveryCopy, EveryKindHasItsWordsAndActions)
{
    struct Case {
        NasRecovery recovery;
        QString title;
        QString body;
        QStringList actions;
    };
    // tooNew has both versions, so its body appends "42" and "40". tooNewHalf drops binaryVersion,
    // and its body keeps only the message.
    NasRecovery tooNew = recoveryOf("schema_too_new", "Newer database.");
    tooNew.dbVersion = 42;
    tooNew.binaryVersion = 40;
    NasRecovery tooNewHalf = tooNew;
    tooNewHalf.binaryVersion.reset();
    // migration_dirty adds a sentence after the message. The unknown kind disk_on_fire gets a
    // generic title with retry, and with an empty message it also gets a generic body.
    const Case cases[] = {
        {recoveryOf("migration_dirty", "Stopped midway."), QStringLiteral("Your NAS needs a quick repair"),
         QStringLiteral("Stopped midway. Your files are safe; only the index is affected."),
         {QStringLiteral("retry"), QStringLiteral("restoreBackup")}},
        {recoveryOf("db_busy", "Busy."), QStringLiteral("Your NAS is busy"), QStringLiteral("Busy."),
         {QStringLiteral("retry")}},
        {tooNew, QStringLiteral("Update Kestrova on this device"),
         QStringLiteral("Newer database. Database version 42, this app reads up to 40."), {QStringLiteral("checkUpdates")}},
        {tooNewHalf, QStringLiteral("Update Kestrova on this device"), QStringLiteral("Newer database."),
         {QStringLiteral("checkUpdates")}},
        {recoveryOf("schema_ambiguous", "Unsure."), QStringLiteral("Kestrova isn't sure what happened"),
         QStringLiteral("Unsure."), {QStringLiteral("checkUpdates"), QStringLiteral("restoreBackup")}},
        {recoveryOf("schema_too_old", "Old."), QStringLiteral("This database is too old for this version"),
         QStringLiteral("Old."), {QStringLiteral("restoreBackup")}},
        {recoveryOf("db_unreachable", "Gone."), QStringLiteral("Kestrova cannot open its database"),
         QStringLiteral("Gone."), {QStringLiteral("retry")}},
        {recoveryOf("disk_on_fire", "Hot."), QStringLiteral("Kestrova needs attention"), QStringLiteral("Hot."),
         {QStringLiteral("retry")}},
        {recoveryOf("disk_on_fire", ""), QStringLiteral("Kestrova needs attention"),
         QStringLiteral("Something is wrong and this app does not recognize the cause. Try again, or contact support "
                        "if this continues."),
         {QStringLiteral("retry")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.recovery.kind.toStdString());
        const RecoveryCopy copy = recoveryCopyFor(c.recovery);
        EXPECT_EQ(copy.title, c.title);
        EXPECT_EQ(copy.body, c.body);
        QStringList kinds;
        // Any kind other than retry and checkUpdates is named restoreBackup here.
        for (const RecoveryAction &action : copy.actions)
            kinds.append(action.kind == RecoveryActionKind::retry          ? QStringLiteral("retry")
                         : action.kind == RecoveryActionKind::checkUpdates ? QStringLiteral("checkUpdates")
                                                                            : QStringLiteral("restoreBackup"));
        EXPECT_EQ(kinds, c.actions);
    }
}

// The login screen's panel about the NAS service on this computer.
class ClaimPanelTest : public ::testing::Test {
protected:
    // The fetcher returns a copy of answer at each call, so assigning answer scripts what the next
    // poll sees.
    ClaimPanelTest()
    {
        storage.installIn(screen.container);
        screen.container.override(clockProvider, [this](Container &) {
            auto made = std::make_unique<VirtualClock>();
            clock = made.get();
            return std::unique_ptr<Clock>(std::move(made));
        });
        screen.container.overrideWithValue(
            localClaimInfoFetcherProvider, LocalClaimInfoFetch([this]() -> QCoro::Task<std::optional<LocalClaimInfo>> {
                co_return testing::copyOf(answer);
            }));
    }
    bool open()
    {
        // A bare ClaimPanel, 360 wide, loaded from inline QML into a 400×560 window.
        const bool ok = screen.loadText(QStringLiteral("import QtQuick\nimport Kestrova.Features\n"
                                                       "Item { ClaimPanel { width: 360 } }"),
                                        {400, 560});
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        // clock is set only once the loaded panel has read the clock provider. Advancing by 0 ms
        // then fires the first poll before the first check.
        clock->advance(0ms);
        screen.settle();
        return ok;
    }
    bool visible(const char *name) { return screen.find(name) && screen.find(name)->isVisible(); }
    QString textOf(const char *name) { return screen.find(name)->property("text").toString(); }

    testing::TestSecureStorage storage;
    testing::QmlScreen screen;
    VirtualClock *clock = nullptr;
    std::optional<LocalClaimInfo> answer;
};

TEST_F(ClaimPanelTest, AnUnclaimedServiceShowsItsPinAndAQrCodeThatScansToTheClaim)
{
    // A missing zbarimg fails the test instead of skipping it.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_FAIL() << "zbarimg is installed by scripts/setup";
    answer = LocalClaimInfo::fromJson(Json{{"status", "unclaimed"},
                                           {"name", "Study PC"},
                                           {"device_id", "nas-9"},
                                           {"lan_ip", "192.168.1.20"},
                                           {"port", 7071},
                                           {"claim_code", "482913"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(visible("claim-panel"));
    EXPECT_EQ(textOf("claim-panel-name"), QStringLiteral("Study PC"));
    EXPECT_EQ(textOf("claim-pin"), QStringLiteral("482913"));
    EXPECT_TRUE(textOf("claim-panel-caption").startsWith(QLatin1String("Scan the QR code")));

    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("panel.png"));
    // The whole window is saved to a PNG in a temporary folder. zbarimg decodes it: --raw prints
    // only the payload and -q drops the summary.
    ASSERT_TRUE(screen.window().grabWindow().save(shot));
    QProcess zbar;
    zbar.start(QStandardPaths::findExecutable(QStringLiteral("zbarimg")), {QStringLiteral("--raw"), QStringLiteral("-q"), shot});
    // Waits up to 20000 ms for the decoder to finish.
    ASSERT_TRUE(zbar.waitForFinished(20000));
    // The QR payload holds the device id, the LAN IP, the port as a number and the claim code, but
    // not the status or the name.
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(),
              QStringLiteral(R"({"device_id":"nas-9","ip":"192.168.1.20","port":7071,"claim_code":"482913"})"));
}

TEST_F(ClaimPanelTest, EachStatusHasItsCard)
{
    ASSERT_TRUE(open());
    EXPECT_TRUE(visible("claim-panel-starting")) << "no answer yet";
    // Misses 2 to 15 are 14 steps of 2 s. Together with the miss at open, that makes the fifteen
    // misses that read as unreachable.
    for (int miss = 2; miss <= 15; ++miss)
        clock->advance(2s);
    screen.settle();
    EXPECT_TRUE(visible("claim-panel-unreachable"));

    // Unclaimed without lan_ip: the PIN shows, there is no QR code, and the caption asks for the
    // PIN.
    answer = LocalClaimInfo::fromJson(Json{{"status", "unclaimed"}, {"name", "Study PC"}, {"claim_code", "482913"}});
    clock->advance(2s);
    screen.settle();
    EXPECT_TRUE(visible("claim-pin"));
    EXPECT_FALSE(visible("claim-panel-qr")) << "no LAN address: no QR code";
    EXPECT_TRUE(textOf("claim-panel-caption").startsWith(QLatin1String("Enter the PIN")));

    // After the unclaimed answer, polls come every 10 s, so the active answer shows after 10 s.
    // The claimed card names the value of claimed_by.
    answer = LocalClaimInfo::fromJson(Json{{"status", "active"}, {"name", "Study PC"}, {"claimed_by", "Ada"}});
    clock->advance(10s);
    screen.settle();
    EXPECT_TRUE(visible("claim-panel-claimed"));
    EXPECT_EQ(textOf("claim-panel-claimed"), QStringLiteral("This device is already claimed by Ada."));
    EXPECT_FALSE(visible("claim-pin"));
}

} // namespace
} // namespace kestrova
