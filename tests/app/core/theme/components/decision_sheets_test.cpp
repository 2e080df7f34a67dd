/*
 * Tests the decision sheets that QML opens through Modals: the destructive preflight sheet, the
 * pending sync sheet and the sign-out sheet, plus the pure helpers formatUploadEta and
 * preflightViewOf that feed them. Each scene function resets root.result to "pending" and then
 * stores what the sheet's promise resolves with, using "none" for undefined, so a test reads the
 * answer as a string. Saving first is driven by ScriptedSaveFirst. The fixture hands it out
 * through the orchestrator factory and keeps one entry in runs per started run. Tests then push
 * phases with report() and end a run with finish() or fail(), settling the screen after each step.
 */
#include "qml_snippet.h"

#include "core/theme/components/destructive_preflight_state.h"
#include "core/theme/components/format_upload_eta.h"
#include "platform/async/completion.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <stdexcept>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::QmlScreen;
using testing::scene;

TEST(DecisionSheetsTest, UploadTimeLeftInWholeMinutesRoundedUp)
{
    using ms = std::chrono::milliseconds;
    // Bounds become minute counts: 61s and 119s both give 2, so one number shows; 30s and 61s give
    // 1–2. 60,999ms still reads as 1 minute while 61,000ms reads as 2, so part of a second over a
    // minute does not round up. An upper bound under 60s reads "less than a minute", and a zero
    // lower bound still shows "0–1".
    for (const auto &[range, text] : std::vector<std::pair<std::optional<UploadEtaRange>, const char *>>{
             {std::nullopt, "estimating…"},
             {UploadEtaRange{ms(10'000), ms(59'900)}, "less than a minute left"},
             {UploadEtaRange{ms(61'000), ms(119'000)}, "about 2 minutes left"},
             {UploadEtaRange{ms(30'000), ms(61'000)}, "about 1–2 minutes left"},
             {UploadEtaRange{ms(60'000), ms(60'000)}, "about 1 minute left"},
             {UploadEtaRange{ms(60'999), ms(60'999)}, "about 1 minute left"},
             {UploadEtaRange{ms(0), ms(60'000)}, "about 0–1 minutes left"},
             {UploadEtaRange{ms(170'000), ms(365'000)}, "about 3–7 minutes left"}}) {
        EXPECT_EQ(formatUploadEta(range), QString::fromUtf8(text)) << text;
    }
}

TEST(DecisionSheetsTest, ThePreflightViewFollowsTheRunAndItsPhase)
{
    // Builds a snapshot with only a phase set: a default counter and no time estimate.
    const auto snapshot = [](SaveFirstPhase phase) { return std::optional(SaveFirstSnapshot{phase, {}, std::nullopt}); };
    // A failure gives the error view even while running, and not running gives the warning.
    // Running with no snapshot yet, or in the draining, waiting or retrying phases, gives saving.
    // giveUp and blockedByConflict each get their own view.
    for (const auto &[failed, running, shot, view] :
         std::vector<std::tuple<bool, bool, std::optional<SaveFirstSnapshot>, PreflightView>>{
             {false, false, std::nullopt, PreflightView::warning},
             {true, true, snapshot(SaveFirstPhase::giveUp), PreflightView::error},
             {false, true, std::nullopt, PreflightView::saving},
             {false, true, snapshot(SaveFirstPhase::draining), PreflightView::saving},
             {false, true, snapshot(SaveFirstPhase::waitingConnection), PreflightView::saving},
             {false, true, snapshot(SaveFirstPhase::retrying), PreflightView::saving},
             {false, true, snapshot(SaveFirstPhase::giveUp), PreflightView::giveUp},
             {false, true, snapshot(SaveFirstPhase::blockedByConflict), PreflightView::conflict}}) {
        EXPECT_EQ(preflightViewOf(failed, running, shot), view);
    }
}

// A save-first run that the test drives: it reports the snapshots the test
// gives it and ends when the test (or the user's keep or delete) says so.
class ScriptedSaveFirst final : public SaveFirstOrchestrator {
public:
    // Records the counts it was started with and keeps the callback so report() can feed
    // snapshots, then suspends until _end completes.
    QCoro::Task<SaveFirstResult> run(DirtyPreflightResult dirty, SnapshotCallback onSnapshot) override
    {
        started = dirty;
        _onSnapshot = std::move(onSnapshot);
        co_await Completion::wait(_end);
        // Ended through fail(), with no result set, the run throws so the sheet sees a failed run
        // instead of an answer.
        if (!_result)
            throw std::runtime_error("upload service refused");
        co_return *_result;
    }
    // keep and deleteAnyway end the run with that result, as the sheet's buttons do.
    void keep() override { finish(SaveFirstResult::keep); }
    void deleteAnyway() override { finish(SaveFirstResult::deleteAnyway); }
    // Only counts the request; the run keeps waiting on _end.
    void tryAgain() override { ++retries; }

    // Calls the stored callback directly, so it is only valid once run() has started.
    void report(SaveFirstSnapshot snapshot) { _onSnapshot(snapshot); }
    void finish(SaveFirstResult result)
    {
        // A second ending is ignored, so the first result stands; the keep from dismissing a sheet
        // is not replaced by a later finish.
        if (_end->isDone())
            return;
        _result = result;
        _end->complete();
    }
    // Completes without a result, which makes run() throw.
    void fail() { _end->complete(); }

    std::optional<DirtyPreflightResult> started;
    int retries = 0;
    bool ended() const { return _end->isDone(); }
    // What the run ended with; none while it runs or after it failed.
    std::optional<SaveFirstResult> endedWith() const { return _result; }

private:
    SnapshotCallback _onSnapshot;
    std::shared_ptr<Completion> _end = std::make_shared<Completion>();
    std::optional<SaveFirstResult> _result;
};

// The sheet functions pass the count and byte total in the shape each Modals call takes; signOut
// always passes 2048 bytes.
const char *sheetsScene = R"QML(
Item {
    id: root
    property var result: "pending"
    function record(promise) {
        result = "pending"
        promise.then(r => root.result = (r === undefined ? "none" : r))
    }
    function preflight(count, bytes) { record(Modals.showDestructivePreflightSheet(root, { count: count, totalBytes: bytes })) }
    function pendingSync(items, deletesNow) { record(Modals.showPendingSyncSheet(root, items, deletesNow)) }
    function signOut(count) { record(Modals.showLogoutDataSheet(root, { count: count, totalBytes: 2048 })) }
})QML";

class SheetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen.container.override(clockProvider, [](Container &) { return std::make_unique<testing::VirtualClock>(); });
        // Each factory call makes a fresh ScriptedSaveFirst and keeps it, so runs[i] is the i-th
        // run a sheet started and runs.back() the latest.
        screen.container.override(saveFirstOrchestratorFactoryProvider, [this](Container &) {
            return std::make_unique<SaveFirstOrchestratorFactory>([this] {
                auto run = std::make_shared<ScriptedSaveFirst>();
                runs.push_back(run);
                return run;
            });
        });
        ASSERT_TRUE(screen.loadText(scene(sheetsScene), {800, 760})) << screen.errors().toStdString();
    }

    template <class... Args>
    void call(const char *function, Args... args)
    {
        // Each argument is wrapped in a QVariant so the untyped QML functions receive it as a
        // plain value.
        QMetaObject::invokeMethod(screen.root(), function, Q_ARG(QVariant, QVariant(args))...);
        screen.settle();
    }
    // 1572864 bytes is 1.5 × 1024 × 1024, which the banner shows as 1.5 MB.
    void openPreflight(int count = 3, qint64 bytes = 1572864) { call("preflight", count, bytes); }
    void press(const char *key)
    {
        QQuickItem *button = screen.find(QString::fromLatin1(key));
        // The ASSERT stops only this helper, not the calling test, so later expectations still run
        // and report their own failures.
        ASSERT_TRUE(button && button->isVisible()) << key;
        screen.click(button);
    }
    QString result() { return screen.root()->property("result").toString(); }
    QObject *modal() { return screen.find<QObject>(QStringLiteral("app-modal")); }
    QString text(const char *name) { return screen.find(QString::fromLatin1(name))->property("text").toString(); }
    QString bannerText() { return screen.find("destructive-preflight-banner")->property("message").toString(); }
    void report(SaveFirstPhase phase, UploadProgressCounter counter, std::optional<UploadEtaRange> eta = std::nullopt)
    {
        // Feeds the latest run, so it needs a save-first press first or runs is empty.
        runs.back()->report({phase, counter, eta});
        screen.settle();
    }

    // runs is declared before screen, so screen and the factory closure that captures this are
    // destroyed first.
    std::vector<std::shared_ptr<ScriptedSaveFirst>> runs;
    QmlScreen screen;
};

