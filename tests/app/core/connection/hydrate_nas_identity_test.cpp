/*
 * Runs hydrateNasIdentity against a test NAS that serves its own connection profile. A fake cloud,
 * reached through the real REST card store, holds an account card with "nas-home" active and
 * "nas-test-1" recorded as admin. Each test runs the coroutine to completion for one NasTouch
 * kind. It then reads back the card in the cloud, the profile kept in secure storage, and whether
 * the container built a connection manager. Together the tests pin down which touches make the NAS
 * active, what an unreachable NAS still records, and that a purge landing mid-fetch leaves
 * everything as it was.
 */
#include "cloud/fake_cloud.h"
#include "core/account/account_card_cache.h"
#include "core/account/rest_account_card_store.h"
#include "core/api/cloud_api_client.h"
#include "core/api/nas_dio.h"
#include "core/connection/connection_manager.h"
#include "core/connection/hydrate_nas_identity.h"
#include "core/connection/nas_purge_generations.h"
#include "core/http/http_interceptor.h"
#include "nas/nas_fixture.h"
#include "support/fake_firebase_auth.h"

#include <QTcpServer>

namespace kestrova {
namespace {

using testing::runTask;

// Fixed time stamped on every recorded entry, so a merge that refreshes lastSeen to the clock's
// time is visible.
const Timestamp lastWeek = Timestamp::fromSecondsSinceEpoch(1'740'824'100);

// What the NAS says of itself: a tunnel and a direct-connection key.
const Json ownProfile{
    {"device_id", "nas-test-1"},
    {"device_name", "Living room"},
    {"lan", {{"ips", {"192.0.2.99"}}, {"port", 7070}}},
    {"cloudflare", {{"enabled", true}, {"url", "https://tunnel.example.test"}, {"healthy", true}}},
    {"p2p", {{"enabled", true}, {"public_key", "pk-nas"}, {"cert_fingerprint", "fp"}, {"signal_key", "sk"}}},
};

// What this device knows when it first reaches the NAS: its LAN block only.
ConnectionProfile reached()
{
    ConnectionProfile profile;
    profile.deviceId = QStringLiteral("nas-test-1");
    profile.deviceName = QStringLiteral("NAS");
    profile.lan = EndpointDetails{.ips = {QStringLiteral("127.0.0.1"), QStringLiteral("192.0.2.10")}, .port = 7070};
    return profile;
}

CardNasEntry recordedEntry(const QString &id, const QString &role)
{
    // For id "nas-home" this gives name "Recorded nas-home" and registry key "reg-nas-home", last
    // seen at lastWeek.
    CardNasEntry entry;
    entry.deviceId = id;
    entry.name = QStringLiteral("Recorded ") + id;
    entry.role = role;
    entry.lastSeen = lastWeek;
    entry.registryKey = QStringLiteral("reg-") + id;
    return entry;
}

// Calls `onAnswer` when the NAS's answer arrives, before the caller sees it.
class AnswerHook final : public HttpInterceptor {
public:
    explicit AnswerHook(std::function<void()> onAnswer) : _onAnswer(std::move(onAnswer)) {}
    // The callback runs synchronously before the response is handed back unchanged, so its side
    // effect lands after the NAS has answered but before hydrateNasIdentity acts on the answer.
    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override
    {
        _onAnswer();
        co_return response;
    }

private:
    std::function<void()> _onAnswer;
};

// The test NAS answers its connection profile; the card lives in the fake
// cloud through the real card store.
class HydrateNasIdentityTest : public testing::NasFixture {
protected:
    // The auth fake gets its ID tokens from the fake cloud, so the cloud accepts them. cloud is
    // declared before auth, so it exists before the lambda can ever run.
    HydrateNasIdentityTest()
        : auth(QStringLiteral("uid-1"),
               [this](const QString &uid) { return std::optional<QString>(cloud.issueIdToken(uid.toStdString())); })
    {
        CloudApiClient::Options options;
        options.baseUrl = cloud.baseUrl();
        options.tokenSource = [this] { return auth.getIdToken(); };
        options.timeLimits = false;
        cloudClient = std::make_unique<CloudApiClient>(*clock, options);
        // hydrateNasIdentity reads its card store through the container, so this override routes
        // it to the fake cloud, with a card cache over the fixture's secure storage.
        container.override(accountCardStoreProvider, [this](Container &c) -> std::unique_ptr<AccountCardStore> {
            return std::make_unique<RestAccountCardStore>(auth, *cloudClient, AccountCardCache(c.read(secureStorageProvider)));
        });
        nas.setConnectionProfile(ownProfile);
        // No first field, "nas-home" listed first and active, and "nas-test-1" already an admin
        // with its own registry key.
        const AccountCard card(std::nullopt,
                               {recordedEntry(QStringLiteral("nas-home"), QStringLiteral("member")),
                                recordedEntry(QStringLiteral("nas-test-1"), QStringLiteral("admin"))},
                               QStringLiteral("nas-home"));
        cloud.setCard(card.toDocJson(), 1);
    }
    // Flushes objects queued with deleteLater while the fixture's members are still alive.
    ~HydrateNasIdentityTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The NAS's client with a session, as the data plane holds it.
    std::shared_ptr<HttpClient> nasClient()
    {
        auto client = buildBareNasDio(*clock, nas.baseUrl());
        // Signs requests with an access token the test NAS issued, so it answers the profile
        // request.
        client->options().headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + nas.issueTokens().access);
        return client;
    }
    AccountCard cloudCard() const { return AccountCard::fromDocJson(cloud.card()->first); }
    // Returns the raw stored text, or nullopt when the key was never written, so an absent profile
    // is told apart from a stored one.
    std::optional<QString> persistedProfile()
    {
        const QString key = QString::fromLatin1(ConnectionProfile::cacheKey);
        if (!storage.backend->values().contains(key))
            return std::nullopt;
        return storage.backend->values().value(key);
    }

    testing::FakeCloud cloud;
    testing::FakeFirebaseAuth auth;
    std::unique_ptr<CloudApiClient> cloudClient;
};

TEST_F(HydrateNasIdentityTest, DataPlaneMergesTheNasProfileIntoTheCardAndLeavesTheActiveNasAlone)
{
    // A data-plane touch passes no role or registry key, so both must come from the card as
    // recorded.
    const std::optional<ConnectionProfile> merged = runTask(
        hydrateNasIdentity(container, reached(), NasTouch::dataPlane, {.nasDio = nasClient()}));

    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->deviceName, QStringLiteral("Living room"));
    EXPECT_EQ(merged->lan.ips, reached().lan.ips); // the LAN block is what this device reached
    EXPECT_EQ(merged->cloudflare.url, QStringLiteral("https://tunnel.example.test"));
    EXPECT_EQ(merged->p2p.publicKey, QStringLiteral("pk-nas"));

