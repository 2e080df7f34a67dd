// Direct sessions and LAN hints of the account's other NASes.

#include "plane_harness.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace testing;

// Stores an access token for nasId that stays valid for an hour, so direct dials here have
// credentials. Tests that need other tokens build their own PlaneHarness.
class DataPlaneRoutesTest : public ::testing::Test {
protected:
    void SetUp() override { h.storeTokens(nasId, tokenExpiringAt(h.clock->now() + 1h)); }

    PlaneHarness h;
};

TEST_F(DataPlaneRoutesTest, AFailedDialWaitsForItsBackoff)
{
    // Scripts the first dial to fail while punching through; ensure reports not ok after exactly
    // one connect.
    h.p2p->queueConnect(ScriptedP2PClient::fails(P2PFailure::punch));
    EXPECT_FALSE(h.ensure(PlaneHarness::directEntry()).ok);
    ASSERT_EQ(h.p2p->connects.size(), 1u);

    // Within the first back-off (10 s) no dial starts.
    h.advance(5s);
    EXPECT_FALSE(h.ensure(PlaneHarness::directEntry()).ok);
    EXPECT_EQ(h.p2p->connects.size(), 1u);

    // 5 s plus 6 s is 11 s, past the 10 s back-off, so this ensure dials again. The health answer
    // makes the new session usable.
    h.advance(6s);
    h.p2p->queueConnect(ScriptedP2PClient::opens(4200, QStringLiteral("tok-2")));
    h.health->answer(directUrl);
    h.ensure(PlaneHarness::directEntry());
    EXPECT_EQ(h.p2p->connects.size(), 2u);
    EXPECT_TRUE(h.p2p->sessionFor(nasId));
}

// The session opens but its health check never answers. Ensure fails, closes the session for nasId
// and arms the back-off, so 5 s later nothing is dialled.
TEST_F(DataPlaneRoutesTest, ADirectSessionThatNeverAnswersIsClosedAndBacksOff)
{
    h.p2p->queueConnect(ScriptedP2PClient::opens(4200, QStringLiteral("tok-2")));
    EXPECT_FALSE(h.ensure(PlaneHarness::directEntry()).ok);
    EXPECT_EQ(h.p2p->closeCalls, std::vector<QString>{nasId});
    EXPECT_FALSE(h.p2p->sessionFor(nasId));
    h.advance(5s);
    EXPECT_FALSE(h.ensure(PlaneHarness::directEntry()).ok);
    EXPECT_EQ(h.p2p->connects.size(), 1u);
}

// Each ensure probes the session, so two calls give two health checks and reuse one connect. After
// refusals start, 20 s of silence is within the 30 s grace and the client is kept. At 31 s the
// session is closed, and the back-off it arms means no redial on that same call.
TEST_F(DataPlaneRoutesTest, AHealthySessionIsReusedAndASilentOneGetsItsGrace)
{
    h.p2p->queueConnect(ScriptedP2PClient::opens(4200, QStringLiteral("tok-2")));
    h.health->answer(directUrl);
    const NasPlaneResult first = h.ensure(PlaneHarness::directEntry());
    ASSERT_EQ(first.transport, ConnTransport::p2pDirect);

    const NasPlaneResult again = h.ensure(PlaneHarness::directEntry());
    EXPECT_EQ(again.client, first.client);
    EXPECT_EQ(h.p2p->connects.size(), 1u);
    EXPECT_EQ(h.health->count(directUrl), 2);

    // Silent for less than 30 s: kept. Past 30 s: closed and backed off.
    h.health->refuse(directUrl);
    h.advance(20s);
    EXPECT_EQ(h.ensure(PlaneHarness::directEntry()).client, first.client);
    EXPECT_TRUE(h.p2p->sessionFor(nasId));
    h.advance(11s);
    h.ensure(PlaneHarness::directEntry());
    EXPECT_FALSE(h.p2p->sessionFor(nasId));
    EXPECT_EQ(h.p2p->connects.size(), 1u);
}

// Captures log output and requires the open and invalidate lines under the dataplane category. It
// also requires that no line in any category carries the session token tok-2.
TEST_F(DataPlaneRoutesTest, RouteDecisionsAreLoggedWithoutTheSessionsToken)
{
    LogCapture log;
    h.p2p->queueConnect(ScriptedP2PClient::opens(4200, QStringLiteral("tok-2")));
    h.health->answer(directUrl);
    ASSERT_EQ(h.ensure(PlaneHarness::directEntry()).transport, ConnTransport::p2pDirect);
    h.plane().invalidate(nasId);

    const QStringList lines = log.messages(QStringLiteral("dataplane"));
    EXPECT_TRUE(lines.contains(QStringLiteral("NAS nas-2: session opened over p2pDirect")));
    EXPECT_TRUE(lines.contains(QStringLiteral("NAS nas-2: session invalidated")));
    for (const QString &line : log.messages())
        EXPECT_FALSE(line.contains(QStringLiteral("tok-2"))) << line.toStdString();
}

