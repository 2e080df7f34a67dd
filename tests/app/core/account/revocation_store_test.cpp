/*
 * Tests the revocation store against the fake cloud. A request writes a record under a NAS
 * registry key, and its failures are sorted into passing or permanent. Passing failures queue the
 * device in a pending list kept in secure storage, and a later start retries that queue. A
 * withdrawal deletes the user's record and never touches the queue. The fixture wires the store to
 * the shared identity, card store, clock and storage, so tests run it through runTask and then
 * inspect cloud.revocations(), cloud.seen() and the pending list.
 */
#include "card_fixtures.h"

#include "core/account/rest_revocation_store.h"
#include "core/account/revocation_pending_store.h"
#include "core/account/revocation_write_exception.h"
#include "support/task_outcome.h"

#include <QTcpServer>

namespace kestrova {
namespace {

using testing::fullEntry;
using testing::lanOnlyEntry;
using testing::runTask;

// The real revocation store over the fake cloud, its pending list in the
// fixture's in-memory secure storage.
class RevocationStoreTest : public testing::CardStoreFixture {
protected:
    // Builds a store over any client, so a test can swap in one that cannot reach the cloud.
    // Identity, card store, pending list and clock still come from the fixture, so every store
    // built here shares the same queue.
    RestRevocationStore storeOver(CloudApiClient &cloudClient)
    {
        return RestRevocationStore({.auth = auth, .cloud = cloudClient, .cards = store, .pending = pending, .clock = clock});
    }

    // Reads through the store's own reader, so checks see the list exactly as the retry path would
    // see it.
    QList<PendingRevocation> queued() { return runTask(pending.read()); }
    // Adds entries one at a time through add, so storage holds what the store itself would write,
    // in the list's order.
    void queue(QList<PendingRevocation> list)
    {
        for (const PendingRevocation &revocation : list)
            runTask(pending.add(revocation.deviceId, revocation.registryKey));
    }
    // The failure of a request, which must throw RevocationWriteException.
    RevocationWriteException refusal(QCoro::Task<> task)
    {
        // Returns the caught exception. If the task finishes without throwing, a gtest failure is
        // recorded and a placeholder is returned so the caller's checks can still run.
        try {
            runTask(std::move(task));
        } catch (const RevocationWriteException &error) {
            return error;
        }
        ADD_FAILURE() << "no RevocationWriteException";
        return RevocationWriteException(QString(), false);
    }
    // The virtual clock does not move during a request, so this matches the request's own time,
    // truncated from microseconds.
    qint64 nowMillis() const { return clock.now().microsSinceEpoch() / 1000; }

    // Declared before revocations because storeOver reads it, and members are built in declaration
    // order.
    RevocationPendingStore pending{storage};
    RestRevocationStore revocations = storeOver(client);
};

// The keys follow fullEntry's "reg-" plus id rule, so a card built from fullEntry yields the same
// keys.
const PendingRevocation nasA{QStringLiteral("nas-a"), QStringLiteral("reg-nas-a")};
const PendingRevocation nasB{QStringLiteral("nas-b"), QStringLiteral("reg-nas-b")};

// The key is passed as nullopt, so the store must read the card and find "reg-nas-a" there. A
// success also drops the queued nasA. The expected expiry is 180 × 86 400 × 1000 = 15 552 000 000
// ms after the request.
TEST_F(RevocationStoreTest, RequestFilesARecordValidFor180DaysUnderTheCardsKey)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("nas-a"))}, std::nullopt), 1);
    queue({nasA});
    runTask(revocations.request(QStringLiteral("nas-a"), std::nullopt));

    // Records are kept per registry key and then per user id.
    const Json record = cloud.revocations()["reg-nas-a"]["uid-1"];
    EXPECT_EQ(record["requested_at"], nowMillis());
    EXPECT_EQ(record["expires_at"], nowMillis() + 15'552'000'000LL);
    EXPECT_TRUE(queued().isEmpty());
}

// Space, #, ? and % in the key become %20, %23, %3F and %25. The PUT names the user as "me", while
// the DELETE names the signed-in uid, here "uid #1", which is encoded too. Because both calls are
// given the key, no card read appears among the targets.
TEST_F(RevocationStoreTest, EveryVariableSegmentOfARegistryPathIsEncoded)
{
    const QString key = QStringLiteral("reg 1#?%");
    runTask(revocations.request(QStringLiteral("nas-a"), key));
    auth.signIn(QStringLiteral("uid #1"));
    runTask(revocations.withdraw(QStringLiteral("nas-a"), key));

    std::vector<std::string> targets;
    for (const auto &seen : cloud.seen())
        targets.push_back(seen.method + " " + seen.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"PUT /v1/registry/reg%201%23%3F%25/revocations/me",
                                                 "DELETE /v1/registry/reg%201%23%3F%25/revocations/uid%20%231"}));
}

