/*
 * Exercises NasDataPlane through PlaneHarness: resolving a route to a NAS, signing in as a member,
 * keeping and dropping per-NAS sessions, and reacting to network changes, suspends and purges.
 * Scripted identity probes, recognition sign-ins, a P2P client and a virtual clock drive every
 * case. h.ensure returns a finished result, while h.start returns a task whose done, value and
 * error are read after advancing the clock. Sessions are looked up afterwards through sessionDio
 * and stored tokens through storedAccess.
 */
#include "plane_harness.h"

#include "core/api/active_nas_dio.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace testing;

class NasDataPlaneTest : public ::testing::Test {
protected:
    PlaneHarness h;
};

// The probe answers only after 200 ms, so both callers are pending together. They share one probe
// and one sign-in, get the same client, and that client is the session the plane keeps.
TEST_F(NasDataPlaneTest, ConcurrentCallersShareOneResolutionAndOneSignIn)
{
    h.identity->answer(lanUrlA, {.after = 200ms});
    auto first = h.start(PlaneHarness::entry());
    auto second = h.start(PlaneHarness::entry());
    h.advance(1s);

    ASSERT_TRUE(first->done && second->done);
    EXPECT_TRUE(first->value->ok);
    EXPECT_EQ(first->value->client, second->value->client);
    EXPECT_EQ(first->value->transport, ConnTransport::lan);
    EXPECT_EQ(h.identity->count(lanUrlA), 1);
    EXPECT_EQ(h.recognition.urls, std::vector<QString>{lanUrlA});
    EXPECT_EQ(h.plane().sessionDio(nasId), first->value->client);
}

// With an active LAN URL, the connection manager's client is handed out for the active NAS. After
// signOutReset and a reconfigure with no LAN answer, the active URL stays empty and ensure fails.
// It does not resolve a route of its own, so no probe or sign-in is recorded.
TEST_F(NasDataPlaneTest, TheActiveNasIsAnsweredFromTheConnectionManager)
{
    ConnectionProfile active = PlaneHarness::entry().toConnectionProfile();
    h.activeLan = lanUrlA;
    auto configured = startTask(h.container.read(connectionManagerProvider).configure(active));
    h.advance(1s);
    ASSERT_TRUE(configured->done);

    const NasPlaneResult reached = h.ensure(PlaneHarness::entry());
    EXPECT_TRUE(reached.ok);
    EXPECT_EQ(reached.transport, ConnTransport::lan);
    EXPECT_EQ(reached.client, h.container.read(dioProvider).client());

    h.activeLan.reset();
    h.container.read(connectionManagerProvider).signOutReset();
    auto reconfigured = startTask(h.container.read(connectionManagerProvider).configure(active));
    h.advance(30s);
    ASSERT_TRUE(h.container.read(connectionManagerProvider).activeUrl().isEmpty());
    EXPECT_FALSE(h.ensure(PlaneHarness::entry()).ok);

    // Neither answer resolved a route of the data plane's own.
    EXPECT_TRUE(h.identity->calls.empty());
    EXPECT_TRUE(h.recognition.urls.empty());
}

// The first ensure signs in with the cloud id token and stores the returned access token. It
// upserts a member entry carrying the tunnel URL from the fetched profile, without making it
// active.
TEST_F(NasDataPlaneTest, AMemberIsSignedInOnceAndTheNasIdentityIsCompleted)
{
    h.identity->answer(lanUrlA);
    ConnectionProfile own = PlaneHarness::entry().toConnectionProfile();
    own.cloudflare.enabled = true;
    own.cloudflare.url = tunnel;
    h.ownProfile = own;

    const NasPlaneResult first = h.ensure(PlaneHarness::entry());
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(first.client);
    EXPECT_EQ(h.recognition.idTokens, std::vector<QString>{QStringLiteral("cloud-id-token")});
    EXPECT_EQ(h.storedAccess(nasId), QStringLiteral("access-from-sign-in"));

    ASSERT_EQ(h.card->upserts.size(), 1u);
    EXPECT_FALSE(h.card->upserts[0].makeActive);
    EXPECT_EQ(h.card->upserts[0].entry.role, QStringLiteral("member"));
    EXPECT_EQ(h.card->upserts[0].entry.cloudflare.url, tunnel);

    // The next call reuses the session: no second sign-in, no second completion.
    const NasPlaneResult again = h.ensure(PlaneHarness::entry());
    EXPECT_EQ(again.client, first.client);
    EXPECT_EQ(h.recognition.urls.size(), 1u);
    EXPECT_EQ(h.card->upserts.size(), 1u);
}