// The first dial opens only after 2 s; the network changes at 1 s. By 4 s the old dial has
// finished and closed session 4200 without arming a back-off. The restarted resolution dialled
// 4201 at once, so there are two connects and the caller gets p2pDirect over the new session.
TEST_F(DataPlaneRoutesTest, ANetworkChangeDuringADialClosesTheNewSessionWithoutBackoff)
{
    h.p2p->queueConnect(ScriptedP2PClient::opens(4200, QStringLiteral("tok-2"), 2s));
    h.health->answer(directUrl);
    auto reaching = h.start(PlaneHarness::directEntry());
    h.advance(1s);
    h.plane().onNetworkChanged();
    h.p2p->queueConnect(ScriptedP2PClient::opens(4201, QStringLiteral("tok-3")));
    h.health->answer(QStringLiteral("http://127.0.0.1:4201/tok-3"));
    h.advance(3s);

    // The dial of the old network closed what it opened and armed nothing:
    // the fresh start dialled at once.
    ASSERT_TRUE(reaching->done);
    EXPECT_EQ(h.p2p->connects.size(), 2u);
    EXPECT_EQ(h.p2p->closedSessions, (std::vector<P2PSession>{P2PSession{4200, QStringLiteral("tok-2")}}));
    EXPECT_EQ(reaching->value->transport, ConnTransport::p2pDirect);
    EXPECT_EQ(h.p2p->sessionFor(nasId), (P2PSession{4201, QStringLiteral("tok-3")}));
}

// A token that expires within 30 s is sent with its refresh token, and one valid for an hour is
// sent alone. Without a stored sign-in, the access token is empty and the cloud id token goes
// along instead. Each case uses a fresh harness, so the fixture's tokens do not apply.
TEST_F(DataPlaneRoutesTest, CredentialsSentWithTheOffer)
{
    struct Case {
        const char *name;
        std::optional<std::chrono::seconds> expiresIn; // none: no stored sign-in
        bool withRefresh;
        bool withIdToken;
    };
    for (const Case &c : {Case{"expires in 30 s", 30s, true, false}, Case{"expires in an hour", 3600s, false, false},
                          Case{"no sign-in", std::nullopt, false, true}}) {
        SCOPED_TRACE(c.name);
        PlaneHarness local;
        if (c.expiresIn)
            local.storeTokens(nasId, tokenExpiringAt(local.clock->now() + *c.expiresIn), QStringLiteral("refresh-2"));
        local.ensure(PlaneHarness::directEntry());
        ASSERT_EQ(local.p2p->connects.size(), 1u);
        const ScriptedP2PClient::ConnectCall &call = local.p2p->connects[0];
        EXPECT_EQ(call.key, nasId);
        EXPECT_EQ(call.details.signalKey, QStringLiteral("signal-key"));
        // The access token is empty exactly when no sign-in was stored.
        EXPECT_EQ(call.accessToken.isEmpty(), !c.expiresIn.has_value());
        EXPECT_EQ(call.refreshToken, c.withRefresh ? std::optional(QStringLiteral("refresh-2")) : std::nullopt);
        EXPECT_EQ(call.idToken, c.withIdToken ? std::optional(QStringLiteral("cloud-id-token")) : std::nullopt);
    }
}

// With neither stored tokens nor a cloud id token, ensure fails without dialling. Once an id token
// exists, the next ensure dials at once, which shows the refused attempt armed no back-off.
TEST_F(DataPlaneRoutesTest, WithoutTokensOrCloudIdentityNothingIsDialledOrArmed)
{
    PlaneHarness local;
    local.idToken.reset();
    EXPECT_FALSE(local.ensure(PlaneHarness::directEntry()).ok);
    EXPECT_TRUE(local.p2p->connects.empty());

    local.idToken = QStringLiteral("cloud-id-token");
    local.ensure(PlaneHarness::directEntry());
    EXPECT_EQ(local.p2p->connects.size(), 1u);
}

