/*
 * Tests the outbox, which stores each bug report durably under pending/ and moves it to sent/ once
 * its sinks are finished with it. ScriptedSink stands in for a real sink: it answers from a queue
 * of results and records every report it receives. The fixture builds an Outbox over a MultiSink
 * of two such sinks (nas, then cloud) and a virtual clock, so retry times can be reached by
 * advancing the clock. The tests read the status.json the outbox writes after each flush and check
 * per-sink attempts, next_at times, messages and remote ids.
 */
#include "core/bugreport/durable_file.h"
#include "core/bugreport/outbox.h"

#include "bug_report_fixture.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/virtual_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::sampleReport;

// A sink that answers from a script (ok once the script is used up) and
// remembers what it was sent.
class ScriptedSink final : public ReportSink {
public:
    explicit ScriptedSink(QString id) : _id(std::move(id)) {}
    QString id() const override { return _id; }
    QCoro::Task<SinkResult> send(BugReport report) override
    {
        // Recorded before any answer is chosen, so even a send that throws counts as received.
        received.push_back(report);
        if (onSend)
            onSend();
        if (script.empty())
            co_return SinkResult{SinkStatus::ok, std::nullopt, std::nullopt};
        SinkResult next = script.front();
        // Pops unless this is the last entry and repeatLast is set, which turns the final result
        // into a permanent reply.
        if (script.size() > 1 || !repeatLast)
            script.pop_front();
        if (next.message == QStringLiteral("throw"))
            throw std::runtime_error("sink broke");
        co_return next;
    }
    std::deque<SinkResult> script;
    bool repeatLast = false;
    std::vector<BugReport> received;
    std::function<void()> onSend;

private:
    QString _id;
};

// Builds a retryable result with no remote id, so the outbox keeps any remote id stored earlier.
SinkResult retryable(const char *message)
{
    return SinkResult{SinkStatus::retryable, QString::fromLatin1(message), std::nullopt};
}

class OutboxTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so dir, clock, start, nas and cloud all exist
    // before outbox is built from root(), the two sinks and the clock; reordering the members
    // would break this.
    OutboxTest()
        : nas(std::make_shared<ScriptedSink>(QStringLiteral("nas"))),
          cloud(std::make_shared<ScriptedSink>(QStringLiteral("cloud"))),
          outbox(root(), std::make_shared<MultiSink>(std::vector<std::shared_ptr<ReportSink>>{nas, cloud}), clock)
    {
    }

    QString root() const { return dir.path() + QStringLiteral("/bugreports"); }
    QString pending(const QString &id) const { return root() + QStringLiteral("/pending/") + id; }
    QString sent(const QString &id) const { return root() + QStringLiteral("/sent/") + id; }
    // Parses a report directory's status.json, the per-sink record the outbox rewrites after each
    // pass.
    Json status(const QString &directory) const
    {
        return Json::parse(readDurableFile(directory + QStringLiteral("/status.json")).toStdString());
    }
    // Gives the ISO text of the fixture's start time plus an offset, matching the timestamps
    // stored in status.json.
    QString at(std::chrono::seconds offset) const { return (start + offset).toIso8601(); }

    QTemporaryDir dir;
    testing::VirtualClock clock;
    const Timestamp start = clock.now();
    std::shared_ptr<ScriptedSink> nas;
    std::shared_ptr<ScriptedSink> cloud;
    Outbox outbox;
};

TEST(OutboxRetryTest, DelaysDoubleFrom30SecondsUpToAnHour)
{
    // Each delay is 30 * 2^(n-1) seconds, capped at 3600: n=7 gives 1920, and n=8 would give 3840,
    // so it is capped to 3600.
    const std::vector<int> expected{30, 60, 120, 240, 480, 960, 1920, 3600, 3600};
    for (std::size_t n = 1; n <= expected.size(); ++n)
        EXPECT_EQ(Outbox::retryDelay(static_cast<int>(n)).count(), expected[n - 1]) << n;
    // A very large attempt number still yields the cap.
    EXPECT_EQ(Outbox::retryDelay(400).count(), 3600);
}

TEST(OutboxRetryTest, DuplicateSinkIdsAreRefused)
{
    try {
        // MultiSink refuses two sinks with the same id at construction; reaching FAIL() means
        // nothing was thrown.
        MultiSink sinks({std::make_shared<ScriptedSink>(QStringLiteral("nas")), std::make_shared<ScriptedSink>(QStringLiteral("nas"))});
        FAIL();
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Duplicate ReportSink id: \"nas\"");
    }
}