// An access token already in storage is used as is: no sign-in and no card update.
TEST_F(NasDataPlaneTest, StoredTokensNeedNoSignIn)
{
    h.identity->answer(lanUrlA);
    h.storeTokens(nasId, QStringLiteral("stored-access"));
    const NasPlaneResult reached = h.ensure(PlaneHarness::entry());
    EXPECT_TRUE(reached.ok && reached.client);
    EXPECT_TRUE(h.recognition.urls.empty());
    EXPECT_TRUE(h.card->upserts.empty());
}

// For each failure kind, the route is still ok over lan but without a client, and a retry within
// 299 s does not sign in again. Replacing recognition at 301 s resets its record, so a size of 1
// means one fresh sign-in. A missing cloud id token arms no wait: the ensure after setting one
// signs in at once.
TEST_F(NasDataPlaneTest, FailedSignInsWaitFiveMinutesAndAMissingCloudTokenBlocksNothing)
{
    struct Case {
        const char *name;
        RecognizeResultStatus status;
        bool fails;
    };
    for (const Case &c : {Case{"not a member", RecognizeResultStatus::notFound, false},
                          Case{"two-factor step", RecognizeResultStatus::totpRequired, false},
                          Case{"no answer", RecognizeResultStatus::found, true}}) {
        SCOPED_TRACE(c.name);
        PlaneHarness local;
        local.identity->answer(lanUrlA);
        local.recognition.status = c.status;
        local.recognition.fails = c.fails;

        NasPlaneResult reached = local.ensure(PlaneHarness::entry());
        EXPECT_TRUE(reached.ok);
        EXPECT_FALSE(reached.client);
        EXPECT_EQ(reached.transport, ConnTransport::lan);

        local.advance(299s);
        reached = local.ensure(PlaneHarness::entry());
        EXPECT_TRUE(reached.ok);
        EXPECT_FALSE(reached.client);
        EXPECT_EQ(local.recognition.urls.size(), 1u);

        local.advance(2s);
        local.recognition = ScriptedRecognition{};
        reached = local.ensure(PlaneHarness::entry());
        EXPECT_TRUE(reached.client);
        EXPECT_EQ(local.recognition.urls.size(), 1u);
    }

    h.identity->answer(lanUrlA);
    h.idToken.reset();
    EXPECT_FALSE(h.ensure(PlaneHarness::entry()).client);
    h.idToken = QStringLiteral("now-signed-in");
    EXPECT_TRUE(h.ensure(PlaneHarness::entry()).client);
}

// The sign-in is held until hold completes, so the purge starts while it is in flight. The
// finished ensure fails, and no tokens, session or card entry survive for the purged NAS.
TEST_F(NasDataPlaneTest, ForgettingTheNasDuringItsSignInKeepsNoTokens)
{
    h.identity->answer(lanUrlA);
    h.recognition.hold = std::make_shared<Completion>();
    auto reaching = h.start(PlaneHarness::entry());
    ASSERT_EQ(h.recognition.urls.size(), 1u);

    auto purge = startTask(h.plane().purgeNas(nasId));
    h.recognition.hold->complete();
    h.advance(1s);

    ASSERT_TRUE(reaching->done && purge->done);
    EXPECT_FALSE(reaching->value->ok);
    EXPECT_FALSE(reaching->value->client);
    EXPECT_EQ(h.storedAccess(nasId), std::nullopt);
    EXPECT_FALSE(h.plane().sessionDio(nasId));
    EXPECT_TRUE(h.card->upserts.empty());
}

// The probe answers after 2 s and the network changes at 1 s. Two probes in all means the first
// one plus a single probe shared by the re-pick and the fresh start, and the network generation
// becomes 1.
TEST_F(NasDataPlaneTest, ANetworkChangeDuringResolutionStartsOver)
{
    h.identity->answer(lanUrlA, {.after = 2s});
    auto reaching = h.start(PlaneHarness::entry());
    h.advance(1s);
    h.plane().onNetworkChanged();
    h.advance(5s);

    ASSERT_TRUE(reaching->done);
    EXPECT_TRUE(reaching->value->ok);
    EXPECT_TRUE(reaching->value->client);
    // The first resolution, the re-pick after the change, and the fresh start
    // share one resolution on the new network.
    EXPECT_EQ(h.identity->count(lanUrlA), 2);
    EXPECT_EQ(h.plane().networkGeneration(), 1);
}

// One refused probe keeps the LAN session, and the second makes the NAS unreachable. The loop
// requires the same client for each of the three answers after recovery, so none of them replaces
// the kept session.
TEST_F(NasDataPlaneTest, RouteChangesNeedConfirmation)
{
    h.identity->answer(lanUrlA);
    const NasPlaneResult onLan = h.ensure(PlaneHarness::entry());
    ASSERT_TRUE(onLan.client);

    // Silence once: the session stays.
    h.identity->refuse(lanUrlA);
    NasPlaneResult reached = h.ensure(PlaneHarness::entry());
    EXPECT_TRUE(reached.ok);
    EXPECT_EQ(reached.client, onLan.client);
    EXPECT_EQ(reached.transport, ConnTransport::lan);

    // Silence twice: unreachable.
    reached = h.ensure(PlaneHarness::entry());
    EXPECT_FALSE(reached.ok);

    // Back on the LAN, the kept session serves until the better route is
    // confirmed by three answers in a row.
    h.identity->answer(lanUrlA);
    for (int answer = 1; answer <= 3; ++answer) {
        reached = h.ensure(PlaneHarness::entry());
        EXPECT_TRUE(reached.ok);
        EXPECT_EQ(reached.client, onLan.client) << answer;
    }
}

