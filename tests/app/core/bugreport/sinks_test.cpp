/*
 * Drives the NAS and cloud bug-report sinks against in-process fakes and checks what each one
 * stores, which results it returns and when it defers a report. Each sink is built from lambdas
 * that read the fixture's members at send time, so a test changes the signed-in uid, the active
 * NAS or the id token between sends to steer it. Stored logs are decoded with the external gzip
 * tool, so the checks do not rely on the code that produced them. The NAS tests also read reports
 * back through the admin endpoints.
 */
#include "core/bugreport/cloud_api_sink.h"
#include "core/bugreport/log_bundle.h"
#include "core/bugreport/nas_sink.h"

#include "bug_report_fixture.h"
#include "cloud/fake_cloud.h"
#include "nas/nas_fixture.h"
#include "support/qt_printers.h"

#include <QProcess>
#include <QStandardPaths>

#include <zlib.h>

namespace kestrova {
namespace {

using testing::runTask;
using testing::sampleReportFields;

// Pipes the bytes through the gzip found on PATH with -dc and returns what it wrote to stdout.
// Stdin is closed before waiting so that gzip sees the end of input and can finish.
std::string gunzip(const std::string &bytes)
{
    QProcess gzip;
    gzip.start(QStandardPaths::findExecutable(QStringLiteral("gzip")), {QStringLiteral("-dc")});
    gzip.waitForStarted();
    gzip.write(QByteArray::fromStdString(bytes));
    gzip.closeWriteChannel();
    gzip.waitForFinished();
    return gzip.readAllStandardOutput().toStdString();
}

// Reports from this helper carry the signal nas.deviceId = nas-x, which the NAS tests compare with
// the active NAS. The contact address is read back later by the admin detail call.
BugReport reportBy(const QString &uid, std::vector<Attachment> attachments = {})
{
    BugReportFields fields = sampleReportFields(newReportId());
    fields.reporterUid = uid;
    fields.contact = QStringLiteral("ana@example.org");
    fields.signalValues.emplace_back(QStringLiteral("nas.deviceId"), QStringLiteral("nas-x"));
    fields.attachments = std::move(attachments);
    return BugReport(std::move(fields));
}

Attachment image(const char *name, qsizetype size, AttachmentKind kind = AttachmentKind::image)
{
    // Every attachment is size bytes of 'p' labelled image/png, whatever its file name, so later
    // byte checks compare against QByteArray(size, 'p').
    return Attachment(kind, QStringLiteral("image/png"), QString::fromLatin1(name), QByteArray(size, 'p'));
}

class NasSinkTest : public testing::NasFixture {
protected:
    // Runs before each test body, so every send starts from a signed-in fixture.
    NasSinkTest()
    {
        signIn();
    }

    NasSink sink()
    {
        // The three providers read container, currentUid and activeNas on each call rather than
        // copying them, so changing those members between sends changes what the next send sees.
        return NasSink([this] { return container.read(dioProvider).client(); }, [this] { return currentUid; },
                       [this] { return activeNas; });
    }

    // Matches the uid that most tests pass to reportBy; any other value makes the sink defer.
    std::optional<QString> currentUid = QStringLiteral("uid-a");
    // Must equal the nas.deviceId signal set by reportBy for the report to go through.
    std::optional<QString> activeNas = QStringLiteral("nas-x");
};

TEST_F(NasSinkTest, PostsTheReportWhichAdministratorsReadBack)
{
    const BugReport report = reportBy(QStringLiteral("uid-a"), {image("screenshot.jpg", 3000, AttachmentKind::screenshot),
                                                                 image("diagram \"1\".png", 800000)});
    const SinkResult result = runTask(sink().send(report));
    ASSERT_EQ(result.status, SinkStatus::ok) << result.message.value_or(QString()).toStdString();
    // This remote id comes from the fake NAS, whereas the cloud sink below returns the report's
    // own id.
    EXPECT_EQ(result.remoteId, QStringLiteral("br-1"));

    const auto stored = nas.bugReports().reports();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].envelope, NasSink::nasEnvelope(report));
    EXPECT_EQ(stored[0].envelope["firebase_doc_id"], json::utf8(report.id()));
    // Kinds follow attachment order: the screenshot first, then the image.
    EXPECT_EQ(stored[0].envelope["attachment_kinds"], Json::parse(R"(["screenshot","image"])"));
    ASSERT_EQ(stored[0].attachments.size(), 2u);
    // The double quotes in the name arrive percent-encoded as %22.
    EXPECT_EQ(stored[0].attachments[1].filename, "diagram %221%22.png");
    EXPECT_EQ(stored[0].attachments[1].contentType, "image/png");