TEST_F(OutboxTest, EnqueueStoresTheReportDurably)
{
    BugReportFields fields = testing::sampleReportFields();
    // The attachment's bytes must end up verbatim in attachments/0, beside report.json.
    fields.attachments.emplace_back(AttachmentKind::screenshot, QStringLiteral("image/jpeg"), QStringLiteral("s.jpg"), "JPEG");
    runTask(outbox.enqueue(BugReport(fields)));
    const QString id = fields.id;
    EXPECT_EQ(outbox.pendingIds(), QStringList{id});
    EXPECT_EQ(readDurableFile(pending(id) + QStringLiteral("/attachments/0")), QByteArray("JPEG"));
    // A freshly queued report has no sink entries yet, only the enqueue time.
    EXPECT_EQ(status(pending(id)), Json::parse(R"({"sinks":{},"enqueued_at":")" + at(0s).toStdString() + R"("})"));
    EXPECT_EQ(Json::parse(readDurableFile(pending(id) + QStringLiteral("/report.json")).toStdString()),
              BugReport(fields).toStorageJson());
    // No temporary status file may be left once the write has completed.
    EXPECT_FALSE(QFile::exists(pending(id) + QStringLiteral("/status.json.tmp")));
    // An id containing a path step is rejected rather than used as a directory name.
    EXPECT_THROW(runTask(outbox.enqueue(sampleReport(QStringLiteral("../escape")))), std::invalid_argument);
}

TEST_F(OutboxTest, EachSinkRetriesOnItsOwnSchedule)
{
    nas->script = {retryable("nas: connectionError"), retryable("nas: 503")};
    cloud->script = {retryable("no id token")};
    runTask(outbox.enqueue(sampleReport()));
    const QString id = sampleReport().id();
    // At t=0 both sinks answer retryable, so each gets attempts 1 and next_at t+30s.
    runTask(outbox.flush());
    Json sinks = status(pending(id))["sinks"];
    EXPECT_EQ(sinks["nas"], Json::parse(R"({"status":"retryable","message":"nas: connectionError","remote_id":null,)"
                                        R"("attempts":1,"next_at":")" + at(30s).toStdString() + R"("})"));
    EXPECT_EQ(sinks["cloud"]["next_at"], at(30s).toStdString());

    // At t=10s nothing is due: no send happens and status.json is left as it was.
    clock.advance(10s);
    runTask(outbox.flush());
    EXPECT_EQ(nas->received.size(), 1u);
    EXPECT_EQ(status(pending(id))["sinks"], sinks);

    // At t=31s both are due; nas gets its second retryable answer, so next_at = 31s +
    // retryDelay(2) = 91s, while cloud's script is used up and it answers ok.
    clock.advance(21s);
    runTask(outbox.flush());
    sinks = status(pending(id))["sinks"];
    EXPECT_EQ(sinks["nas"]["attempts"], 2);
    EXPECT_EQ(sinks["nas"]["next_at"], at(31s + 60s).toStdString());
    EXPECT_EQ(sinks["cloud"]["status"], "ok"); // its script ran out: accepted
    EXPECT_EQ(outbox.pendingIds(), QStringList{id});

    // At t=90s nas is still a second early; at t=91s it is sent again, answers ok, and the report
    // moves to sent/ with sent_at 91s.
    clock.advance(59s);
    runTask(outbox.flush());
    EXPECT_EQ(nas->received.size(), 2u);
    clock.advance(1s);
    runTask(outbox.flush());
    EXPECT_EQ(nas->received.size(), 3u);
    EXPECT_EQ(cloud->received.size(), 2u); // never again after its ok
    EXPECT_TRUE(outbox.pendingIds().isEmpty());
    const Json done = status(sent(id));
    EXPECT_EQ(done["sinks"]["nas"]["attempts"], 3);
    EXPECT_EQ(done["sent_at"], at(91s).toStdString());
}