// LAN hints: the NAS is reached over its tunnel while this computer may be on
// its network.
class DataPlaneLanHintsTest : public DataPlaneRoutesTest {
protected:
    // The identity probe answers only at the tunnel, so entry is reached over cloudflare. The
    // profile fetched from the NAS lists three other LAN addresses on port 7071 as candidates to
    // probe.
    void SetUp() override
    {
        DataPlaneRoutesTest::SetUp();
        h.identity->answer(tunnel);
        ConnectionProfile own = entry.toConnectionProfile();
        own.lan.ips = {QStringLiteral("192.168.1.7"), QStringLiteral("192.168.1.8"), QStringLiteral("192.168.1.9")};
        own.lan.port = 7071;
        h.ownProfile = own;
    }

    // Starts from the tunnel entry with two stored LAN addresses and a registry key; the test on
    // the stored list checks both are kept.
    CardNasEntry entry = [] {
        CardNasEntry made = PlaneHarness::tunnelEntry();
        made.lan.ips = {QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")};
        made.registryKey = QStringLiteral("reg-2");
        return made;
    }();
};

TEST_F(DataPlaneLanHintsTest, TheSecondOfThreeCandidatesLeadsTheStoredList)
{
    h.identity->answer(QStringLiteral("http://192.168.1.8:7071"));
    const NasPlaneResult reached = h.ensure(entry);
    ASSERT_EQ(reached.transport, ConnTransport::cloudflare);

    ASSERT_EQ(h.card->upserts.size(), 1u);
    const CardNasEntry &stored = h.card->upserts[0].entry;
    EXPECT_FALSE(h.card->upserts[0].makeActive);
    EXPECT_EQ(stored.lan.ips, (QStringList{QStringLiteral("192.168.1.8"), QStringLiteral("10.0.0.2"),
                                           QStringLiteral("10.0.0.3")}));
    EXPECT_EQ(stored.lan.port, 7071);
    EXPECT_EQ(stored.registryKey, QStringLiteral("reg-2"));
    EXPECT_EQ(stored.role, QStringLiteral("member"));
    EXPECT_EQ(stored.cloudflare.url, tunnel);
    EXPECT_EQ(h.identity->count(QStringLiteral("http://192.168.1.9:7071")), 0);
}

TEST_F(DataPlaneLanHintsTest, RefreshesWaitLongerUntilAnAddressAnswers)
{
    // Advances the clock, runs one ensure, and returns the running total of profile fetches.
    const auto fetchesAfter = [&](std::chrono::seconds wait) {
        h.advance(wait);
        h.ensure(entry);
        return h.profileFetches;
    };
    // Fetches come at 0, then after 10, 30, 120 and 600 s. The next waits 600 s again (599 s is
    // not enough), so the wait stops growing at 600 s.
    EXPECT_EQ(fetchesAfter(0s), 1);
    EXPECT_EQ(fetchesAfter(9s), 1);
    EXPECT_EQ(fetchesAfter(1s), 2);
    EXPECT_EQ(fetchesAfter(29s), 2);
    EXPECT_EQ(fetchesAfter(1s), 3);
    EXPECT_EQ(fetchesAfter(120s), 4);
    EXPECT_EQ(fetchesAfter(600s), 5);
    EXPECT_EQ(fetchesAfter(599s), 5);
    EXPECT_EQ(fetchesAfter(1s), 6);

    // Once an address answers, that fetch stores one upsert and the next fetch comes after only 10
    // s, so the schedule starts over.
    h.identity->answer(QStringLiteral("http://192.168.1.7:7071"));
    EXPECT_EQ(fetchesAfter(600s), 7);
    EXPECT_EQ(h.card->upserts.size(), 1u);
    EXPECT_EQ(fetchesAfter(10s), 8);
}

// With a link that is neither local kind, ensure fetches nothing. After switching to wifi, 9 s is
// still too early and 10 s fetches once, so the skipped attempt still counted as the first slot of
// the schedule.
TEST_F(DataPlaneLanHintsTest, AwayFromAnyLocalLinkNothingIsProbedButTheScheduleAdvances)
{
    for (const ClientLink link : {ClientLink::other, ClientLink::none}) {
        SCOPED_TRACE(static_cast<int>(link));
        PlaneHarness local;
        local.storeTokens(nasId, tokenExpiringAt(local.clock->now() + 1h));
        local.identity->answer(tunnel);
        local.ownProfile = h.ownProfile;
        local.link = link;
        local.ensure(entry);
        EXPECT_EQ(local.profileFetches, 0);

        local.link = ClientLink::wifi;
        local.advance(9s);
        local.ensure(entry);
        EXPECT_EQ(local.profileFetches, 0);
        local.advance(1s);
        local.ensure(entry);
        EXPECT_EQ(local.profileFetches, 1);
    }
}

} // namespace
} // namespace kestrova