// In this table, 5xx, 429 and 404 count as passing failures, while 400, 401 and 403 count as
// permanent.
TEST_F(RevocationStoreTest, PassingFailuresQueueOnceAndOthersDropTheQueuedOne)
{
    struct Row {
        int status;
        bool permanent;
    };
    for (const Row &row : {Row{503, false}, Row{500, false}, Row{429, false}, Row{404, false}, Row{400, true},
                           Row{401, true}, Row{403, true}}) {
        SCOPED_TRACE(row.status);
        // Rows share one storage, so each row starts from an empty queue.
        storage.values().clear();
        queue({nasB});
        // For permanent rows nasA is queued first, so the check proves a permanent failure removes
        // it. For passing rows nasA is appended after nasB.
        if (row.permanent)
            queue({nasA});
        // Scripts only the next matching PUT; later requests reach the fake's normal handling.
        cloud.answerNext("PUT", "/v1/registry/reg-nas-a/revocations/me", row.status, Json{{"code", "REFUSED"}});

        const RevocationWriteException error = refusal(revocations.request(nasA.deviceId, nasA.registryKey));
        EXPECT_EQ(error.permanent(), row.permanent);
        // Both kinds of failure carry the same message; only permanent() tells them apart.
        EXPECT_EQ(error.message(), QStringLiteral("failed to write revocation for device nas-a"));
        const QList<PendingRevocation> expected = row.permanent ? QList<PendingRevocation>{nasB}
                                                                : QList<PendingRevocation>{nasB, nasA};
        EXPECT_EQ(queued(), expected);
    }
    // A second passing failure does not queue the device twice.
    cloud.answerNext("PUT", "/v1/registry/reg-nas-a/revocations/me", 503, Json{{"code", "UNAVAILABLE"}});
    refusal(revocations.request(nasA.deviceId, nasA.registryKey));
    EXPECT_EQ(queued(), (QList<PendingRevocation>{nasB, nasA}));
}

TEST_F(RevocationStoreTest, NoAnswerAtAllIsAPassingFailure)
{
    // Listening and then closing leaves a local port with nothing behind it, so the connection is
    // refused and no HTTP status ever arrives.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    CloudApiClient::Options options = clientOptions();
    options.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    CloudApiClient unreachable(clock, options);
    RestRevocationStore offline = storeOver(unreachable);

    const RevocationWriteException error = refusal(offline.request(nasA.deviceId, nasA.registryKey));
    EXPECT_FALSE(error.permanent());
    // toString renders as "RevocationWriteException(<permanent>): <message>".
    EXPECT_EQ(error.toString(), QStringLiteral("RevocationWriteException(false): failed to write revocation for device nas-a"));
    // Each test gets a fresh fixture, so the queue holds only the device that just failed.
    EXPECT_EQ(queued(), QList<PendingRevocation>{nasA});
}

TEST_F(RevocationStoreTest, WithoutAUserOrAKeyNothingIsSentOrQueued)
{
    // A lanOnlyEntry has no registry key, so a request without a key finds nothing on the card.
    setCloudCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("keyless"))}, std::nullopt), 1);
    queue({nasB});

    const RevocationWriteException noKey = refusal(revocations.request(QStringLiteral("keyless"), std::nullopt));
    EXPECT_TRUE(noKey.permanent());
    EXPECT_EQ(noKey.message(), QStringLiteral("no registry_key cached for device keyless"));

    // With no signed-in user, the request fails permanently even though a key is given.
    auth.signOutNow();
    const RevocationWriteException noUser = refusal(revocations.request(nasA.deviceId, nasA.registryKey));
    EXPECT_TRUE(noUser.permanent());
    EXPECT_EQ(noUser.toString(), QStringLiteral("RevocationWriteException(true): no signed-in Firebase user"));

    // Neither refusal reached the cloud, and neither added to nor removed from the queue.
    EXPECT_TRUE(cloud.revocations().empty());
    EXPECT_EQ(queued(), QList<PendingRevocation>{nasB});
}