TEST_F(SheetsTest, TheWarningAnswersKeepOrDeleteDirectly)
{
    openPreflight();
    ASSERT_TRUE(modal());
    EXPECT_EQ(modal()->property("title").toString(), QStringLiteral("Unsaved Changes"));
    EXPECT_EQ(bannerText(), QStringLiteral("3 files (1.5 MB) on this device have changes that haven't been saved to "
                                           "your Kestrova yet."));
    // Keep and delete answer straight from the warning view; the empty runs check below shows
    // neither started a run.
    press("destructive-preflight-keep");
    EXPECT_EQ(result(), QStringLiteral("keep"));

    openPreflight(1, 512);
    EXPECT_EQ(bannerText(), QStringLiteral("1 file (512 B) on this device have changes that haven't been saved to "
                                           "your Kestrova yet."));
    press("destructive-preflight-delete");
    EXPECT_EQ(result(), QStringLiteral("delete"));
    EXPECT_TRUE(runs.empty());

    openPreflight();
    // Escape resolves the promise with undefined, which the scene records as "none".
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(result(), QStringLiteral("none"));
}

TEST_F(SheetsTest, SavingFirstShowsTheRunsProgressAndEndsWithItsResult)
{
    openPreflight();
    // The run starts with the sheet's count and bytes, and the sheet stays in "Starting…" with an
    // empty bar until the first snapshot arrives.
    press("destructive-preflight-save-first");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->started->count, 3);
    EXPECT_EQ(runs[0]->started->totalBytes, 1572864);
    EXPECT_EQ(bannerText(), QStringLiteral("Saving your changes…"));
    EXPECT_EQ(text("destructive-preflight-progress-text"), QStringLiteral("Starting…"));
    EXPECT_EQ(text("destructive-preflight-eta"), QStringLiteral("estimating…"));
    EXPECT_EQ(screen.find("destructive-preflight-progress")->property("value").toReal(), 0);

    // The counter with 4 files, 2 of them counted, and 1048576 bytes reads "2 of 4 files, 1.0 MB
    // left" with the bar at 0.5.
    report(SaveFirstPhase::draining, {4, 4096, 2, 1048576}, UploadEtaRange{61s, 119s});
    EXPECT_EQ(text("destructive-preflight-progress-text"), QStringLiteral("2 of 4 files, 1.0 MB left"));
    EXPECT_EQ(text("destructive-preflight-eta"), QStringLiteral("about 2 minutes left"));
    EXPECT_EQ(screen.find("destructive-preflight-progress")->property("value").toReal(), 0.5);

    // A waiting-for-connection phase switches the banner to a warning tone; retrying goes back to
    // the info tone.
    report(SaveFirstPhase::waitingConnection, {4, 4096, 2, 1048576});
    EXPECT_EQ(bannerText(), QStringLiteral("Waiting for connection…"));
    EXPECT_EQ(screen.find("destructive-preflight-banner")->property("tone").toString(), QStringLiteral("warning"));
    report(SaveFirstPhase::retrying, {4, 4096, 2, 1048576});
    EXPECT_EQ(bannerText(), QStringLiteral("Retrying…"));
    EXPECT_EQ(screen.find("destructive-preflight-banner")->property("tone").toString(), QStringLiteral("info"));

    // An empty counter shows an empty bar.
    report(SaveFirstPhase::draining, {0, 0, 0, 0});
    EXPECT_EQ(text("destructive-preflight-progress-text"), QStringLiteral("0 of 0 files, 0 B left"));
    EXPECT_EQ(screen.find("destructive-preflight-progress")->property("value").toReal(), 0);

    // When the run ends with a result the sheet closes and resolves with that result's name.
    runs[0]->finish(SaveFirstResult::allClean);
    screen.settle();
    EXPECT_EQ(result(), QStringLiteral("allClean"));
    EXPECT_FALSE(modal());
}

