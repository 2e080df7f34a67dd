/*
 * Checks the ZIP writer, the gzip helper and the file-share sink by handing their output to
 * independent tools: unzip, Python's zipfile module and gzip. runTool starts a tool found on PATH,
 * feeds it optional stdin and returns the exit code with stdout and stderr merged. The share tests
 * use a stub delegate that records each shared path, subject and text and answers with a settable
 * flag. One test can therefore cover acceptance, refusal and a failed write.
 */
#include "core/bugreport/file_share_sink.h"
#include "core/bugreport/gzip.h"
#include "core/bugreport/log_bundle.h"
#include "core/bugreport/zip_writer.h"

#include "bug_report_fixture.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::runTask;
using testing::sampleReport;
using testing::sampleReportFields;

struct ToolRun {
    // Stays -1 when the tool could not be started, because runTool then returns a default ToolRun.
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    // Merging stderr into stdout lets a failing assertion print the tool's complaints.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStandardPaths::findExecutable(program), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // Closing stdin gives end of input to tools that read from it. Tools given a file path get an
    // empty write and carry on.
    process.closeWriteChannel();
    // Waits up to 30 seconds, then reads the exit code and output whatever happened.
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Python's zipfile reads names, times, sizes and CRCs back on its own.
constexpr const char *zipfileCheck = R"(
import sys, zipfile, json
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    print(json.dumps([[i.filename, list(i.date_time), i.file_size, i.CRC, i.flag_bits, i.compress_type,
                       z.read(i.filename).decode("utf-8", "replace")[:20]] for i in z.infolist()]))
)";

class ShareSheetStub final : public ShareSheetDelegate {
public:
    QCoro::Task<bool> shareFile(QString path, QString subject, QString text) override
    {
        // Each call is stored as [path, subject, text], which the tests read as shared[n][0], [1]
        // and [2].
        shared.append({path, subject, text});
        co_return accept;
    }
    bool accept = true;
    QList<QStringList> shared;
};

TEST(ZipWriterTest, DosTimeAndChecksum)
{
    // DOS time packs hours << 11 | minutes << 5 | seconds / 2, which gives 9*2048 + 15*32 + 15 =
    // 18927 = 0x49EF. The odd second is lost.
    EXPECT_EQ(ZipWriter::dosTime(QTime(9, 15, 31)), 0x49EF);
    // DOS date packs (year - 1980) << 9 | month << 5 | day, which gives 45*512 + 3*32 + 1 = 23137
    // = 0x5A61.
    EXPECT_EQ(ZipWriter::dosDate(QDate(2025, 3, 1)), 0x5A61);
    // A year before 1980 leaves the year field at 0, so only the month and day remain.
    EXPECT_EQ(ZipWriter::dosDate(QDate(1975, 3, 1)), 3 * 32 + 1);
    // The standard CRC-32 check value for the ASCII digits 1 to 9.
    EXPECT_EQ(ZipWriter::crc32("123456789"), 0xCBF43926u);
}

TEST(ZipWriterTest, IndependentReadersAcceptTheArchive)
{
    QTemporaryDir dir;
    ZipWriter zip(QDateTime(QDate(2025, 3, 1), QTime(9, 15, 31)));
    // This body is 17 bytes, because é takes two bytes in UTF-8.
    zip.addFile(QStringLiteral("report.json"), QByteArray(R"({"text":"héllo"})"));
    // Covers a non-ASCII entry name and a 100000-byte body; the next line adds a zero-length
    // entry.
    zip.addFile(QStringLiteral("attachments/0_Ünïcode.png"), QByteArray(100000, 'x'));
    zip.addFile(QStringLiteral("empty"), QByteArray());
    const QString path = dir.filePath(QStringLiteral("bundle.zip"));
    writeBytes(path, zip.toBytes());

    const ToolRun unzip = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    EXPECT_TRUE(unzip.output.contains(QStringLiteral("No errors detected"))) << unzip.output.toStdString();

    const ToolRun python = runTool(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(zipfileCheck), path});
    ASSERT_EQ(python.exitCode, 0) << python.output.toStdString();
    const Json listed = Json::parse(python.output.toStdString());
    ASSERT_EQ(listed.size(), 3u);
    // Python reads back 30 seconds because DOS time keeps only even seconds. Flag 2048 is the ZIP
    // UTF-8 name bit, and compression type 8 is deflate.
    EXPECT_EQ(listed[0], Json::parse(R"(["report.json",[2025,3,1,9,15,30],17,)" +
                                     std::to_string(ZipWriter::crc32(R"({"text":"héllo"})")) +
                                     R"(,2048,8,"{\"text\":\"héllo\"}"])"));
    EXPECT_EQ(listed[1][0], "attachments/0_Ünïcode.png");
    EXPECT_EQ(listed[1][2], 100000);
    EXPECT_EQ(listed[2][2], 0);
}

