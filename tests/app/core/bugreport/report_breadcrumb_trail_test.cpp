/*
 * Tests how bug reports collect context: the bounded breadcrumb trail and its message cut, the
 * JSON form of a breadcrumb, the recorders that feed the trail (navigation observer, app lifecycle
 * listener, HTTP interceptor), and the registry of named signals. Each recorder writes into a
 * ReportBreadcrumbTrail, and the messages helper reads back only the message texts for comparison.
 */
#include "core/bugreport/report_breadcrumb_trail.h"
#include "core/bugreport/bug_report_http_interceptor.h"
#include "core/bugreport/bug_report_navigator_observer.h"
#include "core/bugreport/lifecycle_breadcrumbs.h"
#include "core/bugreport/signal_registry.h"
#include "core/http/http_client.h"

#include "nas/fake_nas.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::runTask;

// Flattens a snapshot to message texts, oldest first.
QStringList messages(const ReportBreadcrumbTrail &trail)
{
    QStringList lines;
    for (const Breadcrumb &crumb : trail.snapshot())
        lines.append(crumb.message());
    return lines;
}

TEST(BreadcrumbTrailTest, KeepsTheLast100)
{
    ReportBreadcrumbTrail trail;
    // 101 additions into a trail of 100 push out the first one, leaving "2" to "101".
    for (int i = 1; i <= 101; ++i)
        trail.add(Breadcrumb(QStringLiteral("nav"), BreadcrumbKind::navigation, QString::number(i)));
    const auto crumbs = trail.snapshot();
    ASSERT_EQ(crumbs.size(), 100u);
    EXPECT_EQ(crumbs.front().message(), QStringLiteral("2"));
    EXPECT_EQ(crumbs.back().message(), QStringLiteral("101"));
}

