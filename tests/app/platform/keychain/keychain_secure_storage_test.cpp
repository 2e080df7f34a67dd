#include "platform/secure_storage/keychain_secure_storage.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace kestrova {
namespace {

using testing::runTask;

// A service name of its own per test keeps runs apart within one keyring.
QString freshService()
{
    return QStringLiteral("io.kestrova.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(KeychainSecureStorageTest, StoresReadsAndDeletesInTheSecretService)
{
    KeychainSecureStorage store(freshService());
    EXPECT_EQ(runTask(store.read(QStringLiteral("missing"))), std::nullopt);
    runTask(store.write(QStringLiteral("nas_access_token.dev1"), QStringLiteral("täken")));
    EXPECT_EQ(runTask(store.read(QStringLiteral("nas_access_token.dev1"))), QStringLiteral("täken"));
    runTask(store.remove(QStringLiteral("nas_access_token.dev1")));
    EXPECT_EQ(runTask(store.read(QStringLiteral("nas_access_token.dev1"))), std::nullopt);
    EXPECT_NO_THROW(runTask(store.remove(QStringLiteral("never-written"))));
}

TEST(KeychainSecureStorageTest, ReadAllListsKeysWrittenByAnEarlierInstance)
{
    const QString service = freshService();
    {
        KeychainSecureStorage earlierRun(service);
        runTask(earlierRun.write(QStringLiteral("a"), QStringLiteral("1")));
        runTask(earlierRun.write(QStringLiteral("b"), QStringLiteral("2")));
        runTask(earlierRun.write(QStringLiteral("a"), QStringLiteral("3")));
        runTask(earlierRun.remove(QStringLiteral("b")));
        runTask(earlierRun.write(QStringLiteral("c"), QStringLiteral("4")));
    }
    KeychainSecureStorage laterRun(service);
    const auto all = runTask(laterRun.readAll());
    EXPECT_EQ(all, (QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("3")},
                                           {QStringLiteral("c"), QStringLiteral("4")}}));
}

} // namespace
} // namespace kestrova