// After suspendP2pSessions, the P2P session for nasId is gone from both the plane and the P2P
// client, while the LAN session of nas-lan stays.
TEST_F(NasDataPlaneTest, SuspendingKeepsLanSessionsAndDropsDirectOnes)
{
    h.identity->answer(lanUrlA);
    ASSERT_TRUE(h.ensure(PlaneHarness::entry(QStringLiteral("nas-lan"))).client);

    h.storeTokens(nasId, tokenExpiringAt(h.clock->now() + 1h));
    h.p2p->queueConnect(ScriptedP2PClient::opens(4200, QStringLiteral("tok-2")));
    h.health->answer(directUrl);
    const NasPlaneResult direct = h.ensure(PlaneHarness::directEntry());
    ASSERT_EQ(direct.transport, ConnTransport::p2pDirect);

    auto suspended = startTask(h.plane().suspendP2pSessions());
    VirtualClock::settle();
    ASSERT_TRUE(suspended->done);
    EXPECT_TRUE(h.plane().sessionDio(QStringLiteral("nas-lan")));
    EXPECT_FALSE(h.plane().sessionDio(nasId));
    EXPECT_FALSE(h.p2p->sessionFor(nasId));
}

// The two NASes answer on different LAN addresses. purgeNas drops the session and tokens only of
// nasId. purgeAllSessions then drops the kept NAS's session too and raises its purge generation to
// 1.
TEST_F(NasDataPlaneTest, PurgesDropTheRightSessions)
{
    h.identity->answer(lanUrlA);
    h.identity->answer(lanUrlB);
    const CardNasEntry kept = PlaneHarness::entry(QStringLiteral("nas-kept"), {QStringLiteral("10.0.0.3")});
    ASSERT_TRUE(h.ensure(PlaneHarness::entry()).client);
    ASSERT_TRUE(h.ensure(kept).client);

    auto purge = startTask(h.plane().purgeNas(nasId));
    VirtualClock::settle();
    ASSERT_TRUE(purge->done);
    EXPECT_FALSE(h.plane().sessionDio(nasId));
    EXPECT_EQ(h.storedAccess(nasId), std::nullopt);
    EXPECT_TRUE(h.plane().sessionDio(kept.deviceId));
    EXPECT_TRUE(h.storedAccess(kept.deviceId));

    h.plane().purgeAllSessions();
    EXPECT_FALSE(h.plane().sessionDio(kept.deviceId));
    EXPECT_EQ(h.container.read(nasPurgeGenerationsProvider).of(kept.deviceId), 1);
}

// The card lists this NAS and a tombstoned one. The network change drops the session at once.
// After 1 s a new, different client exists, and the tombstoned NAS is never probed.
TEST_F(NasDataPlaneTest, ANetworkChangeReopensTheCardsNases)
{
    h.identity->answer(lanUrlA);
    h.identity->answer(lanUrlB);
    CardNasEntry gone = PlaneHarness::entry(QStringLiteral("nas-gone"), {QStringLiteral("10.0.0.3")});
    gone.tombstoneKind = QStringLiteral("reset");
    h.card->card = AccountCard(std::nullopt, {PlaneHarness::entry(), gone}, std::nullopt);
    const NasPlaneResult before = h.ensure(PlaneHarness::entry());
    ASSERT_TRUE(before.client);
    h.identity->answer(lanUrlA, {.after = 100ms});

    h.plane().onNetworkChanged();
    EXPECT_FALSE(h.plane().sessionDio(nasId));
    h.advance(1s);

    const std::shared_ptr<HttpClient> after = h.plane().sessionDio(nasId);
    EXPECT_TRUE(after);
    EXPECT_NE(after, before.client);
    EXPECT_EQ(h.identity->count(lanUrlB), 0); // tombstoned: left alone
}

// A storage read failing with -1 ends the task with an error rather than a result.
TEST_F(NasDataPlaneTest, FailuresOfStorageReachTheCaller)
{
    h.identity->answer(lanUrlA);
    h.storage.backend->failWith(-1, MemorySecureStorage::Operation::read);
    auto reaching = h.start(PlaneHarness::entry());
    h.advance(1s);
    ASSERT_TRUE(reaching->done);
    EXPECT_TRUE(reaching->error);
}

} // namespace
} // namespace kestrova