TEST(GzipTest, GzipReadsBackWithTheGzipTool)
{
    // An 11-byte line repeated 1000 times, 11000 bytes in all.
    const QByteArray text = QByteArray("a log line\n").repeated(1000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs.json.gz"));
    writeBytes(path, gzipBytes(text));
    EXPECT_EQ(runTool(QStringLiteral("gzip"), {QStringLiteral("-t"), path}).exitCode, 0);
    const ToolRun unpacked = runTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    EXPECT_EQ(unpacked.output.toUtf8(), text);
}

TEST(GzipTest, LogBundleDropsThePreviousSessionFirstUntilItFits)
{
    BugReportFields fields = sampleReportFields();
    fields.logs.clear();
    for (int i = 0; i < 200; ++i) {
        // A different base-36 string for each i, repeated eight times, so the entries do not
        // compress into one another and the full bundle stays large.
        const QString noise = QString::number((quint64(i) + 1) * 2654435761ull, 36).repeated(8);
        fields.previousSessionLogs.push_back(LogEntry{QStringLiteral("old"), LogLevel::info, noise, fields.createdAt});
        // Current entries get a trailing n so they differ from the previous-session ones.
        fields.logs.push_back(LogEntry{QStringLiteral("new"), LogLevel::info, noise + QLatin1Char('n'), fields.createdAt});
    }
    const BugReport report(fields);
    // A 1 GiB limit cuts nothing; the size of this result sets the two-thirds budget used below.
    const QByteArray whole = gzipLogs(report, 1 << 30);
    const QByteArray cut = gzipLogs(report, whole.size() * 2 / 3);
    ASSERT_LE(cut.size(), whole.size() * 2 / 3);
    QTemporaryDir dir;
    writeBytes(dir.filePath(QStringLiteral("l.gz")), cut);
    const Json document = Json::parse(runTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), dir.filePath(QStringLiteral("l.gz"))})
                                          .output.toStdString());
    // All current entries survive, and only previous-session entries are dropped. The last
    // previous-session entry is among those kept.
    EXPECT_EQ(document["current"].size(), 200u);
    EXPECT_LT(document["previous_session"].size(), 200u);
    EXPECT_EQ(document["previous_session"].back()["message"], json::utf8(fields.previousSessionLogs.back().message));

    // At 10 bytes nothing fits, and both lists come back empty rather than as an error.
    const QByteArray tiny = gzipLogs(report, 10);
    writeBytes(dir.filePath(QStringLiteral("t.gz")), tiny);
    EXPECT_EQ(runTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), dir.filePath(QStringLiteral("t.gz"))}).output,
              QStringLiteral(R"({"current":[],"previous_session":[]})"));
}

