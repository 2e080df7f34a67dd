// Two real processes of the host's start-up (the test_host program) under a
// private runtime directory: the first runs as the primary instance, later
// ones hand their files over to it.
#include "handover_frame.h"
#include "handover_payload.h"
#include "host_runtime_paths.h"
#include "instance_lock.h"

#include "support/beside_test_program.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kestrova::host {
namespace {

using namespace std::string_literals;

class HostProcess {
public:
    // XDG_RUNTIME_DIR points the child's lock and socket at this test's own temporary directory,
    // so instances from different tests never meet; the working directory matters only for
    // relative file arguments.
    HostProcess(const QString &runtimeDir, const QStringList &arguments, const QString &workingDir = {})
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        _process.setProcessEnvironment(environment);
        if (!workingDir.isEmpty())
            _process.setWorkingDirectory(workingDir);
        _process.start(QString::fromStdString(testing::besideTestProgram(TEST_HOST)), arguments);
    }
    // A process still running at the end of a test is killed and reaped, so no primary outlives
    // its fixture's directories.
    ~HostProcess()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    // The next line it prints, or "<none>" after 10 seconds.
    QString nextLine()
    {
        if (!QTest::qWaitFor([this] { return _process.canReadLine(); }, 10'000))
            return QStringLiteral("<none>");
        // chopped(1) drops the trailing newline that readLine keeps.
        return QString::fromUtf8(_process.readLine()).chopped(1);
    }
    // Collects lines up to, but not including, `last`; a timeout ends the list early instead of
    // hanging.
    QStringList linesUntil(const QString &last)
    {
        QStringList lines;
        for (QString line = nextLine(); line != last && line != QLatin1String("<none>"); line = nextLine())
            lines.append(line);
        return lines;
    }
    // Sending "ready" marks the test host's application as ready and makes it print its pending
    // files, one "pending <path>" line each, then "pending-end"; after this, handed-over files
    // arrive as "open" lines.
    QStringList pending()
    {
        send("ready");
        return linesUntil(QStringLiteral("pending-end"));
    }
    void send(const char *command)
    {
        _process.write(QByteArray(command) + '\n');
        _process.waitForBytesWritten();
    }

    // The exit code once it has ended by itself, or -1.
    int exitCode()
    {
        if (!_process.waitForFinished(40'000) || _process.exitStatus() != QProcess::NormalExit)
            return -1;
        return _process.exitCode();
    }
    void crash()
    {
        _process.kill();
        _process.waitForFinished();
    }
    bool running() const { return _process.state() == QProcess::Running; }

private:
    QProcess _process;
};

class HandoverProcessTest : public ::testing::Test {
protected:
    // The "folder" subdirectory serves as an argument that exists but is no file.
    HandoverProcessTest() { QDir(files.path()).mkdir(QStringLiteral("folder")); }

    // Creates an empty file of that name in the files directory and gives back its absolute path.
    QString file(const QString &name)
    {
        const QString path = files.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        return path;
    }

    // Each primary must announce "started" before the test goes on, or the expectation fails.
    std::unique_ptr<HostProcess> startPrimary(const QStringList &arguments = {})
    {
        auto primary = std::make_unique<HostProcess>(runtime.path(), arguments);
        EXPECT_EQ(primary->nextLine(), QStringLiteral("started"));
        return primary;
    }

    // The second process uses the same runtime directory, so it finds the primary, hands over and
    // should exit with 0.
    int handOver(const QStringList &arguments, const QString &workingDir = {})
    {
        HostProcess second(runtime.path(), arguments, workingDir);
        return second.exitCode();
    }

    // Sends a frame of our own over the socket and answers the one-byte reply.
    // It waits in the event loop, so that the primary's output keeps flowing.
    QByteArray sendFrame(const QByteArray &frame)
    {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(paths().socket.string()));
        if (!socket.waitForConnected(5000))
            return "<no connection>";
        socket.write(frame);
        if (!QTest::qWaitFor([&] { return socket.bytesAvailable() > 0; }, 10'000))
            return "<no answer>";
        return socket.readAll();
    }

    // The lock and socket paths the host derives from the test's runtime directory.
    HostRuntimePaths paths() const { return *HostRuntimePaths::in(runtime.path().toLocal8Bit().constData()); }

    QTemporaryDir runtime;
    QTemporaryDir files;
};

QByteArray frameOf(const std::string &payload)
{
    const std::string frame = encodeHandoverFrame(payload);
    return QByteArray(frame.data(), qsizetype(frame.size()));
}

TEST_F(HandoverProcessTest, ASecondStartHandsItsFilesOverInOrderAndEnds)
{
    const QString own = file("own.jpg");
    auto primary = startPrimary({own});
    // pending() also makes the primary ready, so the three files handed over next come as "open"
    // lines, in their order.
    EXPECT_EQ(primary->pending(), QStringList{"pending " + own});

    const QStringList three{file("a.jpg"), file("b b.mp4"), file("c.mp3")};
    EXPECT_EQ(handOver(three), 0);
    EXPECT_EQ(primary->nextLine(), "open " + three[0]);
    EXPECT_EQ(primary->nextLine(), "open " + three[1]);
    EXPECT_EQ(primary->nextLine(), "open " + three[2]);

    // 0x0077 masks the group and other permission bits in Qt's flags.
    EXPECT_EQ(QFileInfo(QString::fromStdString(paths().lock.string())).permissions() & 0x0077, 0)
        << "only the user may open the lock";
    EXPECT_EQ(QFileInfo(QString::fromStdString(paths().socket.string())).permissions() & 0x0077, 0);
}

// "--screenshot <file>" and "--help" are runs of their own: handing them to
// the running instance would drop the option, and open its value as a file.
TEST_F(HandoverProcessTest, AStartWithProgramOptionsRunsOnItsOwnAndOpensNothing)
{
    auto primary = startPrimary();
    const QString existing = file("shot.png");
    HostProcess tool(runtime.path(), {QStringLiteral("--screenshot"), existing});
    EXPECT_EQ(tool.nextLine(), QStringLiteral("started"));
    EXPECT_EQ(tool.pending(), QStringList{}) << "an option's value is no file to open";
    EXPECT_EQ(primary->pending(), QStringList{}) << "nothing was handed over";

    const QString own = file("own.jpg");
    EXPECT_EQ(handOver({own}), 0) << "the running instance still owns the hand-over";
    EXPECT_EQ(primary->nextLine(), "open " + own);
}

TEST_F(HandoverProcessTest, FilesHandedOverBeforeTheApplicationIsReadyWaitForIt)
{
    auto primary = startPrimary();
    const QString a = file("a.jpg");
    file("b.png");
    // Relative names are resolved against the second process's working directory, here the files
    // directory.
    EXPECT_EQ(handOver({a, "folder", "missing.png", "b.png"}, files.path()), 0);
    EXPECT_EQ(handOver({}), 0) << "a start without files only raises the window";
    EXPECT_EQ(primary->pending(), (QStringList{"pending " + a, "pending " + files.filePath("b.png")}))
        << "a directory and a missing file are left out; a relative path is made absolute";

    // The test host then refuses its next openFiles call and acknowledges with "armed".
    primary->send("fail-next");
    ASSERT_EQ(primary->nextLine(), QStringLiteral("armed"));
    EXPECT_EQ(handOver({a}), 0);
    EXPECT_EQ(primary->pending(), QStringList{"pending " + a}) << "the refused batch went back into the queue";
}

TEST_F(HandoverProcessTest, FramesAreTakenByThePayloadRules)
{
    auto primary = startPrimary();
    primary->pending();

    // A reply byte of 1 means the frame was accepted, even though only one path in it was valid.
    EXPECT_EQ(sendFrame(frameOf("/one\0/two\xff\0/three"s)), QByteArray(1, 1));
    EXPECT_EQ(primary->nextLine(), "open /one") << "invalid UTF-8 and a path without its NUL are skipped";

    // The header announces one byte more than the limit, and no payload follows it.
    HandoverFrameHeader tooLong{handoverTag, std::uint32_t(handoverPayloadLimit + 1)};
    const auto header = tooLong.encode();
    EXPECT_EQ(sendFrame(QByteArray(header.data(), header.size())), QByteArray(1, 0))
        << "refused from the header alone";
    HandoverFrameHeader otherTag{0x4B534F51, 3};
    const auto other = otherTag.encode();
    EXPECT_EQ(sendFrame(QByteArray(other.data(), other.size()) + QByteArray("/x\0", 3)), QByteArray(1, 0));

    // The slash, limit-2 characters and the NUL make a payload of exactly handoverPayloadLimit
    // bytes; the echoed line is "open " plus the path, 5 + largest.size() characters.
    const std::string largest = "/" + std::string(handoverPayloadLimit - 2, 'y');
    EXPECT_EQ(sendFrame(frameOf(largest + '\0')), QByteArray(1, 1));
    EXPECT_EQ(primary->nextLine().size(), qsizetype(5 + largest.size())) << "a payload of exactly 1 MiB is taken";
    EXPECT_TRUE(primary->running());
}

TEST_F(HandoverProcessTest, AfterACrashTheNextStartOwnsTheInstance)
{
    // A killed primary leaves its socket file behind; the next start must still become the primary
    // and take new hand-overs.
    startPrimary()->crash();
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(paths().socket.string()))) << "the crash left its socket";

    const QString mine = file("mine.jpg");
    auto next = startPrimary({mine});
    EXPECT_EQ(next->pending(), QStringList{"pending " + mine});
    const QString later = file("later.jpg");
    EXPECT_EQ(handOver({later}), 0);
    EXPECT_EQ(next->nextLine(), "open " + later);
}

TEST_F(HandoverProcessTest, AStartWaitingForAnEndingInstanceTakesOverAndOpensItsOwnFiles)
{
    // The lock held by an instance that has no socket yet (or no longer).
    auto holder = std::make_unique<InstanceLock>(paths().lock);
    // While the test holds the lock and no socket exists, the new process can neither hand over
    // nor start, so it keeps waiting.
    ASSERT_TRUE(holder->tryAcquire());
    const QString mine = file("mine.jpg");
    HostProcess waiting(runtime.path(), {mine});
    QTest::qWait(500);
    EXPECT_TRUE(waiting.running());
    // Releasing the lock lets the waiting process become the primary, with its own file pending.
    holder.reset();
    EXPECT_EQ(waiting.nextLine(), QStringLiteral("started"));
    EXPECT_EQ(waiting.pending(), QStringList{"pending " + mine});
}

} // namespace
} // namespace kestrova::host