// Two passing failures queue nasA and then nasB, in that order.
TEST_F(RevocationStoreTest, QueuedRevocationsAreSentAtTheNextStart)
{
    // Refused for a passing reason now...
    cloud.answerNext("PUT", "/v1/registry/reg-nas-a/revocations/me", 503, Json{{"code", "UNAVAILABLE"}});
    refusal(revocations.request(nasA.deviceId, nasA.registryKey));
    cloud.answerNext("PUT", "/v1/registry/reg-nas-b/revocations/me", 429, Json{{"code", "RATE_LIMITED"}});
    refusal(revocations.request(nasB.deviceId, nasB.registryKey));
    ASSERT_EQ(queued(), (QList<PendingRevocation>{nasA, nasB}));

    // ...the first start still finds the cloud busy for one of them...
    cloud.answerNext("PUT", "/v1/registry/reg-nas-a/revocations/me", 500, Json{{"code", "INTERNAL"}});
    // The retry runs best effort and does not throw. It removes each revocation it sends and keeps
    // the one answered 500.
    EXPECT_NO_THROW(runTask(retryPendingRevocationsBestEffort(revocations, pending)));
    EXPECT_EQ(queued(), QList<PendingRevocation>{nasA});
    EXPECT_TRUE(cloud.revocations()["reg-nas-b"].contains("uid-1"));

    // ...and the next one sends it.
    EXPECT_NO_THROW(runTask(retryPendingRevocationsBestEffort(revocations, pending)));
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(cloud.revocations()["reg-nas-a"].contains("uid-1"));
}

// A withdrawal sends a DELETE for the signed-in uid's record. A 404 counts as done, 503 is passing
// and 403 is permanent.
TEST_F(RevocationStoreTest, WithdrawalDeletesTheUsersRecordAndAMissingOneCountsAsDone)
{
    runTask(revocations.request(nasA.deviceId, nasA.registryKey));
    queue({nasB});
    runTask(revocations.withdraw(nasA.deviceId, nasA.registryKey));
    EXPECT_FALSE(cloud.revocations()["reg-nas-a"].contains("uid-1"));
    EXPECT_NO_THROW(runTask(revocations.withdraw(nasA.deviceId, nasA.registryKey))); // the cloud answers 404

    const std::string path = "/v1/registry/reg-nas-a/revocations/uid-1";
    cloud.answerNext("DELETE", path, 503, Json{{"code", "UNAVAILABLE"}});
    EXPECT_FALSE(refusal(revocations.withdraw(nasA.deviceId, nasA.registryKey)).permanent());
    cloud.answerNext("DELETE", path, 403, Json{{"code", "NOT_YOURS"}});
    const RevocationWriteException refused = refusal(revocations.withdraw(nasA.deviceId, nasA.registryKey));
    EXPECT_TRUE(refused.permanent());
    EXPECT_EQ(refused.message(), QStringLiteral("failed to withdraw revocation for device nas-a"));
    EXPECT_EQ(queued(), QList<PendingRevocation>{nasB}); // never touched by a withdrawal

    // Without a user or a key there is nothing to withdraw.
    const std::size_t requests = cloud.seen().size();
    // The unknown device's key is looked up on the card; none is found, so it returns quietly.
    // After sign-out, no request is made at all.
    EXPECT_NO_THROW(runTask(revocations.withdraw(QStringLiteral("unknown"), std::nullopt)));
    auth.signOutNow();
    EXPECT_NO_THROW(runTask(revocations.withdraw(nasA.deviceId, nasA.registryKey)));
    EXPECT_EQ(cloud.seen().size(), requests + 1); // only the card read for the unknown device
}

// Anything that is not an array reads as empty. Only object elements with a non-empty string
// device_id are kept, and a registry_key that is not a string reads as nullopt. In the third row,
// the key-only entry, the empty id, the numeric id and the bare string are dropped, leaving nas-a
// with its key and nas-c without one.
TEST_F(RevocationStoreTest, PendingListReadsLeniently)
{
    const QString key = QString::fromLatin1(RevocationPendingStore::storageKey);
    struct Row {
        const char *stored;
        QList<PendingRevocation> expected;
    };
    for (const Row &row : {Row{R"({"device_id":"nas-a"})", {}}, Row{"not json", {}},
                           Row{R"([{"registry_key":"k"},{"device_id":""},{"device_id":7},"nas-x",)"
                               R"({"device_id":"nas-a","registry_key":"reg-nas-a"},{"device_id":"nas-c","registry_key":3}])",
                               {nasA, PendingRevocation{QStringLiteral("nas-c"), std::nullopt}}}}) {
        SCOPED_TRACE(row.stored);
        storage.values().insert(key, QString::fromUtf8(row.stored));
        EXPECT_EQ(queued(), row.expected);
    }
    // An unreadable list is replaced by the next addition.
    storage.values().insert(key, QStringLiteral("{}"));
    runTask(pending.add(nasB.deviceId, nasB.registryKey));
    EXPECT_EQ(storage.values().value(key), QStringLiteral(R"([{"device_id":"nas-b","registry_key":"reg-nas-b"}])"));
    runTask(pending.add(QStringLiteral("nas-k"), std::nullopt));
    EXPECT_EQ(queued(), (QList<PendingRevocation>{nasB, PendingRevocation{QStringLiteral("nas-k"), std::nullopt}}));

    // Clearing removes the storage key itself rather than storing an empty list.
    runTask(pending.clear());
    EXPECT_FALSE(storage.values().contains(key));
}

} // namespace
} // namespace kestrova
