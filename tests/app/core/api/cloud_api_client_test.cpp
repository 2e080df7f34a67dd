/*
 * Tests CloudApiClient against the fake cloud. It covers account-card reads and conditional
 * writes, the mapping of answers to result enums, calls made with no token, registry members,
 * tombstones and revocations, recovery halves, and the deletion preview and account deletion. It
 * also covers the background finish of a deletion the server reports, path encoding of ids, and
 * transport failures. Each client takes its token from a coroutine source, and the fixture counts
 * accountDeleted callbacks in signOuts. Some work happens on the event loop, so processUntil pumps
 * it.
 */
#include "cloud/fake_cloud.h"
#include "core/api/cloud_api_client.h"
#include "support/run_task.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QThread>

namespace kestrova {
namespace {

using testing::runTask;

QCoro::Task<std::optional<QString>> yieldToken(std::optional<QString> token)
{
    co_return token;
}

// The co_return makes this a coroutine, so the throw happens inside the task and reaches the
// client when it awaits the token.
QCoro::Task<std::optional<QString>> failToken()
{
    throw std::runtime_error("identity provider unreachable");
    co_return std::nullopt;
}

class CloudApiClientTest : public ::testing::Test {
protected:
    // Finished exchanges are deleted later and hold timers of the clock.
    ~CloudApiClientTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // An empty baseUrl selects the fake cloud.
    std::unique_ptr<CloudApiClient> makeClient(CloudApiClient::TokenSource source, QString baseUrl = {})
    {
        CloudApiClient::Options options;
        options.baseUrl = baseUrl.isEmpty() ? cloud.baseUrl() : baseUrl;
        options.tokenSource = std::move(source);
        options.accountDeleted = [this] { ++signOuts; };
        return std::make_unique<CloudApiClient>(clock, std::move(options));
    }
    std::unique_ptr<CloudApiClient> signedIn(const std::string &uid = "uid-1")
    {
        // The token is issued once and captured, so every call returns the same token.
        const QString token = cloud.issueIdToken(uid);
        return makeClient([token] { return yieldToken(token); });
    }
    // Runs the event loop until `done` holds (answers of the fake arrive there).
    template <class Condition>
    void processUntil(Condition done)
    {
        // Runs at most 2000 passes with a 2 ms sleep each, about 4 s, before asserting.
        for (int i = 0; i < 2000 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(2);
        }
        ASSERT_TRUE(done());
    }