TEST_F(SheetsTest, SwitchingWhileSavingGoesThroughTheRun)
{
    // Each switch press ends the current run through keep or deleteAnyway, so the run's result
    // matches the sheet's answer. The second loop pass starts a new run, which is why the results
    // are checked in runs[0] and runs[1].
    for (const auto &[key, answer] : std::vector<std::pair<const char *, const char *>>{
             {"destructive-preflight-switch-keep", "keep"}, {"destructive-preflight-switch-delete", "delete"}}) {
        openPreflight();
        press("destructive-preflight-save-first");
        press(key);
        EXPECT_EQ(result(), QLatin1String(answer)) << key;
    }
    EXPECT_EQ(runs[0]->endedWith(), SaveFirstResult::keep);
    EXPECT_EQ(runs[1]->endedWith(), SaveFirstResult::deleteAnyway);
}

TEST_F(SheetsTest, AGivenUpRunCanTryAgainOrBeEndedAndAConflictOnlyEnded)
{
    openPreflight();
    press("destructive-preflight-save-first");
    report(SaveFirstPhase::giveUp, {3, 100, 1, 60});
    EXPECT_EQ(bannerText(), QStringLiteral("We couldn't finish saving your changes after repeated tries. Nothing was "
                                           "deleted."));
    // Try again only asks the same run to retry: no new run is made and the promise stays pending.
    press("destructive-preflight-try-again");
    EXPECT_EQ(runs[0]->retries, 1);
    EXPECT_EQ(result(), QStringLiteral("pending"));

    // A conflict snapshot on the same run removes try again, and conflict-keep then ends the run
    // with keep.
    report(SaveFirstPhase::blockedByConflict, {3, 100, 2, 30});
    EXPECT_FALSE(screen.find("destructive-preflight-try-again"));
    EXPECT_EQ(bannerText(), QStringLiteral("One of these files has a saving conflict that needs your attention first "
                                           "-- open it from your offline files to resolve it."));
    press("destructive-preflight-conflict-keep");
    EXPECT_EQ(result(), QStringLiteral("keep"));
    EXPECT_EQ(runs[0]->endedWith(), SaveFirstResult::keep);

    openPreflight();
    press("destructive-preflight-save-first");
    report(SaveFirstPhase::giveUp, {3, 100, 1, 60});
    // From the give-up view, delete ends the second run with deleteAnyway rather than answering
    // past it.
    press("destructive-preflight-give-up-delete");
    EXPECT_EQ(result(), QStringLiteral("delete"));
    EXPECT_EQ(runs[1]->endedWith(), SaveFirstResult::deleteAnyway);
}

