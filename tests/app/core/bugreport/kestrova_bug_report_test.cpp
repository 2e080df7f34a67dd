/*
 * Tests the bug report module as installed through KestrovaBugReport. install() validates the
 * configuration, creates the on-disk layout under the application support directory, hooks
 * logging, publishes its HTTP interceptor and refuses a second run. A failed install must undo
 * every step, so logging stays silent and a retry can succeed. The controller tests then use an
 * installed instance to build reports within size limits, submit them to disk and persist a
 * clamped tab position. A virtual clock and a temporary directory keep each test isolated.
 */
#include "core/bugreport/bug_report_controller.h"
#include "core/bugreport/bug_report_http_interceptor.h"
#include "core/bugreport/bug_report_interceptor.h"
#include "core/bugreport/kestrova_bug_report.h"
#include "core/bugreport/outbox.h"
#include "core/bugreport/signal_registry.h"

#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/virtual_clock.h"

#include "platform/logging/bug_report_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::runTask;

// Two of these in one config share the id "nas", which install() must reject.
class DuplicateIdSink final : public ReportSink {
public:
    QString id() const override { return QStringLiteral("nas"); }
    QCoro::Task<SinkResult> send(BugReport) override { co_return SinkResult{SinkStatus::ok, {}, {}}; }
};

class KestrovaBugReportTest : public ::testing::Test {
protected:
    // Registers every required signal except those named in skipped, each answering with its own
    // name plus "-value". Both directories point at the temporary directory, so all files land
    // under dir.
    BugReportConfig config(const QStringList &skipped = {})
    {
        BugReportConfig made;
        made.registerSignals = [skipped](SignalRegistry &registry) {
            for (const QString &name : SignalRegistry::requiredNames())
                if (!skipped.contains(name))
                    registry.registerSignal(name, [name] { return std::optional(name + QStringLiteral("-value")); });
        };
        made.applicationSupportDirectory = [this] { return dir.path(); };
        made.bundleBaseDirectory = [this] { return dir.path(); };
        made.reporterUid = [] { return std::optional(QStringLiteral("uid-a")); };
        made.clock = &clock;
        return made;
    }
    // The file where the installed log buffer writes the current session.
    QString logFile() const { return dir.path() + QStringLiteral("/bugreports/logs/current.jsonl"); }

    QTemporaryDir dir;
    testing::VirtualClock clock;
};

TEST_F(KestrovaBugReportTest, InstallsOnceAndThenLogsToDisk)
{
    KestrovaBugReport bugReport;
    // The controller only exists after install(), and a line logged before install is not
    // captured.
    EXPECT_THROW(bugReport.controller(), std::logic_error);
    bugReportLog(QStringLiteral("auth"), LogLevel::warn, QStringLiteral("before"));
    runTask(bugReport.install(config()));
    ASSERT_TRUE(bugReport.isInstalled());
    EXPECT_EQ(installedBugReportInterceptor(), bugReport.httpInterceptor());
    try {
        runTask(bugReport.install(config()));
        FAIL();
    } catch (const std::logic_error &error) {
        EXPECT_STREQ(error.what(), "KestrovaBugReport.install() already ran");
    }
    bugReportLog(QStringLiteral("auth"), LogLevel::warn, QStringLiteral("refresh failed for Bearer abc.def"));
    // Flushing and processing events lets the logged line reach the controller's draft.
    runTask(bugReport.outbox().flush());
    QCoreApplication::processEvents();
    const ReportDraft draft = bugReport.controller().openDraft(std::nullopt);
    ASSERT_FALSE(draft.logs.empty());
    EXPECT_EQ(draft.logs.back().message, QStringLiteral("refresh failed for Bearer [REDACTED]"));
    for (const LogEntry &entry : draft.logs)
        EXPECT_NE(entry.message, QStringLiteral("before"));
    // Every required signal registered by config() shows up in the draft.
    EXPECT_EQ(draft.signalValues.size(), 22u);
    QFile file(logFile());
    // The file is written asynchronously, so this polls up to fifty times at 20 ms intervals
    // before reading it.
    for (int i = 0; i < 50 && file.size() == 0; ++i)
        QThread::msleep(20);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Bearer [REDACTED]"));
}

TEST_F(KestrovaBugReportTest, MissingSignalsFailBeforeAnythingIsCreated)
{
    KestrovaBugReport bugReport;
    try {
        runTask(bugReport.install(config({QStringLiteral("route.current")})));
        FAIL();
    } catch (const std::logic_error &error) {
        EXPECT_STREQ(error.what(), "KestrovaBugReport.install(): BugReportConfig.registerSignals left 1 required "
                                   "signal(s) unregistered: route.current");
    }
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/bugreports")).exists());
    EXPECT_FALSE(bugReport.isInstalled());
}