    testing::VirtualClock clock;
    testing::FakeCloud cloud;
    int signOuts = 0;
};

// Lifecycle: a read before any write gives notFound. A create (third argument true) gives version
// 1, and a second create gives alreadyExists. An update conditioned on version 1 gives 2, and the
// same stale condition then fails its precondition.
TEST_F(CloudApiClientTest, AccountCardVersionsAndConditions)
{
    auto client = signedIn();
    EXPECT_EQ(runTask(client->getAccountCard()).status, CloudReadStatus::notFound);

    const Json card{{"nases", Json::array({"reg-1"})}};
    auto created = runTask(client->putAccountCard(card, std::nullopt, true));
    EXPECT_EQ(created.status, CardWriteStatus::ok);
    EXPECT_EQ(created.version, 1);
    EXPECT_EQ(runTask(client->putAccountCard(card, std::nullopt, true)).status, CardWriteStatus::alreadyExists);

    const auto read = runTask(client->getAccountCard());
    ASSERT_EQ(read.status, CloudReadStatus::ok);
    EXPECT_EQ(read.doc, card);
    EXPECT_EQ(read.version, 1);

    EXPECT_EQ(runTask(client->putAccountCard(Json{{"n", 2}}, 1)).version, 2);
    EXPECT_EQ(runTask(client->putAccountCard(Json{{"n", 3}}, 1)).status, CardWriteStatus::preconditionFailed);
    runTask(client->putAccountCard(Json{{"n", 4}}, 2, true)); // both conditions, refused by the fake
    runTask(client->putAccountCard(Json{{"n", 5}}));

    const auto seen = cloud.seen();
    // The last PUT carried no conditions, so the one before it is the PUT with both conditions.
    // Its If-Match carries the quoted version.
    const auto &both = seen[seen.size() - 2];
    EXPECT_EQ(both.header("If-Match"), "\"2\"");
    EXPECT_EQ(both.header("If-None-Match"), "*");
    // rfind at position 0 returning 0 means the header starts with that prefix.
    EXPECT_EQ(both.header("Authorization").value_or("").rfind("Bearer id-token-", 0), 0u);
    const auto &plain = seen.back();
    EXPECT_FALSE(plain.header("If-Match"));
    EXPECT_FALSE(plain.header("If-None-Match"));
    // The unconditioned PUT overwrote the card.
    EXPECT_EQ(cloud.card()->first, (Json{{"n", 5}}));
}

TEST_F(CloudApiClientTest, AccountCardAnswersThatAreNotOk)
{
    auto client = signedIn();
    // A 200 answer fails when its version is not a number, when the version is missing or when doc
    // is not an object. A 204 also fails, 401 and 403 mean permissionDenied, and 404 means
    // notFound.
    const struct {
        int status;
        Json body;
        CloudReadStatus expected;
    } cases[] = {
        {200, Json{{"doc", Json::object()}, {"version", "1"}}, CloudReadStatus::failed},
        {200, Json{{"doc", Json::array()}, {"version", 1}}, CloudReadStatus::failed},
        {200, Json{{"doc", Json::object()}}, CloudReadStatus::failed},
        {204, Json(), CloudReadStatus::failed},
        {401, Json{{"code", "UNAUTHENTICATED"}}, CloudReadStatus::permissionDenied},
        {403, Json::object(), CloudReadStatus::permissionDenied},
        {404, Json::object(), CloudReadStatus::notFound},
        {500, Json::object(), CloudReadStatus::failed},
    };
    for (const auto &c : cases) {
        cloud.answerNext("GET", "/v1/account-card", c.status, c.body);
        EXPECT_EQ(runTask(client->getAccountCard()).status, c.expected) << c.status << " " << c.body.dump();
    }
    cloud.answerNext("PUT", "/v1/account-card", 413, Json{{"code", "AVATAR_TOO_LARGE"}});
    EXPECT_EQ(runTask(client->putAccountCard(Json::object())).status, CardWriteStatus::avatarTooLarge);
    // A version that is not a number still counts as a written card, but no version comes back.
    cloud.answerNext("PUT", "/v1/account-card", 200, Json{{"version", "7"}});
    const auto noVersion = runTask(client->putAccountCard(Json::object()));
    EXPECT_EQ(noVersion.status, CardWriteStatus::ok);
    EXPECT_FALSE(noVersion.version);
}

// A source that throws makes a read fail. A nullopt token makes a read permissionDenied, and makes
// writes, member reads and tombstone reads fail quietly. The throwing calls raise a
// CloudApiException with no status. The empty seen() confirms that none of these reached the fake.
TEST_F(CloudApiClientTest, NoTokenSendsNothing)
{
    auto failing = makeClient([] { return failToken(); });
    EXPECT_EQ(runTask(failing->getAccountCard()).status, CloudReadStatus::failed);
    auto none = makeClient([] { return yieldToken(std::nullopt); });
    EXPECT_EQ(runTask(none->getAccountCard()).status, CloudReadStatus::permissionDenied);
    EXPECT_EQ(runTask(none->putAccountCard(Json::object())).status, CardWriteStatus::failed);
    EXPECT_EQ(runTask(none->getMembers("reg")).status, MembersStatus::failed);
    EXPECT_FALSE(runTask(failing->getTombstone("reg")));
    for (auto *client : {failing.get(), none.get()}) {
        try {
            runTask(client->deleteRecoveryHalf("nas-1"));
            ADD_FAILURE() << "no exception";
        } catch (const CloudApiException &error) {
            EXPECT_FALSE(error.statusCode());
            EXPECT_EQ(error.toString(), "CloudApiException(null)");
        }
    }
    EXPECT_THROW(runTask(none->deletionPreview()), CloudApiException);
    EXPECT_THROW(runTask(none->deleteAccount({})), CloudApiException);
    EXPECT_TRUE(cloud.seen().empty());
}

// Members come back only for a registry that lists the user. A registry that does not gives
// forbidden, and a 200 answer with an array body gives failed.
TEST_F(CloudApiClientTest, RegistryMembersTombstonesAndRevocations)
{
    auto client = signedIn("uid-7");
    cloud.setMembers("reg-1", Json{{"members", Json::array({"uid-7"})}});
    const auto members = runTask(client->getMembers("reg-1"));
    EXPECT_EQ(members.status, MembersStatus::ok);
    EXPECT_EQ(members.members, (Json{{"members", Json::array({"uid-7"})}}));
    EXPECT_EQ(runTask(client->getMembers("reg-2")).status, MembersStatus::forbidden);
    cloud.answerNext("GET", "/v1/registry/reg-1/members", 200, Json::array());
    EXPECT_EQ(runTask(client->getMembers("reg-1")).status, MembersStatus::failed);

    cloud.setTombstone("reg-1", Json{{"removed_at", 5}});
    EXPECT_EQ(runTask(client->getTombstone("reg-1")), (Json{{"removed_at", 5}}));
    EXPECT_FALSE(runTask(client->getTombstone("reg-2")));

    // Times are sent in milliseconds, truncated. 1 700 000 000 123 456 µs becomes 1 700 000 000
    // 123 ms, and adding 15 552 000 s gives 1 715 552 000 123.
    const auto now = Timestamp::fromMicrosSinceEpoch(1'700'000'000'123'456);
    runTask(client->putRevocation("reg-1", now, now + std::chrono::seconds(15552000)));
    EXPECT_EQ(cloud.revocations()["reg-1"]["uid-7"],
              (Json{{"requested_at", 1'700'000'000'123}, {"expires_at", 1'715'552'000'123}}));
    runTask(client->deleteRevocation("reg-1", "uid-7"));
    EXPECT_TRUE(cloud.revocations()["reg-1"].empty());
    runTask(client->deleteRevocation("reg-1", "uid-7")); // 404 counts as done

    // When the fake demands phone reauthentication, the write throws PhoneReauthRequired.
    cloud.setPhoneReauthRequired(true);
    EXPECT_THROW(runTask(client->putRevocation("reg-1", now, now)), PhoneReauthRequired);
}

// A missing half reads as nullopt. created_at travels as milliseconds and reads back equal to the
// stored half.
TEST_F(CloudApiClientTest, RecoveryHalves)
{
    auto client = signedIn();
    EXPECT_FALSE(runTask(client->getRecoveryHalf("nas-1")));
    const RecoveryHalf half{"escrow-1", "rk-opaque", Timestamp::fromMicrosSinceEpoch(1'700'000'000'123'000)};
    runTask(client->putRecoveryHalf("nas-1", half));
    EXPECT_EQ(cloud.recoveryHalf("nas-1"),
              (Json{{"escrow_id", "escrow-1"}, {"rk_cloud", "rk-opaque"}, {"created_at", 1'700'000'000'123}}));
    EXPECT_EQ(runTask(client->getRecoveryHalf("nas-1")), half);

    runTask(client->deleteRecoveryHalf("nas-1"));
    EXPECT_FALSE(cloud.recoveryHalf("nas-1"));
    runTask(client->deleteRecoveryHalf("nas-1")); // nothing there: still a success
    // Unlike deleteRevocation, a scripted 404 here throws and carries that status.
    cloud.answerNext("DELETE", "/v1/e2ee-recovery/nas-1", 404, Json{{"error_code", "NOT_FOUND"}});
    try {
        runTask(client->deleteRecoveryHalf("nas-1"));
        ADD_FAILURE() << "no exception";
    } catch (const CloudApiException &error) {
        EXPECT_EQ(error.statusCode(), 404);
    }
    // A created_at that is not a number makes the read throw.
    cloud.answerNext("GET", "/v1/e2ee-recovery/nas-1", 200,
                     Json{{"escrow_id", "e"}, {"rk_cloud", "r"}, {"created_at", "yesterday"}});
    EXPECT_THROW(runTask(client->getRecoveryHalf("nas-1")), CloudApiException);
    cloud.setPhoneReauthRequired(true);
    EXPECT_THROW(runTask(client->getRecoveryHalf("nas-1")), PhoneReauthRequired);
    EXPECT_THROW(runTask(client->putRecoveryHalf("nas-1", half)), PhoneReauthRequired);
}

TEST_F(CloudApiClientTest, DeletionPreviewAndDelete)
{
    auto client = signedIn();
    // A null successorName reads as "Another member", and an outcome the client does not know
    // falls back to removed. The next preview lacks required fields and throws JsonDecodeError.
    cloud.setDeletionPreview(Json::array({
        Json{{"registryKey", "r1"}, {"nasName", "Attic"}, {"outcome", "removed"}},
        Json{{"registryKey", "r2"}, {"nasName", "Study"}, {"outcome", "promote_then_remove"}, {"successorName", nullptr}},
        Json{{"registryKey", "r3"}, {"nasName", "Den"}, {"outcome", "promote_then_remove"}, {"successorName", "Ana"}},
        Json{{"registryKey", "r4"}, {"nasName", "Box"}, {"outcome", "unclaim"}},
        Json{{"registryKey", "r5"}, {"nasName", "Odd"}, {"outcome", "explode"}},
    }));
    const auto preview = runTask(client->deletionPreview());
    ASSERT_EQ(preview.size(), 5);
    EXPECT_EQ(preview[0].line(), "You'll be removed from Attic. Your files there stay.");
    EXPECT_EQ(preview[1].line(), "Another member becomes Admin of Study, then you're removed. Files stay.");
    EXPECT_EQ(preview[2].line(), "Ana becomes Admin of Den, then you're removed. Files stay.");
    EXPECT_EQ(preview[3].line(), "Box goes back to unclaimed. Normal files on its drives stay.");
    EXPECT_EQ(preview[4].outcome, DeletionOutcome::removed);
    cloud.setDeletionPreview(Json::array({Json{{"registryKey", "r1"}}}));
    EXPECT_THROW(runTask(client->deletionPreview()), JsonDecodeError);

    // A CHOICE_REQUIRED answer throws ChoiceRequiredException, keeping only the string keys, so
    // the 7 is dropped.
    cloud.answerNext("DELETE", "/v1/account", 400,
                     Json{{"code", "CHOICE_REQUIRED"}, {"registryKeys", Json::array({"r1", 7, "r3"})}});
    try {
        runTask(client->deleteAccount({}));
        ADD_FAILURE() << "no exception";
    } catch (const ChoiceRequiredException &error) {
        EXPECT_EQ(error.statusCode(), 400);
        EXPECT_EQ(error.registryKeys(), QStringList({"r1", "r3"}));
    }
    cloud.setReauthRequired(true);
    EXPECT_THROW(runTask(client->deleteAccount({})), ReauthRequiredException);
    cloud.setReauthRequired(false);
    // PoolChoice::deleteFiles is sent as "delete".
    runTask(client->deleteAccount({{"r1", PoolChoice::keep}, {"r3", PoolChoice::deleteFiles}}));
    EXPECT_EQ(Json::parse(cloud.seen().back().body), (Json{{"choices", {{"r1", "keep"}, {"r3", "delete"}}}}));
    EXPECT_TRUE(cloud.accountDeletedByRequest());
    EXPECT_EQ(signOuts, 0); // only a deletion the server demanded signs out here
}

// The fake reports the account as deleted, so any call makes the client finish the deletion in the
// background with a DELETE carrying empty choices. A finish the server refuses clears the busy
// flag without signing out. A held DELETE keeps the flag set, and further calls during that time
// start no third DELETE. Releasing it signs out exactly once.
TEST_F(CloudApiClientTest, AccountDeletedAnswerFinishesTheDeletionOnce)
{
    auto client = signedIn();
    cloud.setAccountDeleted(true);
    cloud.requireChoices({"r1"});
    // A refused finish does not sign out; a later answer starts a new attempt.
    EXPECT_EQ(runTask(client->getAccountCard()).status, CloudReadStatus::permissionDenied);
    processUntil([&] { return cloud.deleteCalls() == 1 && !client->isFinishingDeletion(); });
    EXPECT_EQ(signOuts, 0);

    cloud.requireChoices({});
    cloud.holdDeletes();
    EXPECT_EQ(runTask(client->getMembers("r1")).status, MembersStatus::failed);
    processUntil([&] { return cloud.deleteCalls() == 2; });
    EXPECT_TRUE(client->isFinishingDeletion());
    EXPECT_FALSE(runTask(client->getTombstone("r1")));
    cloud.releaseDeletes();
    processUntil([&] { return signOuts == 1 && !client->isFinishingDeletion(); });
    EXPECT_EQ(cloud.deleteCalls(), 2);
    for (const auto &request : cloud.seen()) {
        if (request.method == "DELETE") {
            EXPECT_EQ(Json::parse(request.body), (Json{{"choices", Json::object()}}));
        }
    }
}

// Empty, dot, dot-dot and slash-bearing ids are refused before any request: reads fail and the
// throwing calls raise CloudApiException.
TEST_F(CloudApiClientTest, CraftedIdsNeverChangeTheEndpoint)
{
    auto client = signedIn();
    for (const QString id : {"", ".", "..", "../account", "a/b", "/"}) {
        EXPECT_EQ(runTask(client->getMembers(id)).status, MembersStatus::failed) << id.toStdString();
        EXPECT_FALSE(runTask(client->getTombstone(id)));
        EXPECT_THROW(runTask(client->deleteRecoveryHalf(id)), CloudApiException);
        EXPECT_THROW(runTask(client->deleteRevocation("reg", id)), CloudApiException);
        EXPECT_THROW(runTask(client->putRevocation(id, {}, {})), CloudApiException);
    }
    EXPECT_TRUE(cloud.seen().empty());

    // Each special character is escaped: ? becomes %3F, = becomes %3D, # becomes %23 and space
    // becomes %20. The % of "%25" becomes %25, giving "%2525". The fake decodes the target back to
    // the raw path.
    const QString odd = QStringLiteral("k?x=1#f %25");
    cloud.setMembers(odd.toStdString(), Json{{"ok", true}});
    EXPECT_EQ(runTask(client->getMembers(odd)).status, MembersStatus::ok);
    const auto seen = cloud.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/v1/registry/k%3Fx%3D1%23f%20%2525/members");
    EXPECT_EQ(seen[0].path, "/v1/registry/k?x=1#f %25/members");
}

TEST_F(CloudApiClientTest, TransportFailures)
{
    // Listening and then closing leaves a refused port. Reads and writes report failed, and
    // throwing calls raise CloudApiException with no status.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const QString token = cloud.issueIdToken("uid");
    auto client = makeClient([token] { return yieldToken(token); }, url);
    EXPECT_EQ(runTask(client->getAccountCard()).status, CloudReadStatus::failed);
    EXPECT_EQ(runTask(client->putAccountCard(Json::object())).status, CardWriteStatus::failed);
    try {
        runTask(client->putRecoveryHalf("nas", {}));
        ADD_FAILURE() << "no exception";
    } catch (const CloudApiException &error) {
        EXPECT_FALSE(error.statusCode());
    }
    EXPECT_THROW(runTask(client->deleteAccount({})), CloudApiException);
}

} // namespace
} // namespace kestrova