    HttpClient &admin = dio();
    const HttpResponse list = runTask(admin.get(QStringLiteral("/api/v1/admin/bugreports")));
    EXPECT_EQ((*list.json())["reports"][0]["description"], "The upload stalled at 40 %");
    const HttpResponse detail = runTask(admin.get(QStringLiteral("/api/v1/admin/bugreports/br-1")));
    EXPECT_EQ((*detail.json())["contact"], "ana@example.org");
    // The NAS keeps all 800000 bytes, while the cloud sink below only announces an attachment of
    // this size and does not upload it.
    EXPECT_EQ((*detail.json())["attachments"][1]["size_bytes"], 800000);
    RequestOptions bytes;
    bytes.responseType = ResponseType::bytes;
    const HttpResponse attachment = runTask(admin.get(QStringLiteral("/api/v1/admin/bugreports/br-1/attachments/0"), bytes));
    EXPECT_EQ(*attachment.bytes(), QByteArray(3000, 'p'));
    RequestOptions frontend;
    frontend.responseType = ResponseType::bytes;
    frontend.query.addQueryItem(QStringLiteral("which"), QStringLiteral("frontend"));
    // Asks for the frontend log bundle, which comes back gzipped and must decode to the same JSON
    // the report produces.
    const HttpResponse logs = runTask(admin.get(QStringLiteral("/api/v1/admin/bugreports/br-1/logs"), frontend));
    EXPECT_EQ(Json::parse(gunzip(logs.bytes()->toStdString())), report.toLogsJson());
}

TEST_F(NasSinkTest, HoldsReportsBackForAnotherReporterOrNas)
{
    // A report from uid-a while uid-b is signed in is held back, not dropped.
    currentUid = QStringLiteral("uid-b");
    EXPECT_EQ(runTask(sink().send(reportBy(QStringLiteral("uid-a")))).message,
              QStringLiteral("nas: deferred, reporter no longer signed in"));
    // With nobody signed in, the result is retryable as well.
    currentUid.reset();
    EXPECT_EQ(runTask(sink().send(reportBy(QStringLiteral("uid-a")))).status, SinkStatus::retryable);
    currentUid = QStringLiteral("uid-a");
    activeNas = QStringLiteral("nas-y");
    const SinkResult otherNas = runTask(sink().send(reportBy(QStringLiteral("uid-a"))));
    EXPECT_EQ(otherNas.status, SinkStatus::retryable);
    EXPECT_EQ(otherNas.message, QStringLiteral("nas: deferred, target NAS not active"));
    // None of the three deferred sends reached the NAS.
    EXPECT_TRUE(nas.bugReports().reports().empty());

    // Built without reportBy, so it lacks the nas.deviceId signal that reportBy adds, and it is
    // accepted even though nas-y is now active.
    BugReportFields anyNas = sampleReportFields();
    EXPECT_EQ(runTask(sink().send(BugReport(anyNas))).status, SinkStatus::ok);
}

