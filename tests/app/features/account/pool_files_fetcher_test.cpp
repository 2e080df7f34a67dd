// A NAS's pool files asked through the data plane: the NAS of the account card
// with that registry key, reached on loopback and signed in with the cloud
// identity, as account deletion asks it.

#include "core/account/account_card_store.h"
#include "features/account/pool_files_fetcher.h"
#include "nas/fake_nas.h"
#include "platform/state/container.h"
#include "support/fake_firebase_auth.h"
#include "support/memory_account_card_store.h"
#include "support/run_task.h"
#include "support/test_secure_storage.h"
#include "support/virtual_time_task.h"
#include "support/wifi_connectivity.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeNas;
using testing::FakeReply;
using testing::runTask;

// Builds a fake NAS that reports the id "nas-attic" and an in-memory account card whose only entry
// has the registry key "reg-attic" and points at that NAS on loopback, so only that key can reach
// a NAS.
class PoolFilesFetcherTest : public ::testing::Test {
protected:
    PoolFilesFetcherTest()
    {
        nas.discovery().setIdentity(testing::FakeNasIdentity::withId("nas-attic"));
        storage.installIn(container);
        testing::reportWifi(container);
        // The cloud identity is signed in as "uid-1", and its issuer makes the ID token
        // "uid-1-token"; the fetcher signs in to the NAS with this identity.
        container.override(firebaseAuthServiceProvider, [](Container &) {
            return std::make_unique<testing::FakeFirebaseAuth>(
                QStringLiteral("uid-1"), [](const QString &uid) { return std::optional<QString>(uid + QStringLiteral("-token")); });
        });
        container.override(accountCardStoreProvider, [this](Container &) {
            auto made = std::make_unique<testing::MemoryAccountCardStore>();
            CardNasEntry entry;
            entry.deviceId = QStringLiteral("nas-attic");
            entry.name = QStringLiteral("Attic");
            entry.role = QStringLiteral("admin");
            entry.registryKey = QStringLiteral("reg-attic");
            entry.lan.ips = {QStringLiteral("127.0.0.1")};
            // The port is read from the fake NAS when the card store is built, so the entry always
            // points at this test's listening NAS.
            entry.lan.port = nas.port();
            made->card = AccountCard(std::nullopt, {entry}, std::nullopt);
            return std::unique_ptr<AccountCardStore>(std::move(made));
        });
    }
    ~PoolFilesFetcherTest() override
    {
        // Real events are pumped for 150 ms so loopback traffic still in flight can end before the
        // container's services are disposed.
        testing::pumpRealEvents(150ms);
        container.dispose();
    }

    // Returns the exception text of a fetch for registryKey, or "no failure" if the fetch
    // completes, so tests can compare failures as plain strings.
    std::string failureOf(const QString &registryKey)
    {
        try {
            runTask(container.read(poolFilesFetcherProvider)(registryKey));
        } catch (const std::exception &failure) {
            return failure.what();
        }
        return "no failure";
    }

    FakeNas nas;
    testing::TestSecureStorage storage;
    Container container;
};

TEST_F(PoolFilesFetcherTest, TheCardsNasIsAskedOverItsOwnSignedSession)
{
    // The scripted reply gives fileCount 12.9 and totalFiles 30; the checks below expect the count
    // 12 and a moreCount of 16, which is 30 less 1 + 12 + 1 for the three items.
    nas.answerNext("GET", "/api/v1/users/me/pool-files",
                   FakeReply{200, R"({"items":[{"path":"/a.txt"},{"path":"/photos","isDir":true,"fileCount":12.9},)"
                                  R"({"path":"/x","encrypted":true}],"totalFiles":30,"truncated":true})"});
    const PoolFiles files = runTask(container.read(poolFilesFetcherProvider)(QStringLiteral("reg-attic")));
    ASSERT_EQ(files.items.size(), 3);
    EXPECT_EQ(files.items[1], (PoolFileItem{QStringLiteral("/photos"), true, false, 12}));
    EXPECT_TRUE(files.items[2].encrypted);
    EXPECT_EQ(files.moreCount(), 16);
    const auto asked = nas.seen("/api/v1/users/me/pool-files");
    ASSERT_EQ(asked.size(), 1u);
    // rfind with position 0 is a prefix test: the authorization header must begin with "Bearer ".
    EXPECT_TRUE(asked[0].header("authorization").value_or("").rfind("Bearer ", 0) == 0) << "signed by the NAS's session";
}

TEST_F(PoolFilesFetcherTest, AKeyOffTheCardOrAnOddAnswerFails)
{
    // A key that no card entry carries fails with its own message, and a reply that is a JSON
    // array instead of an object fails as an unexpected reply.
    EXPECT_EQ(failureOf(QStringLiteral("reg-other")), "NAS not on this account card");
    nas.answerNext("GET", "/api/v1/users/me/pool-files", FakeReply{200, "[]"});
    EXPECT_EQ(failureOf(QStringLiteral("reg-attic")), "unexpected pool-files reply");
}

} // namespace
} // namespace kestrova
