// A whole run of signing in and uploading against the test peers, with bug
// reporting installed: no secret of the run may reach the log files or a
// stored report, whatever the code logs on the way.
#include "core/bugreport/bug_report_controller.h"
#include "core/bugreport/cloud_api_sink.h"
#include "core/bugreport/kestrova_bug_report.h"
#include "core/bugreport/nas_sink.h"
#include "core/bugreport/outbox.h"
#include "core/bugreport/signal_registry.h"
#include "core/connection/nas_recognize_fn.h"
#include "core/files/uploader.h"

#include "cloud/fake_cloud.h"
#include "nas/nas_fixture.h"
#include "support/qt_printers.h"
#include "support/virtual_time_task.h"

#include "platform/logging/bug_report_log.h"

#include <QDirIterator>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using testing::runTask;

// Uses the NAS fixture's container, clock and peers, and adds a fake cloud, a temporary data
// folder and the bug reporting setup under test.
class SignInUploadLogTest : public testing::NasFixture {
protected:
    // Builds the configuration that install() uses: signals, both sinks, storage folders, the
    // reporter uid and the fixture's clock.
    BugReportConfig config()
    {
        BugReportConfig made;
        // Registers every required name with a value, so none is reported missing.
        made.registerSignals = [](SignalRegistry &registry) {
            for (const QString &name : SignalRegistry::requiredNames())
                registry.registerSignal(name, [] { return std::optional(QStringLiteral("1.0.6")); });
        };
        const auto reporter = [] { return std::optional(QStringLiteral("uid-a")); };
        // The NAS sink reads the current client from the container on each send, so it uses the
        // token renewed during the run; the cloud sink is given the fake cloud's ID token.
        made.sinks = {std::make_shared<NasSink>([this] { return container.read(dioProvider).client(); }, reporter,
                                                [] { return std::optional(QStringLiteral("1.0.6")); }),
                      std::make_shared<CloudApiSink>(
                          HttpClient::create(*clock), [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(idToken); },
                          cloud.baseUrl(), reporter)};
        // Both folders point into the temporary directory, so everythingOnDisk sees every log file
        // and stored report.
        made.applicationSupportDirectory = [this] { return data.path(); };
        made.bundleBaseDirectory = [this] { return data.path(); };
        made.reporterUid = reporter;
        made.clock = clock;
        return made;
    }

    // Everything bug reporting keeps on disk: log files and stored reports.
    QByteArray everythingOnDisk() const
    {
        QByteArray all;
        // Walks subfolders and includes hidden files, so dot-named files are read too.
        QDirIterator files(data.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // Files that cannot be opened are skipped rather than failing the read.
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    testing::FakeCloud cloud;
    QTemporaryDir data;
    // Declared after cloud, so the fake cloud exists when the token is issued.
    QString idToken = cloud.issueIdToken("uid-a");
    KestrovaBugReport bugReport;
};

TEST_F(SignInUploadLogTest, NoSecretOfTheRunReachesTheLogFiles)
{
    // Installed before the run starts, so everything logged from here on passes through bug
    // reporting.
    runTask(bugReport.install(config()));

    // Sign in at the NAS with the cloud's ID token.
    const RecognizeResult signedIn = runTask(container.read(nasRecognizeFnProvider)(nas.baseUrl(), tokenStore(), idToken));
    ASSERT_EQ(signedIn.status, RecognizeResultStatus::found);
    const QString access = signedIn.pair->accessToken;
    const QString refresh = signedIn.pair->refreshToken;
    // The access token expires: the client renews it once through the refresh token.
    nas.expireAccessTokens();
    // The expired token makes this request renew through the refresh token; the stored token
    // afterwards must differ from the first one.
    runTask(dio().get(QStringLiteral("/api/v1/device/connection-profile")));
    const QString renewed = *storedAccess();
    ASSERT_NE(renewed, access);

    // Upload a file through the files layer.
    UploaderSettings settings;
    settings.client = [this] { return container.read(dioProvider).client(); };
    settings.isOffline = [] { return false; };
    settings.waitForRoute = []() -> QCoro::Task<> { co_return; };
    Uploader uploader(*clock, settings);
    UploadRequest upload;
    upload.idempotencyKey = QStringLiteral("up:log");
    upload.fileName = QStringLiteral("notes.txt");
    upload.parentId = QStringLiteral("root");
    upload.source = UploadSource::fromBytes(QByteArray(1000, 'n'));
    // Runs the upload against the virtual clock, so any waits inside it finish without real
    // delays.
    testing::runInVirtualTime(uploader.upload(upload), *clock);

    // Lines as careless code might write them, with every secret of the run.
    const QString password = QStringLiteral("Tr0ub4dor&3");
    const QStringList recoveryWords{QStringLiteral("legal"), QStringLiteral("winner"), QStringLiteral("thank"),
                                    QStringLiteral("year"), QStringLiteral("wave"), QStringLiteral("sausage")};
    bugReportLog(QStringLiteral("auth"), LogLevel::warn, QStringLiteral("Authorization: Bearer ") + access);
    bugReportLog(QStringLiteral("auth"), LogLevel::warn, QStringLiteral("refresh_token=") + refresh + QStringLiteral(" rejected"));
    bugReportLog(QStringLiteral("auth"), LogLevel::warn, QStringLiteral(R"({"refresh_token": ")") + refresh + QStringLiteral("\"}"));
    bugReportLog(QStringLiteral("auth"), LogLevel::info, QStringLiteral("id token: bearer ") + idToken);
    bugReportLog(QStringLiteral("auth"), LogLevel::warn, QStringLiteral("login password: ") + password);
    bugReportLog(QStringLiteral("e2ee"), LogLevel::warn, QStringLiteral("Recovery phrase: ") + recoveryWords.join(QLatin1Char(' ')));
    bugReportLog(QStringLiteral("e2ee"), LogLevel::warn,
                 QStringLiteral("Mnemonic word \"") + recoveryWords[0] + QStringLiteral("\" does not exist in english"));
    // Logs a changed fragment of the access token through Qt's own logging; the final check
    // requires that this fragment not reach disk either.
    qWarning("QNetworkReply failed for http://127.0.0.1:8080/%s/file", qPrintable(access.left(40).replace('.', '_')));

    // A report of the run, stored and delivered to both peers.
    BugReportController &controller = bugReport.controller();
    // The description itself contains the password, so the stored report is checked as well as the
    // logs.
    const BugReport report = controller.build(controller.openDraft(std::nullopt), {}, {},
                                              QStringLiteral("My passphrase = ") + password);
    runTask(controller.submit(report));
    runTask(bugReport.outbox().flush());
    QCoreApplication::processEvents();
    // Delivery completes asynchronously; the wait ends once a stored status records sent_at.
    ASSERT_TRUE(testing::waitUntil([&] { return everythingOnDisk().contains("\"sent_at\""); }));
    // A second flush after delivery, before the disk is read for the final checks.
    runTask(bugReport.outbox().flush());

    const QByteArray disk = everythingOnDisk();
    // Proves the logged lines did reach disk, in redacted form, so the absence checks below are
    // not met just because nothing was written.
    ASSERT_TRUE(disk.contains("Bearer [REDACTED]")); // the lines did arrive
    // Both the first and the renewed access token, the refresh token, the ID token, the password
    // and each recovery word must be missing from every byte on disk.
    for (const QString &secret : QStringList{access, renewed, refresh, idToken, password} + recoveryWords) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(disk.contains(secret.toUtf8())) << secret.toStdString();
    }
    EXPECT_FALSE(disk.contains(access.left(40).replace('.', '_').toUtf8()));
}

} // namespace
} // namespace kestrova