TEST_F(NasSinkTest, RefusesOversizedReportsAndSortsFailures)
{
    BugReportFields longText = sampleReportFields();
    // 40000 characters is above the 32 KiB (32768) limit named in the message.
    longText.text = QString(40000, QLatin1Char('w'));
    const SinkResult tooLong = runTask(sink().send(BugReport(longText)));
    EXPECT_EQ(tooLong.status, SinkStatus::permanent);
    EXPECT_EQ(tooLong.message, QStringLiteral("nas: description exceeds 32 KiB"));
    BugReportFields heavy = sampleReportFields();
    // Four images of 3,000,000 bytes make 12,000,000 bytes, which is over the 10 MB limit on the
    // attachments alone.
    for (int i = 0; i < 4; ++i)
        heavy.attachments.push_back(image("big.png", 3'000'000));
    EXPECT_EQ(runTask(sink().send(BugReport(heavy))).message, QStringLiteral("nas: attachments+logs exceed 10 MB"));

    // Scripts the reply to the next report POST. A 4xx validation error is final, while the 503
    // below is left for a later retry.
    nas.answerNext("POST", "/api/v1/bugreports", {422, R"({"error":{"code":"VALIDATION_BODY"}})"});
    const SinkResult invalid = runTask(sink().send(BugReport(sampleReportFields())));
    EXPECT_EQ(invalid.status, SinkStatus::permanent);
    EXPECT_EQ(invalid.message, QStringLiteral("nas: HTTP 422"));
    nas.answerNext("POST", "/api/v1/bugreports", {503, "{}"});
    const SinkResult busy = runTask(sink().send(BugReport(sampleReportFields())));
    EXPECT_EQ(busy.status, SinkStatus::retryable);
    EXPECT_EQ(busy.message, QStringLiteral("nas: 503"));
    // With the route down the error text varies, so only the nas: prefix is checked.
    route->goOffline();
    const SinkResult offline = runTask(sink().send(BugReport(sampleReportFields())));
    EXPECT_EQ(offline.status, SinkStatus::retryable);
    EXPECT_TRUE(offline.message->startsWith(QStringLiteral("nas: "))) << offline.message->toStdString();
}

class CloudSinkTest : public ::testing::Test {
protected:
    CloudApiSink sink()
    {
        // Each call makes a new sink with a fresh HTTP client. The token provider is a coroutine
        // that yields whatever idToken holds at that moment.
        return CloudApiSink(
            HttpClient::create(clock), [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(idToken); },
            cloud.baseUrl(), [this] { return currentUid; });
    }

    // Declared before idToken because idToken's initialiser calls cloud.issueIdToken, and members
    // are initialised in declaration order.
    testing::FakeCloud cloud;
    SystemClock clock;
    std::optional<QString> idToken = cloud.issueIdToken("uid-a");
    std::optional<QString> currentUid = QStringLiteral("uid-a");
};

TEST_F(CloudSinkTest, PutsTheDocumentThenEachPartThenTheLogs)
{
    const BugReport report = reportBy(QStringLiteral("uid-a"), {image("screenshot.jpg", 2000, AttachmentKind::screenshot),
                                                                 image("huge.png", 800000), image("small.png", 10)});
    const SinkResult result = runTask(sink().send(report));
    ASSERT_EQ(result.status, SinkStatus::ok) << result.message.value_or(QString()).toStdString();
    // The cloud keeps the report's own id as the remote id.
    EXPECT_EQ(result.remoteId, report.id());

    const auto stored = cloud.bugReport(report.id().toStdString());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->owner, "uid-a");
    const Json &parts = stored->document["parts"];
    // Three attachments plus the logs part make four entries.
    ASSERT_EQ(parts.size(), 4u);
    // The 800000-byte image is listed with omitted: size, while the 2000-byte screenshot and the
    // 10-byte image are uploaded. The cloud's size cut-off therefore lies between 2000 and 800000
    // bytes.
    EXPECT_EQ(parts[1], Json::parse(R"({"id":"1","kind":"image","mime":"image/png","name":"huge.png","bytes":800000,"omitted":"size"})"));
    EXPECT_EQ(parts[3]["name"], "logs.json.gz");
    EXPECT_EQ(stored->document["app_version"], "1.0.6");
    EXPECT_EQ(stored->parts.size(), 3u); // the huge one is announced, not sent
    EXPECT_FALSE(stored->parts.contains("1"));
    // Uploaded parts are keyed by the attachment's index as a string, and the logs are stored
    // under the key logs.
    EXPECT_EQ(stored->parts.at("0").kind, "screenshot");
    EXPECT_EQ(stored->parts.at("2").bytes, std::string(10, 'p'));
    EXPECT_EQ(stored->parts.at("logs").kind, "logs");
    EXPECT_EQ(stored->parts.at("logs").contentType, "application/gzip");
    // The size announced in the document must match the gzip bytes that were actually uploaded.
    EXPECT_EQ(parts[3]["bytes"], stored->parts.at("logs").bytes.size());
    EXPECT_EQ(Json::parse(gunzip(stored->parts.at("logs").bytes)), report.toLogsJson());
}

