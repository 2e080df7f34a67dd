#include "core/discovery/nas_probes.h"

#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

namespace kestrova {
namespace {

// The stand-in NAS program answers as configured on its command line.
TEST(DevNasProgram, AnswersAsItsCommandLineSays)
{
    QProcess devnas;
    devnas.start(QStringLiteral(KESTROVA_DEVNAS_PATH),
                 {"--host", "127.0.61.1", "--port", "0", "--device-id", "nas-dev", "--platform-type", "RaspberryPi4",
                  "--recovery-kind", "db_newer", "--claim-info-status", "503"});
    ASSERT_TRUE(devnas.waitForStarted());
    QString baseUrl;
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto match = QRegularExpression("listening on (http://\\S+)").match(devnas.readAllStandardOutput());
        if (match.hasMatch())
            baseUrl = match.captured(1);
        return !baseUrl.isEmpty();
    }));

    SystemClock clock;
    const auto identity = testing::runTask(probeNasIdentityAndRecovery(clock, baseUrl, "nas-dev"));
    EXPECT_TRUE(identity.identity);
    ASSERT_TRUE(identity.recovery);
    EXPECT_EQ(identity.recovery->kind, "db_newer");
    const auto claim = testing::runTask(fetchLocalClaimInfo(clock, baseUrl));
    EXPECT_TRUE(claim.answered);
    EXPECT_FALSE(claim.info);

    devnas.terminate();
    EXPECT_TRUE(devnas.waitForFinished());
    EXPECT_EQ(devnas.exitCode(), 0);
}

TEST(DevNasProgram, RefusesAnAddressBeyondLoopback)
{
    QProcess devnas;
    devnas.start(QStringLiteral(KESTROVA_DEVNAS_PATH), {"--host", "192.168.1.1"});
    ASSERT_TRUE(devnas.waitForFinished());
    EXPECT_EQ(devnas.exitCode(), 1);
}

} // namespace
} // namespace kestrova