TEST(BreadcrumbTrailTest, CutsLongMessagesWithoutSplittingASurrogatePair)
{
    ReportBreadcrumbTrail trail;
    // A 600-character message is cut to 500 characters.
    trail.add(Breadcrumb(QStringLiteral("net"), BreadcrumbKind::network, QString(600, QLatin1Char('x'))));
    // The four-byte UTF-8 sequence becomes two UTF-16 units right after 499 y's; a cut at 500
    // would split the pair, so the whole pair and everything after it is dropped.
    const QString pairAt500 = QString(499, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("z");
    trail.add(Breadcrumb(QStringLiteral("net"), BreadcrumbKind::network, pairAt500));
    const auto crumbs = trail.snapshot();
    EXPECT_EQ(crumbs[0].message().size(), 500);
    EXPECT_EQ(crumbs[1].message(), QString(499, QLatin1Char('y')));
}

TEST(BreadcrumbTest, JsonFormRedactsAndRefusesUnknownKinds)
{
    const Breadcrumb crumb(QStringLiteral("net"), BreadcrumbKind::network,
                           QStringLiteral("GET /api/v1/shares/abc123 -> 200"),
                           Timestamp::fromMicrosSinceEpoch(1'740'820'502'125'000));
    // The JSON form replaces the share id in the path with a redaction marker.
    EXPECT_EQ(json::compact(crumb.toJson()),
              QStringLiteral(R"({"ts":"2025-03-01T09:15:02.125Z","kind":"network","area":"net",)"
                             R"("message":"GET /api/v1/shares/<redacted> -> 200"})"));
    const Breadcrumb back = Breadcrumb::fromJson(crumb.toJson());
    EXPECT_EQ(back.message(), crumb.message());
    EXPECT_EQ(back.kind(), BreadcrumbKind::network);
    Json odd = crumb.toJson();
    odd["kind"] = "other";
    // An unknown kind name fails to decode, while "explicit" maps to explicitCrumb.
    EXPECT_THROW(Breadcrumb::fromJson(odd), JsonDecodeError);
    odd["kind"] = "explicit";
    EXPECT_EQ(Breadcrumb::fromJson(odd).kind(), BreadcrumbKind::explicitCrumb);
}

TEST(BreadcrumbRecordersTest, NavigationAndLifecycle)
{
    ReportBreadcrumbTrail trail;
    BugReportNavigatorObserver observer(trail);
    observer.didPush(QStringLiteral("FilesScreen"));
    // A route with no name is recorded as "<unnamed>".
    observer.didPush(std::nullopt);
    observer.didPop(QStringLiteral("FilesScreen"));
    observer.didReplace(QStringLiteral("SettingsScreen"));
    LifecycleBreadcrumbs lifecycle(trail);
    lifecycle.attach();
    // Attaching twice must not record each change twice.
    lifecycle.attach();
    // The four state changes yield just one "paused" and one "resumed".
    for (auto state : {Qt::ApplicationInactive, Qt::ApplicationSuspended, Qt::ApplicationHidden, Qt::ApplicationActive})
        lifecycle.onStateChanged(state);
    EXPECT_EQ(messages(trail), QStringList({QStringLiteral("push FilesScreen"), QStringLiteral("push <unnamed>"),
                                            QStringLiteral("pop FilesScreen"), QStringLiteral("replace SettingsScreen"),
                                            QStringLiteral("paused"), QStringLiteral("resumed")}));
    lifecycle.detach();
    EXPECT_FALSE(lifecycle.isAttached());
}

TEST(BreadcrumbRecordersTest, InterceptorRecordsOutcomeAndTimeOfNasRequests)
{
    testing::FakeNas nas;
    // Queues a 404 for the share request, so the first call throws HttpError but still leaves a
    // breadcrumb.
    nas.answerNext("GET", "/api/v1/shares/sh_secret", {404, R"({"error":{"code":"NOT_FOUND"}})"});
    ReportBreadcrumbTrail trail;
    SystemClock clock;
    auto client = HttpClient::create(clock, {nas.baseUrl()});
    client->interceptors().push_back(std::make_shared<BugReportHttpInterceptor>(trail));
    EXPECT_THROW(runTask(client->get(QStringLiteral("/api/v1/shares/sh_secret"))), HttpError);
    // The query string is dropped from the recorded path.
    runTask(client->get(QStringLiteral("/api/v1/health?x=1")));
    // Nothing answers at this address, so the request fails as connectionError.
    auto closed = HttpClient::create(clock, {QStringLiteral("http://127.0.0.1:9")});
    closed->interceptors().push_back(std::make_shared<BugReportHttpInterceptor>(trail));
    EXPECT_THROW(runTask(closed->get(QStringLiteral("/api/v1/files"))), HttpError);

    const QStringList lines = messages(trail);
    ASSERT_EQ(lines.size(), 3);
    // Each line holds method, redacted path, outcome and elapsed milliseconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^GET /api/v1/shares/<redacted> -> 404, \\d+ms$")).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^GET /api/v1/health -> 200, \\d+ms$")).match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("GET /api/v1/files -> connectionError, "))) << lines[2].toStdString();
}

TEST(SignalRegistryTest, SnapshotInOrderLeavingOutAbsentAndNamingFailures)
{
    SignalRegistry registry;
    // A new registry lacks every required signal.
    EXPECT_EQ(registry.missingRequired(), SignalRegistry::requiredNames());
    for (const QString &name : SignalRegistry::requiredNames())
        if (name != QStringLiteral("route.current"))
            registry.registerSignal(name, [] { return std::nullopt; });
    EXPECT_EQ(registry.missingRequired(), QStringList{QStringLiteral("route.current")});

    SignalRegistry values;
    values.registerSignal(QStringLiteral("a"), [] { return QStringLiteral("first"); });
    values.registerSignal(QStringLiteral("gone"), [] { return std::nullopt; });
    values.registerSignal(QStringLiteral("broken"), []() -> std::optional<QString> { throw std::logic_error("x"); });
    values.registerSignal(QStringLiteral("long"), [] { return QString(700, QLatin1Char('l')); });
    // Registering "a" again replaces its function but keeps its first position.
    values.registerSignal(QStringLiteral("a"), [] { return QStringLiteral("replaced"); });
    // "gone" returns nothing and is left out; "broken" throws and is named by its exception type;
    // "long" is cut to 500 characters.
    const SignalMap snapshot = values.snapshot();
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(snapshot[0], std::make_pair(QStringLiteral("a"), QStringLiteral("replaced")));
    EXPECT_EQ(snapshot[1], std::make_pair(QStringLiteral("broken"), QStringLiteral("<error: logic_error>")));
    EXPECT_EQ(snapshot[2].second.size(), 500);
}

} // namespace
} // namespace kestrova
