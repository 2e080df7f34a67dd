/*
 * Checks the bug-report logging path. bugReportLog hands every line to the capturing sink. It also
 * forwards the line to a Qt category named after the component under the kestrova prefix, where by
 * default only warnings and errors show and a filter rule turns on debug and info. logCategory
 * must return the same category object for a name on every call. ignoreFailure logs the exception
 * being handled at a level chosen by its kind.
 */
#include "platform/json/json.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/ignore_failure.h"
#include "platform/logging/log_category.h"
#include "support/log_capture.h"
#include "support/qt_message_capture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace kestrova {
namespace {

using testing::LogCapture;
using testing::QtMessageCapture;

// Qt's logging rules for one test; the defaults come back after it.
class LoggingRules {
public:
    explicit LoggingRules(const QString &rules) { QLoggingCategory::setFilterRules(rules); }
    // Filter rules are process-wide. Without this reset, later tests would still see debug and
    // info lines.
    ~LoggingRules() { QLoggingCategory::setFilterRules(QString()); }
};

void logOneLineAtEachLevel(const QString &component)
{
    bugReportLog(component, LogLevel::debug, QStringLiteral("looking"));
    bugReportLog(component, LogLevel::info, QStringLiteral("found it"));
    bugReportLog(component, LogLevel::warn, QStringLiteral("running low"));
    bugReportLog(component, LogLevel::error, QStringLiteral("gave up"));
}

TEST(BugReportLogTest, ByDefaultOnlyWarningsAndErrorsReachTheCategoryWhileTheSinkGetsEveryLine)
{
    LogCapture sink;
    QtMessageCapture qt;

    logOneLineAtEachLevel(QStringLiteral("storage"));

    // warn arrives as a Qt warning and error as critical. The category's default filtering drops
    // debug and info.
    EXPECT_EQ(qt.lines(QStringLiteral("kestrova.")),
              (QStringList{QStringLiteral("warning kestrova.storage: running low"),
                           QStringLiteral("critical kestrova.storage: gave up")}));
    // The sink receives all four lines, whatever the category filter lets through.
    EXPECT_EQ(sink.messages(QStringLiteral("storage")),
              (QStringList{QStringLiteral("looking"), QStringLiteral("found it"), QStringLiteral("running low"),
                           QStringLiteral("gave up")}));
    ASSERT_EQ(sink.entries().size(), 4u);
    EXPECT_EQ(sink.entries()[0].level, LogLevel::debug);
    EXPECT_EQ(sink.entries()[3].level, LogLevel::error);
}

TEST(BugReportLogTest, TheKestrovaRuleTurnsOnDebugAndInfoLines)
{
    LoggingRules rules(QStringLiteral("kestrova.*=true"));
    QtMessageCapture qt;

    logOneLineAtEachLevel(QStringLiteral("discovery"));

    EXPECT_EQ(qt.lines(QStringLiteral("kestrova.")),
              (QStringList{QStringLiteral("debug kestrova.discovery: looking"),
                           QStringLiteral("info kestrova.discovery: found it"),
                           QStringLiteral("warning kestrova.discovery: running low"),
                           QStringLiteral("critical kestrova.discovery: gave up")}));
}

TEST(LogCategoryTest, EachComponentHasOneCategoryForGood)
{
    const QLoggingCategory &events = logCategory(QStringLiteral("events"));
    EXPECT_STREQ(events.categoryName(), "kestrova.events");
    // A repeated lookup gives the same object. A name that merely starts with the same text gets
    // its own category.
    EXPECT_EQ(&events, &logCategory(QStringLiteral("events")));
    EXPECT_NE(&events, &logCategory(QStringLiteral("eventsx")));
}

struct IgnoredFailureCase {
    std::function<void()> fail;
    LogLevel level;
    QString line;
};

TEST(IgnoreFailureTest, LogsTheFailureBeingHandledAtALevelThatFitsIt)
{
    const QString headline = QStringLiteral("reading the cache failed (ignored): ");
    const std::vector<IgnoredFailureCase> cases{
        // An expected failure of the world is normal control flow.
        {[] { throw JsonDecodeError("\"port\" is not a number"); }, LogLevel::debug,
         headline + QStringLiteral("JsonDecodeError: \"port\" is not a number")},
        // A logic error is a bug, and so is anything of no standard type.
        {[] { throw std::out_of_range("index 3"); }, LogLevel::warn,
         headline + QStringLiteral("out_of_range: index 3")},
        {[] { throw 42; }, LogLevel::warn, headline + QStringLiteral("unknown failure")},
    };
    // A fresh capture for each case, so each case must produce exactly one entry.
    for (const IgnoredFailureCase &failure : cases) {
        LogCapture log;
        try {
            failure.fail();
        } catch (...) {
            // Called inside the catch block so ignoreFailure can inspect the exception in flight.
            // The message reads "<action> failed (ignored): <type>: <what()>", or "unknown
            // failure" when the thrown value is of no standard exception type.
            ignoreFailure(QStringLiteral("storage"), QStringLiteral("reading the cache"));
        }
        ASSERT_EQ(log.entries().size(), 1u) << failure.line.toStdString();
        EXPECT_EQ(log.entries()[0].component, QStringLiteral("storage"));
        EXPECT_EQ(log.entries()[0].level, failure.level) << failure.line.toStdString();
        EXPECT_EQ(log.entries()[0].message, failure.line);
    }
}

} // namespace
} // namespace kestrova