TEST_F(OutboxTest, GivesUpAtTheCeilingOrAfterSevenDays)
{
    nas->script = {retryable("nas: deferred, target NAS not active")};
    nas->repeatLast = true;
    runTask(outbox.enqueue(sampleReport()));
    const QString id = sampleReport().id();
    runTask(outbox.flush());
    // 399 attempts, as a long run of quick reconnects within the week leaves them.
    Json stored = status(pending(id));
    stored["sinks"]["nas"]["attempts"] = 399;
    stored["sinks"]["nas"]["next_at"] = nullptr;
    writeDurableFile(pending(id) + QStringLiteral("/status.json"), QByteArray::fromStdString(stored.dump()));
    // The edited entry has no next_at and is sent again at once; the 400th retryable answer turns
    // into a permanent one with the last message kept.
    clock.advance(1s);
    runTask(outbox.flush());
    const Json nasEntry = status(sent(id))["sinks"]["nas"];
    EXPECT_EQ(nasEntry["status"], "permanent");
    EXPECT_EQ(nasEntry["attempts"], 400);
    EXPECT_EQ(nasEntry["message"], "attempt ceiling reached (last: nas: deferred, target NAS not active)");
    EXPECT_EQ(nasEntry["next_at"], nullptr);

    // A week after it was queued, the first retryable answer is the last.
    runTask(outbox.enqueue(sampleReport(QStringLiteral("second"))));
    runTask(outbox.flush());
    // Advances by the growing delays until elapsed time reaches at least a week minus an hour; the
    // report must still be pending then.
    for (int attempt = 1; clock.now() - start < std::chrono::hours(24 * 7) - 1h; ++attempt) {
        clock.advance(Outbox::retryDelay(attempt));
        runTask(outbox.flush());
    }
    EXPECT_EQ(outbox.pendingIds(), QStringList{QStringLiteral("second")});
    // Two more hours takes it past seven days since it was queued, so the next retryable answer is
    // stored as permanent with the same ceiling message.
    clock.advance(2h);
    runTask(outbox.flush());
    const Json expired = status(sent(QStringLiteral("second")))["sinks"]["nas"];
    EXPECT_EQ(expired["status"], "permanent");
    EXPECT_TRUE(QString::fromStdString(expired["message"].get<std::string>()).startsWith(QStringLiteral("attempt ceiling reached")));
}

TEST_F(OutboxTest, RemoteIdsOfEarlierPassesReachTheSinksAndSurvive)
{
    nas->script = {SinkResult{SinkStatus::retryable, QStringLiteral("nas: 500"), QStringLiteral("br-9")}, retryable("nas: 500")};
    cloud->script = {SinkResult{SinkStatus::ok, std::nullopt, QStringLiteral("c-1")}};
    runTask(outbox.enqueue(sampleReport()));
    runTask(outbox.flush());
    // Sinks run in order within one pass, so cloud already sees the remote id nas returned moments
    // earlier.
    EXPECT_EQ(cloud->received[0].remoteId(QStringLiteral("nas")), QStringLiteral("br-9")); // same pass
    clock.advance(30s);
    runTask(outbox.flush());
    EXPECT_EQ(nas->received[1].remoteId(QStringLiteral("cloud")), QStringLiteral("c-1"));
    // The second nas answer carries no remote id, yet the stored one is kept.
    EXPECT_EQ(status(pending(sampleReport().id()))["sinks"]["nas"]["remote_id"], "br-9");
}

TEST_F(OutboxTest, ASinkThatThrowsIsRetryableWithItsTypeName)
{
    nas->script = {retryable("throw")};
    runTask(outbox.enqueue(sampleReport()));
    runTask(outbox.flush());
    // The thrown exception is recorded as retryable, with its type name as the message.
    EXPECT_EQ(status(pending(sampleReport().id()))["sinks"]["nas"]["message"], "runtime_error");
}

TEST_F(OutboxTest, UnreadableReportsAreFinishedAsPermanent)
{
    nas->script = {retryable("nas: 503")};
    runTask(outbox.enqueue(sampleReport()));
    const QString id = sampleReport().id();
    runTask(outbox.flush());
    // Corrupts the stored report between passes, so the next pass cannot load it.
    writeDurableFile(pending(id) + QStringLiteral("/report.json"), "{not json");
    clock.advance(30s);
    runTask(outbox.flush());
    Json finished = status(sent(id));
    // Both sink entries must remain after the report is finished as unreadable.
    ASSERT_TRUE(finished["sinks"].contains("nas") && finished["sinks"].contains("cloud")) << finished.dump();
    // nas becomes permanent with the decode error's name; attempts stays 1 because nothing was
    // sent on that pass.
    EXPECT_EQ(finished["sinks"]["nas"], Json::parse(R"({"status":"permanent","message":"unreadable: JsonDecodeError",)"
                                                    R"("remote_id":null,"attempts":1,"next_at":null})"));
    EXPECT_EQ(finished["sinks"]["cloud"]["status"], "ok");

    Json newer = sampleReport(QStringLiteral("newer")).toStorageJson();
    // A schema version above the supported one makes loading fail with a separate exception, and
    // every sink, cloud included, is finished as unreadable.
    newer["schema_version"] = 2;
    runTask(outbox.enqueue(sampleReport(QStringLiteral("newer"))));
    writeDurableFile(pending(QStringLiteral("newer")) + QStringLiteral("/report.json"),
                     QByteArray::fromStdString(newer.dump()));
    runTask(outbox.flush());
    EXPECT_EQ(status(sent(QStringLiteral("newer")))["sinks"]["cloud"]["message"],
              "unreadable: BugReportSchemaTooNewException");
}