TEST(FileShareSinkTest, NamesAndSanitising)
{
    BugReportFields fields = sampleReportFields();
    fields.signalValues = {{QStringLiteral("app.version"), QStringLiteral("1.0.6+b 2")},
                           {QStringLiteral("app.platform"), QStringLiteral("windows")}};
    const BugReport report(fields);
    // The subject joins the app.version and app.platform values and the report's 0f3a9c tag
    // without altering them.
    EXPECT_EQ(FileShareSink::subjectFor(report), QStringLiteral("BugReport_1.0.6+b 2_windows_0f3a9c"));
    // Sanitising turns the + and the space into underscores and keeps the dots.
    EXPECT_EQ(FileShareSink::sanitizeFilenameComponent(FileShareSink::subjectFor(report)),
              QStringLiteral("BugReport_1.0.6_b_2_windows_0f3a9c"));
    fields.signalValues.clear();
    // Missing signals become unknown.
    EXPECT_EQ(FileShareSink::subjectFor(BugReport(fields)), QStringLiteral("BugReport_unknown_unknown_0f3a9c"));
    // Only the last Windows path component is kept, and its spaces and parentheses become
    // underscores. The index is added as a prefix under attachments/.
    EXPECT_EQ(FileShareSink::bundleEntryName(1, QStringLiteral("C:\\Users\\me\\My Photo (1).PNG")),
              QStringLiteral("attachments/1_My_Photo__1_.PNG"));
    // A 150-character name is cut to 100 characters after the prefix.
    EXPECT_EQ(FileShareSink::bundleEntryName(0, QString(150, QLatin1Char('a'))).size(),
              QStringLiteral("attachments/0_").size() + 100);
}

TEST(FileShareSinkTest, WritesAPrivateBundleAndSharesIt)
{
    QTemporaryDir cache;
    auto share = std::make_shared<ShareSheetStub>();
    FileShareSink sink(share, [&] { return cache.path(); });
    BugReportFields fields = sampleReportFields();
    fields.attachments.emplace_back(AttachmentKind::screenshot, QStringLiteral("image/jpeg"), QStringLiteral("screenshot.jpg"),
                                    QByteArray(5000, 's'));
    const BugReport report(fields);

    const SinkResult shared = runTask(sink.send(report));
    EXPECT_EQ(shared.status, SinkStatus::ok);
    ASSERT_EQ(share->shared.size(), 1);
    const QString path = share->shared[0][0];
    // The bundle lands in a bugreports folder under the cache path and is named after the
    // sanitised subject.
    EXPECT_EQ(path, cache.path() + QStringLiteral("/bugreports/BugReport_1.0.6_linux_0f3a9c.zip"));
    EXPECT_EQ(share->shared[0][1], QStringLiteral("BugReport_1.0.6_linux_0f3a9c"));
    EXPECT_EQ(share->shared[0][2], QStringLiteral("Kestrova bug report 0f3a9c\n\nThe upload stalled at 40 %"));
    // 0x0077 covers every Qt group and other permission bit, so only the owner may use the folder.
    EXPECT_EQ(QFileInfo(cache.path() + QStringLiteral("/bugreports")).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    const ToolRun listing = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    EXPECT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    EXPECT_TRUE(listing.output.contains(QStringLiteral("attachments/0_screenshot.jpg")));
    const ToolRun reportJson = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("report.json")});
    // report.json is written indented and starts with schema_version 1.
    EXPECT_TRUE(reportJson.output.startsWith(QStringLiteral("{\n  \"schema_version\": 1,"))) << reportJson.output.toStdString();

    // Declining the share sheet gives a permanent failure with a fixed message.
    share->accept = false;
    const SinkResult declined = runTask(sink.send(report));
    EXPECT_EQ(declined.status, SinkStatus::permanent);
    EXPECT_EQ(declined.message, QStringLiteral("share declined"));

    // The cache path given to this sink is the zip written above, a plain file, so creating the
    // bugreports folder beneath it fails. The failure is reported as system_error.
    FileShareSink broken(share, [&] { return cache.filePath(QStringLiteral("bugreports/BugReport_1.0.6_linux_0f3a9c.zip")); });
    const SinkResult failed = runTask(broken.send(report));
    EXPECT_EQ(failed.status, SinkStatus::permanent);
    EXPECT_EQ(failed.message, QStringLiteral("system_error"));
}

} // namespace
} // namespace kestrova
