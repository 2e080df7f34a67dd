/*
 * Tests the log capture behind bug reports. A LogBuffer keeps an in-memory ring of the latest 500
 * entries and writes each entry as a JSON line through a FileLogStore into current.jsonl. open()
 * must run first: it moves the last session's file to previous.jsonl and loads its readable tail,
 * while flush() waits for pending writes. The store rotates current into previous before a line
 * would pass its size limit, and disk failures drop lines but never the ring. The Qt message hooks
 * copy messages into the ring while passing them on unchanged.
 */
#include "core/bugreport/file_log_store.h"
#include "core/bugreport/log_buffer.h"
#include "core/bugreport/log_entry_json.h"

#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::runTask;

// Every line shares one timestamp and component, so the written JSON is predictable; an empty
// message becomes "line N".
LogEntry line(int number, QString message = {})
{
    if (message.isEmpty())
        message = QStringLiteral("line %1").arg(number);
    return LogEntry{QStringLiteral("test"), LogLevel::info, message, Timestamp::fromSecondsSinceEpoch(1'700'000'000)};
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class LogBufferTest : public ::testing::Test {
protected:
    QString logs() const { return dir.path() + QStringLiteral("/bugreports/logs"); }
    QString current() const { return logs() + QStringLiteral("/current.jsonl"); }
    QString previous() const { return logs() + QStringLiteral("/previous.jsonl"); }

    QTemporaryDir dir;
};

TEST(LogEntryJsonTest, WritesFourKeysInUtcAndReadsBackRedacted)
{
    const LogEntry entry{QStringLiteral("auth"), LogLevel::warn, QStringLiteral("plain"),
                         Timestamp::fromMicrosSinceEpoch(1'740'820'502'125'000, false)};
    // Milliseconds are written with three digits when the sub-millisecond part is zero and six
    // otherwise, always in UTC with a trailing Z.
    EXPECT_EQ(json::compact(logEntryToJson(entry)),
              QStringLiteral(R"({"ts":"2025-03-01T09:15:02.125Z","level":"warn","component":"auth","message":"plain"})"));
    const LogEntry micro{QStringLiteral("p2p"), LogLevel::info, {}, Timestamp::fromMicrosSinceEpoch(1'740'820'502'125'250)};
    EXPECT_EQ(logEntryToJson(micro)["ts"], "2025-03-01T09:15:02.125250Z");

    const auto stored = json::parseObject(std::string_view(
        R"({"ts":"2025-03-01T09:15:02","level":"error","component":"zone","message":"Authorization: Bearer abc"})"));
    const LogEntry read = logEntryFromJson(*stored);
    EXPECT_EQ(read.message, QStringLiteral("Authorization: Bearer [REDACTED]"));
    EXPECT_EQ(read.level, LogLevel::error);
    for (const char *broken : {R"({"ts":"x","level":"info","component":"a","message":"m"})",
                               R"({"level":"info","component":"a","message":"m"})",
                               R"({"ts":"2025-03-01T09:15:02Z","level":"info","component":1,"message":"m"})"})
        EXPECT_THROW(logEntryFromJson(*json::parseObject(std::string_view(broken))), JsonDecodeError) << broken;
}

TEST_F(LogBufferTest, StartWithoutDirectoryCreatesItAndAnEmptyFile)
{
    FileLogStore store(logs());
    LogBuffer buffer(store);
    runTask(buffer.open());
    EXPECT_TRUE(buffer.previousSession().empty());
    EXPECT_TRUE(QFile::exists(current()));
    EXPECT_EQ(QFileInfo(current()).size(), 0);
}

TEST_F(LogBufferTest, RingKeepsTheLast500AndTheFileKeepsEveryLineInOrder)
{
    FileLogStore store(logs());
    LogBuffer buffer(store);
    runTask(buffer.open());
    for (int i = 1; i <= 501; ++i)
        buffer.record(line(i));
    const auto snapshot = buffer.snapshot();
    ASSERT_EQ(snapshot.size(), 500u);
    EXPECT_EQ(snapshot.front().message, QStringLiteral("line 2"));
    EXPECT_EQ(snapshot.back().message, QStringLiteral("line 501"));
    buffer.record(line(502));
    // snapshot() returned a copy, so later records do not change it.
    EXPECT_EQ(snapshot.back().message, QStringLiteral("line 501")); // a copy

    runTask(buffer.flush());
    const QList<QByteArray> lines = readFile(current()).split('\n');
    ASSERT_EQ(lines.size(), 503); // 502 lines and the empty rest after the last feed
    EXPECT_EQ(lines[0], R"({"ts":"2023-11-14T22:13:20.000Z","level":"info","component":"test","message":"line 1"})");
    EXPECT_TRUE(lines[501].endsWith(R"("line 502"})"));
}

TEST_F(LogBufferTest, PreviousSessionIsTheLast500ReadableLinesOfTheLastFile)
{
    QDir().mkpath(logs());
    QByteArray text;
    for (int i = 1; i <= 800; ++i)
        text += QByteArray::fromStdString(json::compactUtf8(logEntryToJson(line(i)))) + '\n';
    text += R"({"ts":"2023-11-14T22:13:20.000Z","level":"in)"; // torn by a crash
    writeFile(current(), text);

    FileLogStore store(logs());
    LogBuffer buffer(store);
    runTask(buffer.open());
    ASSERT_EQ(buffer.previousSession().size(), 500u);
    EXPECT_EQ(buffer.previousSession().front().message, QStringLiteral("line 301"));
    EXPECT_EQ(buffer.previousSession().back().message, QStringLiteral("line 800"));
    // The old file is moved whole, torn line included, and current starts empty.
    EXPECT_EQ(readFile(previous()), text);
    EXPECT_EQ(QFileInfo(current()).size(), 0);
}

TEST_F(LogBufferTest, RotatesBeforeALineThatWouldPassTheLimit)
{
    QDir().mkpath(logs());
    // Rotation replaces any earlier previous.jsonl.
    writeFile(previous(), "old\n");
    FileLogStore store(logs(), 1000);
    LogBuffer buffer(store);
    runTask(buffer.open());
    // About 810 'a' characters plus roughly 90 bytes of JSON keep the line under the 1000-byte
    // limit, as the next line checks.
    const LogEntry filler = line(1, QString(900 - 90, QLatin1Char('a')));
    const QByteArray fillerLine = QByteArray::fromStdString(json::compactUtf8(logEntryToJson(filler))) + '\n';
    ASSERT_LT(fillerLine.size(), 1000);
    buffer.record(filler);
    // The filler plus 200 'b' characters would pass 1000 bytes, so current rotates first: previous
    // becomes the filler line and current holds only the b line.
    buffer.record(line(2, QString(200, QLatin1Char('b'))));
    runTask(buffer.flush());
    EXPECT_EQ(readFile(previous()), fillerLine);
    EXPECT_TRUE(readFile(current()).contains("bbbb"));
    EXPECT_FALSE(readFile(current()).contains("aaaa"));
    EXPECT_EQ(buffer.snapshot().size(), 2u);

    // A line longer than the limit rotates even an empty file, stands alone,
    // and the next line rotates again.
    buffer.record(line(3, QString(1200, QLatin1Char('c'))));
    buffer.record(line(4));
    runTask(buffer.flush());
    EXPECT_TRUE(readFile(previous()).contains("cccc"));
    EXPECT_FALSE(readFile(previous()).contains("bbbb"));
    EXPECT_TRUE(readFile(current()).contains("line 4"));
    EXPECT_EQ(readFile(current()).count('\n'), 1);
}

TEST_F(LogBufferTest, AnUnwritableDiskLosesLinesButKeepsTheRing)
{
    FileLogStore store(logs());
    LogBuffer buffer(store);
    runTask(buffer.open());
    QFile::remove(current());
    ASSERT_TRUE(QDir(logs()).removeRecursively());
    // A file now sits where the logs folder was, so every write fails, yet flush still completes.
    writeFile(dir.path() + QStringLiteral("/bugreports/logs"), "a file where the folder was");
    buffer.record(line(1));
    buffer.record(line(2));
    runTask(buffer.flush());
    EXPECT_EQ(buffer.snapshot().size(), 2u);
}

TEST_F(LogBufferTest, AnUnusableLogDirectoryFailsOpen)
{
    QDir().mkpath(dir.path() + QStringLiteral("/bugreports"));
    // A file at the logs path cannot become a folder, so open() throws.
    writeFile(logs(), "not a folder");
    FileLogStore store(logs());
    LogBuffer buffer(store);
    EXPECT_THROW(runTask(buffer.open()), std::runtime_error);
}

TEST_F(LogBufferTest, HooksCopyQtMessagesAndPassThemOn)
{
    static QStringList passedOn;
    passedOn.clear();
    // The capture handler is installed, swapped out to read the original, and installed again, so
    // before holds the original, mine holds the capture handler, and the capture handler ends up
    // current.
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { passedOn.append(message); });
    const QtMessageHandler mine = qInstallMessageHandler(before);
    qInstallMessageHandler(mine);
    {
        FileLogStore store(logs());
        LogBuffer buffer(store);
        runTask(buffer.open());
        // While hooked, qDebug lands in the ring as a redacted "print" debug entry and this
        // qWarning as a "framework" error; the categorised warning is only passed on.
        buffer.installErrorHooks();
        qDebug("printed token=abc");
        qWarning("QML error at Foo.qml:3");
        qCWarning(QLoggingCategory("kestrova.test")) << "own line";
        buffer.uninstallErrorHooks();
        qDebug("after");
        const auto lines = buffer.snapshot();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].component, QStringLiteral("print"));
        EXPECT_EQ(lines[0].level, LogLevel::debug);
        EXPECT_EQ(lines[0].message, QStringLiteral("printed token=[REDACTED]"));
        EXPECT_EQ(lines[1].component, QStringLiteral("framework"));
        EXPECT_EQ(lines[1].level, LogLevel::error);
    }
    // Uninstalling restored the capture handler, and every message reached it unredacted,
    // including the one logged after uninstall.
    EXPECT_EQ(qInstallMessageHandler(before), mine);
    EXPECT_EQ(passedOn, QStringList({QStringLiteral("printed token=abc"), QStringLiteral("QML error at Foo.qml:3"),
                                     QStringLiteral("own line"), QStringLiteral("after")}));
}

} // namespace
} // namespace kestrova