TEST_F(OutboxTest, StagingFoldersAndPlainFilesAreNeverDelivered)
{
    // Folders named with the .tmp- prefix and plain files in pending/ are not listed as reports.
    QDir().mkpath(pending(QStringLiteral(".tmp-half")));
    writeDurableFile(root() + QStringLiteral("/pending/stray"), "x");
    EXPECT_TRUE(outbox.pendingIds().isEmpty());
    runTask(outbox.flush());
    EXPECT_TRUE(nas->received.empty());
}

TEST_F(OutboxTest, WithoutSinksReportsStayPending)
{
    // With no sinks, flush leaves the report pending and its sinks map empty.
    Outbox idle(root(), std::make_shared<MultiSink>(std::vector<std::shared_ptr<ReportSink>>{}), clock);
    runTask(idle.enqueue(sampleReport()));
    runTask(idle.flush());
    EXPECT_EQ(idle.pendingIds().size(), 1);
    EXPECT_EQ(status(pending(sampleReport().id()))["sinks"], Json::object());
}

TEST_F(OutboxTest, AFlushJoinsTheRunningOneAndDeliversWhatArrivesMeanwhile)
{
    runTask(outbox.enqueue(sampleReport()));
    bool enqueued = false;
    // During the first send, a second report is queued; the guard makes sure this happens only
    // once.
    nas->onSend = [&] {
        if (!std::exchange(enqueued, true))
            testing::runTask(outbox.enqueue(sampleReport(QStringLiteral("late"))));
    };
    int finished = 0;
    // Tasks a and b start flushes; the final flush joins the running one, and all three end only
    // after the late report has also been delivered.
    auto first = [&]() -> QCoro::Task<> { co_await outbox.flush(); ++finished; };
    auto a = first();
    auto b = first();
    runTask(outbox.flush());
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(nas->received.size(), 2u);
    EXPECT_EQ(outbox.sentIds(), QStringList({sampleReport().id(), QStringLiteral("late")}));
}

TEST_F(OutboxTest, ACrashBeforeTheRenameLeavesNoHalfReport)
{
    // The hook throws at the point where the report is staged but not yet renamed into pending/.
    outbox.setFaultHook([](std::string_view point) {
        if (point == "staged")
            throw std::runtime_error("killed");
    });
    EXPECT_THROW(runTask(outbox.enqueue(sampleReport())), std::runtime_error);
    outbox.setFaultHook({});
    // A new outbox over the same root must find nothing half-written to deliver.
    Outbox restarted(root(), std::make_shared<MultiSink>(std::vector<std::shared_ptr<ReportSink>>{nas}), clock);
    EXPECT_TRUE(restarted.pendingIds().isEmpty());
    runTask(restarted.flush());
    EXPECT_TRUE(nas->received.empty());

    // Killed between writing a pass's status and renaming it into place: the
    // old status stands whole and the pass is repeated later.
    nas->script = {retryable("nas: 503")};
    runTask(outbox.enqueue(sampleReport(QStringLiteral("r2"))));
    const Json before = status(pending(QStringLiteral("r2")));
    // Throws after the new status is written but before it replaces status.json; the flush itself
    // does not throw.
    outbox.setFaultHook([](std::string_view point) {
        if (point == "status-written")
            throw std::runtime_error("killed");
    });
    runTask(outbox.flush());
    EXPECT_EQ(status(pending(QStringLiteral("r2"))), before);
    outbox.setFaultHook({});
    // The repeated pass sends again, and attempts stays 1 because the lost pass was never
    // recorded.
    runTask(outbox.flush());
    EXPECT_EQ(nas->received.size(), 2u);
    EXPECT_EQ(status(sent(QStringLiteral("r2")))["sinks"]["nas"]["attempts"], 1);
}

TEST_F(OutboxTest, SentKeepsTheNewest50)
{
    // Reports r00 to r52 are each sent one second apart, giving distinct sent times.
    for (int i = 0; i < 53; ++i) {
        runTask(outbox.enqueue(sampleReport(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')))));
        runTask(outbox.flush());
        clock.advance(1s);
    }
    const QStringList kept = outbox.sentIds();
    EXPECT_EQ(kept.size(), 50);
    // The three oldest, r00 to r02, are pruned; sentIds lists the oldest first.
    EXPECT_EQ(kept.front(), QStringLiteral("r03"));
}

} // namespace
} // namespace kestrova