TEST_F(CloudSinkTest, SortsTheCloudsAnswers)
{
    const BugReport report = reportBy(QStringLiteral("uid-a"), {image("a.png", 10)});
    // Every request path is built from the report id, and all the sends here reuse the same
    // report.
    const std::string base = "/v1/bug-reports/" + report.id().toStdString();
    const QString path = QString::fromStdString(base);

    // A 413 on the first part, answered after the document itself was accepted.
    cloud.answerNext("PUT", base + "/parts/0", 413, Json::object());
    SinkResult result = runTask(sink().send(report));
    EXPECT_EQ(result.status, SinkStatus::permanent);
    EXPECT_EQ(result.message, QStringLiteral("attachment too large: ") + path + QStringLiteral("/parts/0"));
    EXPECT_EQ(result.remoteId, report.id()); // the report exists in the cloud now

    // A 413 on the document itself means nothing was created, so no remote id is returned.
    cloud.answerNext("PUT", base, 413, Json::object());
    result = runTask(sink().send(report));
    EXPECT_EQ(result.message, QStringLiteral("report too large: ") + path);
    EXPECT_EQ(result.remoteId, std::nullopt);

    // A 429 is treated as retryable, while the 404 below is permanent and its message carries the
    // path and the code.
    cloud.answerNext("PUT", base, 429, Json::object());
    EXPECT_EQ(runTask(sink().send(report)).status, SinkStatus::retryable);
    cloud.answerNext("PUT", base, 404, Json::object());
    result = runTask(sink().send(report));
    EXPECT_EQ(result.status, SinkStatus::permanent);
    EXPECT_EQ(result.message, path + QStringLiteral(": 404"));

    // Once created, failures before the first step keep the cloud's id.
    cloud.answerNext("PUT", base, 503, Json::object());
    // The copy carries the report id under cloud, so although the document PUT fails with 503, the
    // result still returns that id.
    result = runTask(sink().send(report.copyWith({{QStringLiteral("cloud"), report.id()}})));
    EXPECT_EQ(result.message, path + QStringLiteral(": 503"));
    EXPECT_EQ(result.remoteId, report.id());
}

TEST_F(CloudSinkTest, NeedsSignalsATokenAndTheSameReporter)
{
    // Counts the requests seen so far, to show that none of the checks below send anything.
    const auto before = cloud.seen().size();
    BugReportFields unversioned = sampleReportFields();
    // Clearing the signals removes app.version and app.platform, which the cloud sink requires
    // before it sends.
    unversioned.signalValues.clear();
    const SinkResult noSignals = runTask(sink().send(BugReport(unversioned)));
    EXPECT_EQ(noSignals.status, SinkStatus::permanent);
    EXPECT_EQ(noSignals.message, QStringLiteral("signals app.version and app.platform are required"));

    currentUid = QStringLiteral("uid-b");
    EXPECT_EQ(runTask(sink().send(reportBy(QStringLiteral("uid-a")))).message,
              QStringLiteral("cloud: deferred, reporter no longer signed in"));
    currentUid = QStringLiteral("uid-a");
    // With the right reporter but no token, the send is retryable.
    idToken.reset();
    const SinkResult noToken = runTask(sink().send(reportBy(QStringLiteral("uid-a"))));
    EXPECT_EQ(noToken.status, SinkStatus::retryable);
    EXPECT_EQ(noToken.message, QStringLiteral("no id token"));
    EXPECT_EQ(cloud.seen().size(), before);

    // This token provider throws. The message carries the exception's type name, runtime_error,
    // not its text.
    auto failingToken = CloudApiSink(
        HttpClient::create(clock), []() -> QCoro::Task<std::optional<QString>> { throw std::runtime_error("expired"); },
        cloud.baseUrl(), [] { return std::optional<QString>(); });
    EXPECT_EQ(runTask(failingToken.send(BugReport(sampleReportFields()))).message, QStringLiteral("id token: runtime_error"));
}

} // namespace
} // namespace kestrova