TEST_F(KestrovaBugReportTest, AFailedInstallationUndoesItselfAndStaysSilent)
{
    // Installing nullptr and reinstalling the result captures the current handler without changing
    // it. After the failed install, installing it again must return itself, which proves the hook
    // was removed.
    const QtMessageHandler before = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(before);
    {
        KestrovaBugReport bugReport;
        BugReportConfig duplicate = config();
        duplicate.sinks = {std::make_shared<DuplicateIdSink>(), std::make_shared<DuplicateIdSink>()};
        try {
            runTask(bugReport.install(duplicate));
            FAIL();
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), "Duplicate ReportSink id: \"nas\"");
        }
        EXPECT_EQ(qInstallMessageHandler(before), before); // the hook was taken out again
        EXPECT_FALSE(bugReport.isInstalled());
        EXPECT_EQ(installedBugReportInterceptor(), nullptr);
        QFile::remove(logFile());
        // With the hook removed, logging must not recreate the log file.
        bugReportLog(QStringLiteral("auth"), LogLevel::warn, QStringLiteral("nobody hears this"));
        EXPECT_FALSE(QFile::exists(logFile()));

        // A later attempt may succeed.
        runTask(bugReport.install(config()));
        EXPECT_TRUE(bugReport.isInstalled());
    }

    // The first instance's scope has ended here. A file placed where the logs folder belongs makes
    // the directory unusable, so install fails with runtime_error.
    KestrovaBugReport blocked;
    QFile blocker(dir.path() + QStringLiteral("/bugreports/logs"));
    QDir(dir.path() + QStringLiteral("/bugreports/logs")).removeRecursively();
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(runTask(blocked.install(config())), std::runtime_error);
    EXPECT_FALSE(blocked.isInstalled());
}

class BugReportControllerTest : public KestrovaBugReportTest {
protected:
    // Every controller test starts from a successful install.
    BugReportControllerTest() { runTask(bugReport.install(config())); }
    Attachment image(const char *name) const
    {
        return Attachment(AttachmentKind::image, QStringLiteral("image/png"), QString::fromLatin1(name), "png");
    }
    KestrovaBugReport bugReport;
};

TEST_F(BugReportControllerTest, BuildsReportsWithinTheirLimits)
{
    BugReportController &controller = bugReport.controller();
    const ReportDraft draft = controller.openDraft(
        Attachment(AttachmentKind::screenshot, QStringLiteral("image/jpeg"), QStringLiteral("screenshot.jpg"), "jpg"));
    // The screenshot moves to the front while the images keep their order, giving screenshot,
    // a.png, b.png; the contact is trimmed.
    const BugReport report = controller.build(draft, {image("a.png"), *draft.capturedScreenshot, image("b.png")},
                                              QStringLiteral("  ana@example.org  "), QStringLiteral("It broke"));
    EXPECT_EQ(report.attachments()[0].kind(), AttachmentKind::screenshot);
    EXPECT_EQ(report.attachments()[2].name(), QStringLiteral("b.png"));
    EXPECT_EQ(report.contact(), QStringLiteral("ana@example.org"));
    EXPECT_EQ(report.reporterUid(), QStringLiteral("uid-a"));
    EXPECT_EQ(report.id(), draft.id);
    // A contact made only of whitespace becomes no contact.
    EXPECT_EQ(controller.build(draft, {}, QStringLiteral("   "), QStringLiteral("x")).contact(), std::nullopt);

    try {
        controller.build(draft, {image("1"), image("2"), image("3"), image("4"), image("5")}, {}, QStringLiteral("x"));
        FAIL();
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "at most 4 images");
    }
    // 32769 characters is one past the text limit.
    EXPECT_THROW(controller.build(draft, {}, {}, QString(32769, QLatin1Char('a'))), std::invalid_argument);
    // Longer before redaction, within the limit after it.
    const QString masked = QStringLiteral("token=") + QString(40000, QLatin1Char('t'));
    // The limit applies to the redacted text: forty thousand characters after token= shrink to the
    // mask.
    EXPECT_EQ(controller.build(draft, {}, {}, masked).text(), QStringLiteral("token=[REDACTED]"));
}

TEST_F(BugReportControllerTest, SubmitStoresTheReportAndRequestsOpenOnce)
{
    BugReportController &controller = bugReport.controller();
    int opened = 0;
    QObject::connect(&controller, &BugReportController::openRequested, [&] { ++opened; });
    controller.requestOpen();
    EXPECT_EQ(controller.openRequests(), 1);
    EXPECT_EQ(opened, 1);
    const BugReport report = controller.build(controller.openDraft(std::nullopt), {}, {}, QStringLiteral("x"));
    runTask(controller.submit(report));
    // Either folder is accepted because sending may already have moved the report out of pending.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/bugreports/pending/") + report.id() + QStringLiteral("/report.json")) ||
                QFile::exists(dir.path() + QStringLiteral("/bugreports/sent/") + report.id() + QStringLiteral("/report.json")));
}

TEST_F(BugReportControllerTest, TabFractionIsClampedAndSurvivesARestart)
{
    BugReportController &controller = bugReport.controller();
    EXPECT_EQ(controller.loadTabFraction(), std::nullopt);
    const QString file = dir.path() + QStringLiteral("/bugreports/tab_position");
    // Stored values are clamped into 0..1, while unparsable, NaN or empty files give no fraction.
    for (const auto &[stored, expected] : std::vector<std::pair<QByteArray, std::optional<double>>>{
             {"1.7", 1.0}, {"-2", 0.0}, {"0.25", 0.25}, {"abc", std::nullopt}, {"NaN", std::nullopt}, {"", std::nullopt}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(stored);
        out.close();
        EXPECT_EQ(controller.loadTabFraction(), expected) << stored.toStdString();
    }
    controller.saveTabFraction(0.75);
    EXPECT_EQ(controller.loadTabFraction(), 0.75);
    // An infinite value is not saved, so the earlier 0.75 remains.
    controller.saveTabFraction(std::numeric_limits<double>::infinity());
    EXPECT_EQ(controller.loadTabFraction(), 0.75);
}

} // namespace
} // namespace kestrova
