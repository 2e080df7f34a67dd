// The files providers in a container whose connection manager reaches NASes
// on loopback: uploads follow the NAS they were made for, downloads and saves
// the active one.

#include "core/account/account_card_store.h"
#include "core/api/nas_token_store.h"
#include "core/connection/connection_manager.h"
#include "core/files/files_providers.h"
#include "nas/fake_nas.h"
#include "support/memory_account_card_store.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/wifi_connectivity.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using namespace testing;

class FilesProvidersTest : public ::testing::Test {
protected:
    // The container gets the test secure storage, an in-memory account card store and a Wi-Fi
    // report before any provider is read.
    void SetUp() override
    {
        storage.installIn(container);
        container.override(accountCardStoreProvider, [](Container &) { return std::make_unique<MemoryAccountCardStore>(); });
        reportWifi(container);
    }
    // Disposing the container here ends its clients while the fake NASes are still running.
    void TearDown() override { container.dispose(); }

    // A NAS of the account on loopback, signed in on this device.
    FakeNas &startNas(const std::string &deviceId)
    {
        // Each NAS is held through a unique_ptr in nases, so the returned reference stays valid as
        // the vector grows.
        FakeNas &nas = *nases.emplace_back(std::make_unique<FakeNas>());
        nas.discovery().setIdentity(FakeNasIdentity::withId(deviceId));
        const FakeNas::TokenPair tokens = nas.issueTokens();
        const QString id = QString::fromStdString(deviceId);
        // Tokens are stored under the store's access and refresh prefixes followed by the device
        // id, so the container finds a session for that NAS without signing in.
        storage.backend->values()[QLatin1String(NasTokenStore::accessPrefix) + id] = tokens.access;
        storage.backend->values()[QLatin1String(NasTokenStore::refreshPrefix) + id] = tokens.refresh;
        return nas;
    }
    void makeActive(const std::string &deviceId, const FakeNas &nas)
    {
        ConnectionProfile profile;
        profile.deviceId = QString::fromStdString(deviceId);
        profile.deviceName = profile.deviceId;
        // Only a LAN endpoint is given, on loopback at the fake NAS's port.
        profile.lan = EndpointDetails{.ips = {QStringLiteral("127.0.0.1")}, .port = nas.port()};
        ConnectionManager &manager = container.read(connectionManagerProvider);
        runTask(manager.configure(profile));
        // The return of configure is not taken as the switch being done; the test waits until the
        // active URL is this NAS.
        ASSERT_TRUE(waitUntil([&] { return manager.activeUrl() == nas.baseUrl(); }));
    }
    QCoro::Task<FileEntry> uploadTo(QString nasId, QString name)
    {
        UploadRequest request;
        // The idempotency key and the content both come from the name, so each upload is distinct.
        request.idempotencyKey = QStringLiteral("key:") + name;
        request.fileName = name;
        request.parentId = QStringLiteral("root");
        request.source = UploadSource::fromBytes("content of " + name.toUtf8());
        // Every status the uploader reports is kept in order for the tests to compare.
        request.onStatus = [this](UploaderStatus status) { statuses.push_back(status); };
        co_return co_await container.read(nasUploaderProvider, nasId).upload(std::move(request));
    }

    // Declared before the container: the NASes stop after its clients are gone.
    std::vector<std::unique_ptr<FakeNas>> nases;
    TestSecureStorage storage;
    Container container;
    std::vector<UploaderStatus> statuses;
};

TEST_F(FilesProvidersTest, AnUploadForAnotherNasWaitsUntilThatNasIsActive)
{
    FakeNas &first = startNas("nas-a");
    FakeNas &second = startNas("nas-b");
    makeActive("nas-a", first);
    // The active uploader is the same object as the one provided for the active NAS id.
    EXPECT_EQ(&activeUploader(container), &container.read(nasUploaderProvider, QStringLiteral("nas-a")));

    auto waiting = startTask(uploadTo(QStringLiteral("nas-b"), QStringLiteral("later.txt")));
    // The upload for nas-b reports waiting and then stays pending while nas-a is active.
    ASSERT_TRUE(waitUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses, std::vector{UploaderStatus::waiting});
    // An upload for the active NAS goes through in the meantime.
    EXPECT_EQ(runTask(uploadTo(QStringLiteral("nas-a"), QStringLiteral("now.txt"))).name, "now.txt");
    EXPECT_FALSE(waiting->done);

    makeActive("nas-b", second);
    ASSERT_TRUE(waitUntil([&] { return waiting->done; }));
    // Making nas-b active lets the waiting upload move on to uploading and finish.
    EXPECT_EQ(statuses, (std::vector{UploaderStatus::waiting, UploaderStatus::uploading}));
    // Each file is on the NAS its upload named and nowhere else.
    EXPECT_TRUE(first.files().childNamed("root", "now.txt"));
    EXPECT_FALSE(first.files().childNamed("root", "later.txt"));
    EXPECT_TRUE(second.files().childNamed("root", "later.txt"));
}

TEST_F(FilesProvidersTest, SavesTheActiveNasFileIntoAFolderOfThisComputer)
{
    FakeNas &nas = startNas("nas-a");
    makeActive("nas-a", nas);
    const QString id = QString::fromStdString(nas.files().addFile("root", "notes.txt", "hello"));
    const FileEntry entry = runTask(container.read(filesRepositoryProvider).get(id));
    QTemporaryDir folder;
    QObject screen;
    DeviceSaver &saver = container.read(deviceSaverProvider);
    saver.attachHost();
    // Every folder request is answered with the temporary folder.
    QObject::connect(&saver, &DeviceSaver::folderRequested, &saver,
                     [&](int id, QObject *) { saver.answerFolder(id, folder.path()); });
    QSignalSpy told(&saver, &DeviceSaver::told);
    // The provider's value is called like a function, with the screen, the entry and no NAS id.
    runTask(container.read(saveToDeviceProvider)(&screen, entry, std::nullopt));
    ASSERT_EQ(told.size(), 1);
    // The second argument of told is the message for the screen.
    EXPECT_EQ(told.at(0).at(1).toString(), "Saved to " + folder.filePath("notes.txt"));
    QFile saved(folder.filePath("notes.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "hello");
}

} // namespace
} // namespace kestrova
