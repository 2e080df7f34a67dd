#include "core/discovery/nas_probes.h"

#include "support/beside_test_program.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include <vector>

namespace kestrova {
namespace {

QString devnasProgram()
{
    // The program's path comes from a build-defined macro and is resolved next to the test binary.
    return QString::fromStdString(testing::besideTestProgram(KESTROVA_DEVNAS_PATH));
}

// The stand-in NAS program answers as configured on its command line.
TEST(DevNasProgram, AnswersAsItsCommandLineSays)
{
    QProcess devnas;
    // Port 0 lets the system pick a free port, and a claim-info status of 503 makes the claim info
    // request fail.
    devnas.start(devnasProgram(),
                 {"--host", "127.0.61.1", "--port", "0", "--device-id", "nas-dev", "--platform-type", "RaspberryPi4",
                  "--recovery-kind", "db_newer", "--claim-info-status", "503"});
    ASSERT_TRUE(devnas.waitForStarted());
    QString baseUrl;
    // Polls the output until the announced URL appears, since the port is only known after the
    // program binds it.
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto match = QRegularExpression("listening on (http://\\S+)").match(devnas.readAllStandardOutput());
        if (match.hasMatch())
            baseUrl = match.captured(1);
        return !baseUrl.isEmpty();
    }));

    SystemClock clock;
    // The probe is given the expected device id, and the program reports the recovery kind set on
    // its command line.
    const auto identity = testing::runTask(probeNasIdentityAndRecovery(clock, baseUrl, "nas-dev"));
    EXPECT_TRUE(identity.identity);
    ASSERT_TRUE(identity.recovery);
    EXPECT_EQ(identity.recovery->kind, "db_newer");
    const auto claim = testing::runTask(fetchLocalClaimInfo(clock, baseUrl));
    // The request was answered, but the 503 status leaves no claim info.
    EXPECT_TRUE(claim.answered);
    EXPECT_FALSE(claim.info);

    // A terminated program is still expected to exit with code 0.
    devnas.terminate();
    EXPECT_TRUE(devnas.waitForFinished());
    EXPECT_EQ(devnas.exitCode(), 0);
}

TEST(DevNasProgram, RefusesAnAddressBeyondLoopback)
{
    QProcess devnas;
    // The program exits with 1 for a non-loopback host without serving anything.
    devnas.start(devnasProgram(), {"--host", "192.168.1.1"});
    ASSERT_TRUE(devnas.waitForFinished());
    EXPECT_EQ(devnas.exitCode(), 1);
}

struct Finished {
    // -1 stays only if the process never reports an exit code.
    int exitCode = -1;
    QString standardError;
    QByteArray standardOutput;
};

Finished runDevNas(const QStringList &arguments)
{
    QProcess devnas;
    devnas.start(devnasProgram(), arguments);
    EXPECT_TRUE(devnas.waitForFinished()) << arguments.join(' ').toStdString();
    // Standard error is decoded as UTF-8 for text matching; standard output stays raw bytes so the
    // help test can count exact byte sequences.
    return {devnas.exitCode(), QString::fromUtf8(devnas.readAllStandardError()), devnas.readAllStandardOutput()};
}

TEST(DevNasProgram, RefusesNumbersItCannotUseWithExitCodeTwo)
{
    struct Case {
        QString option;
        QString value;
        QString expected;
    };
    // Covers each numeric option's bounds: port 0 to 65535 (text, negative, too large, empty,
    // leading space), mdns-port starting at 1, delay-ms up to 3600000, and HTTP statuses 100 to
    // 599, including a letter O in place of a zero.
    const std::vector<Case> cases{
        {"--port", "abc", R"(--port expects a port from 0 to 65535, not "abc")"},
        {"--port", "-1", R"(--port expects a port from 0 to 65535, not "-1")"},
        {"--port", "70000", R"(--port expects a port from 0 to 65535, not "70000")"},
        {"--port", "", R"(--port expects a port from 0 to 65535, not "")"},
        {"--port", " 7071", R"(--port expects a port from 0 to 65535, not " 7071")"},
        {"--mdns-port", "0", R"(--mdns-port expects a port from 1 to 65535, not "0")"},
        {"--delay-ms", "soon", R"(--delay-ms expects milliseconds from 0 to 3600000, not "soon")"},
        {"--retry-status", "2O2", R"(--retry-status expects an HTTP status from 100 to 599, not "2O2")"},
        {"--claim-info-status", "99", R"(--claim-info-status expects an HTTP status from 100 to 599, not "99")"},
    };
    for (const auto &c : cases) {
        const Finished finished = runDevNas({"--host", "127.0.61.2", c.option, c.value});
        EXPECT_EQ(finished.exitCode, 2) << c.option.toStdString() << " " << c.value.toStdString();
        EXPECT_TRUE(finished.standardError.contains(c.expected)) << finished.standardError.toStdString();
        // A rejected value means the program never reaches the point of listening.
        EXPECT_FALSE(finished.standardOutput.contains("listening")) << c.value.toStdString();
    }
}

TEST(DevNasProgram, NamesThePortItCouldNotBind)
{
    // Takes an ephemeral port on the same loopback address, so the program cannot bind it and must
    // report host:port in its error.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress(QStringLiteral("127.0.61.3")), 0));
    const QString port = QString::number(holder.serverPort());
    const Finished finished = runDevNas({"--host", "127.0.61.3", "--port", port});
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_TRUE(finished.standardError.contains("127.0.61.3:" + port)) << finished.standardError.toStdString();
}

TEST(DevNasProgram, HelpTextIsUtf8)
{
    const Finished finished = runDevNas({"--help"});
    EXPECT_EQ(finished.exitCode, 0);
    // Two option texts end their examples with an ellipsis; read as Latin-1 it
    // would come out as "\xc3\xa2\xc2\x80\xc2\xa6".
    EXPECT_EQ(finished.standardOutput.count("\xe2\x80\xa6"), 2) << finished.standardOutput.toStdString();
    EXPECT_FALSE(finished.standardOutput.contains("\xc3\xa2")) << finished.standardOutput.toStdString();
}

} // namespace
} // namespace kestrova