    const AccountCard card = cloudCard();
    // A data-plane touch records the NAS but never switches the active one.
    EXPECT_EQ(card.activeDeviceId(), QStringLiteral("nas-home"));
    const std::optional<CardNasEntry> entry = card.entry(QStringLiteral("nas-test-1"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->role, QStringLiteral("admin")); // "member" never lowers a recorded admin
    EXPECT_EQ(entry->registryKey, QStringLiteral("reg-nas-test-1"));
    EXPECT_EQ(entry->name, QStringLiteral("Living room"));
    EXPECT_EQ(entry->lan.ips, QStringList{QStringLiteral("192.0.2.10")});
    EXPECT_EQ(entry->cloudflare.url, QStringLiteral("https://tunnel.example.test"));
    EXPECT_EQ(entry->p2p.signalKey, QStringLiteral("sk"));
    // lastWeek is replaced by the fake clock's current time.
    EXPECT_EQ(entry->lastSeen, clock->now());
    EXPECT_EQ(card.nases().first().deviceId, QStringLiteral("nas-home")); // positions kept

    // Nothing of the active connection was touched.
    EXPECT_FALSE(persistedProfile());
    EXPECT_FALSE(container.contains(connectionManagerProvider));
}

TEST_F(HydrateNasIdentityTest, ReturningLoginMakesTheNasActiveWithItsRoleAndKey)
{
    const std::optional<ConnectionProfile> merged = runTask(hydrateNasIdentity(
        container, reached(), NasTouch::returningLogin,
        {.role = QStringLiteral("admin"), .registryKey = QStringLiteral("reg-new"), .nasDio = nasClient()}));
    // The role and key given by the caller replace the recorded "reg-nas-test-1", and the NAS
    // becomes the active one.
    ASSERT_TRUE(merged);
    const AccountCard card = cloudCard();
    EXPECT_EQ(card.activeDeviceId(), QStringLiteral("nas-test-1"));
    EXPECT_EQ(card.entry(QStringLiteral("nas-test-1"))->registryKey, QStringLiteral("reg-new"));
    EXPECT_FALSE(persistedProfile()); // only a claim or join persists the profile
}

TEST_F(HydrateNasIdentityTest, UnreachableNasStillRecordsTheGivenProfile)
{
    // Listening and then closing reserves a local port that nothing answers on, so the profile
    // request fails at once instead of timing out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString gone = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    const std::optional<ConnectionProfile> merged = runTask(hydrateNasIdentity(
        container, reached(), NasTouch::claimOrJoin, {.nasDio = buildBareNasDio(*clock, gone)}));
    // The fetch failed, so nothing merged is returned, yet the card still takes the reached
    // profile: the name "NAS" and no tunnel, since reached() sets none.
    EXPECT_FALSE(merged);
    const AccountCard card = cloudCard();
    EXPECT_EQ(card.activeDeviceId(), QStringLiteral("nas-test-1"));
    EXPECT_EQ(card.entry(QStringLiteral("nas-test-1"))->name, QStringLiteral("NAS"));
    EXPECT_FALSE(card.entry(QStringLiteral("nas-test-1"))->cloudflare.enabled);
    // Even a claim or join persists nothing when the NAS could not be reached.
    EXPECT_FALSE(persistedProfile());
    EXPECT_FALSE(container.contains(connectionManagerProvider));
}

TEST_F(HydrateNasIdentityTest, NasForgottenWhileItsProfileIsFetchedIsLeftAlone)
{
    const Json before = cloud.card()->first;
    auto client = nasClient();
    // The hook forgets "nas-test-1" each time the NAS answers. The purge generation then moves
    // between the start of the fetch and the write.
    NasPurgeGenerations &purges = container.read(nasPurgeGenerationsProvider);
    client->interceptors().push_back(
        std::make_shared<AnswerHook>([&purges] { purges.forget(QStringLiteral("nas-test-1")); }));

    // The same client and hook serve both touches, so each run sees a fresh purge after its own
    // fetch.
    for (const NasTouch touch : {NasTouch::claimOrJoin, NasTouch::dataPlane}) {
        EXPECT_FALSE(runTask(hydrateNasIdentity(container, reached(), touch, {.nasDio = client})));
    }
    // The card document is byte-for-byte what it was before either run.
    EXPECT_EQ(cloud.card()->first, before);
    EXPECT_FALSE(persistedProfile());
    EXPECT_FALSE(container.contains(connectionManagerProvider));
}

} // namespace
} // namespace kestrova