TEST_F(SheetsTest, AFailedRunShowsTheErrorAndAnswersWithoutItOrStartsAFreshOne)
{
    openPreflight();
    press("destructive-preflight-save-first");
    // fail makes run() throw, which switches the sheet to its error view.
    runs[0]->fail();
    screen.settle();
    EXPECT_EQ(bannerText(), QStringLiteral("Something went wrong while saving your changes. Nothing was deleted."));

    // Retry from the error view asks the factory for a fresh run, hence two runs, and the progress
    // resets to "Starting…".
    press("destructive-preflight-error-retry");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(text("destructive-preflight-progress-text"), QStringLiteral("Starting…"));
    runs[1]->fail();
    screen.settle();
    press("destructive-preflight-error-delete");
    EXPECT_EQ(result(), QStringLiteral("delete"));
    EXPECT_EQ(runs[1]->endedWith(), std::nullopt); // answered directly, not through the failed run
}

TEST_F(SheetsTest, DismissingTheSheetWhileSavingStopsTheRunAndKeepsEverything)
{
    openPreflight();
    press("destructive-preflight-save-first");
    report(SaveFirstPhase::draining, {3, 100, 1, 60});
    // Escape while saving answers "none" but ends the run with keep, so nothing is deleted behind
    // the closed sheet.
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(result(), QStringLiteral("none"));
    EXPECT_EQ(runs[0]->endedWith(), SaveFirstResult::keep);
    // The run's late snapshots find no sheet.
    runs[0]->report({SaveFirstPhase::draining, {3, 100, 2, 30}, std::nullopt});
    screen.settle();
    EXPECT_EQ(result(), QStringLiteral("none"));
}

TEST_F(SheetsTest, ThePendingSyncSheetListsTheFilesAndAnswersEachChoice)
{
    // The reference time comes from the virtual clock, microseconds divided down to milliseconds,
    // so relative times are measured against the clock the sheet reads: 300s earlier shows as
    // "edited 5m ago".
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(
        screen.container.read(clockProvider).now().microsSinceEpoch() / 1000);
    const QVariantList two{
        QVariantMap{{"fileId", "f1"}, {"name", "Budget.xlsx"}, {"lastEditedAt", now.addSecs(-300)}, {"size", 2048}},
        QVariantMap{{"fileId", "f2"}, {"name", "Notes.md"}, {"lastEditedAt", now.addSecs(-3 * 3600)}, {"size", 10}}};
    // one holds only f1, so the f2 row check below separates the two-item and one-item cases.
    const QVariantList one{two.first()};

    struct Case {
        QVariantList items;
        bool deletesNow;
        const char *title;
        const char *skipCaption;
        const char *key;
        const char *answer;
    };
    // Without deletesNow the skip caption offers to leave the files; with it the caption states
    // the count and that saved files are deleted now.
    for (const Case &c : std::vector<Case>{
             {two, false, "2 files aren't saved to your Kestrova yet", "Leave them on this phone.",
              "pending-sync-wait-here", "waitHere"},
             {two, true, "2 files aren't saved to your Kestrova yet",
              "These 2 unsaved files stay on this phone; everything already saved is deleted now.",
              "pending-sync-background", "syncInBackground"},
             {one, true, "1 file aren't saved to your Kestrova yet",
              "These 1 unsaved file stays on this phone; everything already saved is deleted now.", "pending-sync-skip",
              "skip"}}) {
        call("pendingSync", c.items, c.deletesNow);
        ASSERT_TRUE(modal()) << c.key;
        EXPECT_EQ(modal()->property("title").toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(text("pending-sync-skip-caption"), QString::fromUtf8(c.skipCaption));
        QQuickItem *row = screen.find("pending-sync-item-f1");
        ASSERT_TRUE(row);
        QStringList texts;
        // The row's children, read in order, give the file name and then its relative edit time.
        for (QQuickItem *child : row->childItems())
            texts.append(child->property("text").toString());
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Budget.xlsx"), QStringLiteral("edited 5m ago")}));
        EXPECT_EQ(screen.find("pending-sync-item-f2") != nullptr, c.items.size() == 2);
        press(c.key);
        EXPECT_EQ(result(), QLatin1String(c.answer)) << c.key;
    }
}

TEST_F(SheetsTest, TheSignOutSheetCountsUnsavedFilesOnlyWhenThereAreSome)
{
    call("signOut", 0);
    // With no unsaved files the sheet only asks to sign out and the caption stays hidden.
    EXPECT_EQ(modal()->property("title").toString(), QStringLiteral("Sign out"));
    EXPECT_FALSE(screen.find("logout-unsaved-caption")->isVisible());
    press("logout-keep");
    EXPECT_EQ(result(), QStringLiteral("keep"));

    call("signOut", 2);
    // With unsaved files the caption names the count; the byte total does not appear in it.
    EXPECT_EQ(text("logout-unsaved-caption"),
              QStringLiteral("2 files haven't been saved to your Kestrova yet — we'll ask what to do with them."));
    press("logout-delete");
    EXPECT_EQ(result(), QStringLiteral("delete"));

    call("signOut", 1);
    EXPECT_EQ(text("logout-unsaved-caption"),
              QStringLiteral("1 file haven't been saved to your Kestrova yet — we'll ask what to do with them."));
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(result(), QStringLiteral("none"));
}

TEST(DecisionSheetsTest, WithoutOfflineCopiesSavingFirstKeepsEverything)
{
    // A bare screen with no overrides, so the sheet gets the default providers; pressing save
    // first is then expected to answer keep at once.
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(sheetsScene), {800, 760})) << screen.errors().toStdString();
    QMetaObject::invokeMethod(screen.root(), "preflight", Q_ARG(QVariant, 2), Q_ARG(QVariant, 4096));
    screen.settle();
    screen.click(screen.find("destructive-preflight-save-first"));
    EXPECT_EQ(screen.root()->property("result").toString(), QStringLiteral("keep"));
}

} // namespace
} // namespace kestrova
