/*
 * Tests how the connection manager picks and keeps a route among the LAN, the tunnel, a custom
 * domain and a direct peer-to-peer session. A configure call races the profile's routes. Later
 * checks on the virtual clock confirm the current route, mark it as verifying while it is silent,
 * or move to a better or surviving route. A move to a better route takes three agreeing checks and
 * a move to a worse one takes two. Log lines, skip reasons and the scripted P2P client's records
 * show why a direct dial ran or was skipped.
 */
#include "manager_harness.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace testing;

TEST(RouteResolutionTest, TunnelCarriesDirectFailedOnlyAfterADirectFailure)
{
    // One row: whether the profile advertises direct access, whether the harness has a P2P client,
    // and the expected directFailed flag and skip reason.
    struct Case {
        const char *name;
        bool p2pEnabled;
        bool client;
        bool directFailed;
        std::optional<QString> skip;
    };
    const std::vector<Case> cases = {
        {"NAS without direct access", false, true, false, QStringLiteral("this NAS does not advertise direct access")},
        {"no P2P client", true, false, false, QStringLiteral("direct-connection library unavailable on this build")},
        {"direct attempt failed", true, true, true, std::nullopt},
    };
    // In every row the LAN refuses and the tunnel answers, so the tunnel wins. Only the row where
    // a dial ran and failed sets directFailed and logs the punch stage.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManagerHarness h(c.client);
        h.signIn();
        h.probe->refuse(lanA);
        h.probe->answer(tunnelUrl);
        h.start();
        h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl, {}, c.p2pEnabled));
        EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
        EXPECT_EQ(h.state().url, tunnelUrl);
        EXPECT_EQ(h.state().directFailed, c.directFailed);
        // verifying must be clear, because the tunnel has just answered.
        EXPECT_FALSE(h.state().verifying);
        EXPECT_EQ(h.skipReason(), c.skip);
        EXPECT_EQ(h.linesWith(QStringLiteral("direct connection failed at stage: punch")), c.directFailed ? 1 : 0);
    }
}

TEST(RouteResolutionTest, BackgroundDialThatSucceedsAfterTheLanWonIsClosed)
{
    ManagerHarness h;
    h.signIn();
    // The LAN answers after 50 ms, while the dial opens a session only after 2 s, so the LAN wins
    // the race first.
    h.probe->answer(lanA, {.after = 50ms});
    h.probe->answer(sessionUrl);
    h.p2p->queueConnect(ScriptedP2PClient::opens(4100, QStringLiteral("tok-1"), 2s));
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl, {}, true));
    h.advance(100ms);
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
    ASSERT_EQ(h.p2p->connects.size(), 1u);

    // The late session that opens at about 2 s is closed, which leaves no live session and keeps
    // the route on the LAN.
    h.advance(3s);
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
    ASSERT_EQ(h.p2p->closedSessions.size(), 1u);
    EXPECT_EQ(h.p2p->closedSessions[0].loopbackBase(), sessionUrl);
    EXPECT_FALSE(h.p2p->session());

    // Only the first check of an episode dials alongside the race.
    h.advance(20s);
    EXPECT_EQ(h.p2p->connects.size(), 1u);
}

TEST(RouteResolutionTest, SilentLiveSessionIsVerifyingThenTornDownAndTheTunnelTakesOver)
{
    ManagerHarness h;
    h.probe->answer(tunnelUrl);
    // startOnDirectSession leaves a live session. The tunnel is set to answer so it is ready when
    // the session dies.
    h.startOnDirectSession(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl, {}, true));
    EXPECT_EQ(h.state().transport, ConnTransport::p2pDirect);
    EXPECT_EQ(h.state().url, sessionUrl);
    EXPECT_EQ(h.linesWith(QStringLiteral("direct connection established")), 1);

    // The session stops answering from here on, and the times below count from this point.
    h.probe->refuse(sessionUrl);
    h.advance(10s);
    EXPECT_EQ(h.state().transport, ConnTransport::p2pDirect);
    // After 10 s of silence the session is kept but marked verifying.
    EXPECT_TRUE(h.state().verifying);
    h.advance(15s);
    EXPECT_EQ(h.linesWith(QStringLiteral("live direct connection missed a health check")), 1);
    // The tunnel is not probed while the session is still within its 30 s allowance.
    EXPECT_EQ(h.probe->count(tunnelUrl), 0);

    h.advance(5s); // 30 s of silence
    EXPECT_EQ(h.linesWith(QStringLiteral("live direct connection torn down after 30s without an answer")), 1);
    EXPECT_EQ(h.p2p->closedSessions.size(), 1u);
    // The teardown closes the session, and the tunnel is probed for the first time.
    EXPECT_EQ(h.probe->count(tunnelUrl), 1);
    EXPECT_EQ(h.state().transport, ConnTransport::p2pDirect); // a worse route needs two checks in a row

    h.advance(5s);
    // The second check, at 35 s, moves to the tunnel and records that the direct route failed.
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    EXPECT_TRUE(h.state().directFailed);
    EXPECT_EQ(h.skipReason(), QStringLiteral("waiting out the backoff from an earlier failure"));
    // There is no redial yet, because the back-off started at the 30 s teardown.
    EXPECT_EQ(h.p2p->connects.size(), 1u);
    h.advance(5s); // the back-off of 10 s ended: a new dial
    EXPECT_EQ(h.p2p->connects.size(), 2u);
}

TEST(RouteResolutionTest, LiveSessionThatAnswersAgainIsLoggedAsRecovered)
{
    ManagerHarness h;
    // The profile has no tunnel, so the session is the only remote route.
    h.startOnDirectSession(nasProfile({QStringLiteral("10.0.0.2")}, {}, {}, true));
    h.probe->refuse(sessionUrl);
    h.advance(10s);
    EXPECT_TRUE(h.state().verifying);
    h.probe->answer(sessionUrl);
    h.advance(5s);
    EXPECT_FALSE(h.state().verifying);
    // The silence is counted from the refusal to the first check that is answered, 15 s later.
    EXPECT_EQ(h.linesWith(QStringLiteral("live direct connection recovered after 15s without an answer")), 1);
}

TEST(RouteResolutionTest, RouteDecisionsAreLoggedWithoutTheSessionsToken)
{
    ManagerHarness h;
    h.startOnDirectSession(nasProfile({QStringLiteral("10.0.0.2")}, {}, {}, true));
    // The LAN becomes available while the direct session is live.
    h.probe->answer(lanA);
    h.advance(15s);
    ASSERT_EQ(h.state().transport, ConnTransport::lan);

    const QStringList lines = h.log.messages(QStringLiteral("connection"));
    EXPECT_TRUE(lines.contains(QStringLiteral("route: p2pDirect")));
    // The first two checks that find the LAN only log it; the third drops the session and
    // switches.
    EXPECT_EQ(lines.count(QStringLiteral("check found lan http://10.0.0.2:7070; keeping p2pDirect until it is confirmed")), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("live direct session dropped for lan http://10.0.0.2:7070")));
    EXPECT_TRUE(lines.contains(QStringLiteral("route: lan http://10.0.0.2:7070")));
    // Every log line of every category, not only connection, is scanned for the text tok-1.
    for (const QString &line : h.log.messages())
        EXPECT_FALSE(line.contains(QStringLiteral("tok-1"))) << line.toStdString();
}

TEST(RouteResolutionTest, TunnelIsKeptThroughThirtySecondsOfSilence)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.probe->answer(tunnelUrl);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    // The single probe of the tunnel comes from the first race.
    EXPECT_EQ(h.probe->count(tunnelUrl), 1);

    // An answer less than 3 s old spares the probe.
    h.advance(1s);
    // Configuring again 1 s later reuses the tunnel's fresh answer instead of probing.
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    EXPECT_EQ(h.probe->count(tunnelUrl), 1);

    h.probe->refuse(tunnelUrl);
    h.advance(9s);
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    // The check at 10 s finds no answer and marks the tunnel verifying without leaving it.
    EXPECT_TRUE(h.state().verifying);
    h.advance(20s); // 30 s without an answer: the tunnel is gone
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    h.advance(5s);
    // Five seconds later the tunnel is dropped. With nothing else answering, the state becomes the
    // default offline state.
    EXPECT_EQ(h.state(), NasConnectionState{});
}

TEST(RouteResolutionTest, NasAnswersThroughTheTunnelSpareItsProbe)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.probe->answer(tunnelUrl);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    h.advance(4s);
    // A reply the app received from the tunnel's host counts as an answer, so the check at 5 s
    // skips its probe.
    h.manager().nasAnswered(QUrl(tunnelUrl + QStringLiteral("/api/v1/files")));
    h.advance(1s);
    EXPECT_EQ(h.probe->count(tunnelUrl), 1);
    // A host that only begins with the tunnel host's text is a different host and spares nothing,
    // so the check at 10 s probes again.
    h.manager().nasAnswered(QUrl(QStringLiteral("https://home.tunnel.example.evil/api/v1/files")));
    h.advance(5s);
    EXPECT_EQ(h.probe->count(tunnelUrl), 2);
}

TEST(RouteResolutionTest, LanComingBackIsAdoptedOnTheThirdCheck)
{
    ManagerHarness h;
    // Records every published state so that the number of changes can be checked.
    h.recordPublished();
    h.probe->refuse(lanA);
    h.probe->answer(tunnelUrl);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);

    h.probe->answer(lanA);
    // Two checks that find the LAN are not enough to leave the tunnel.
    h.advance(10s);
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    h.advance(5s);
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
    EXPECT_EQ(h.state().url, lanA);
    ASSERT_EQ(h.published.size(), 2u); // each change once
}

TEST(RouteResolutionTest, CustomDomainIsRacedWithTheLan)
{
    ManagerHarness h;
    // The custom domain answers at 100 ms, before the LAN at 500 ms, and wins the race.
    h.probe->answer(lanA, {.after = 500ms});
    h.probe->answer(domainUrl, {.after = 100ms});
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl, QStringLiteral("nas.example.org")));
    h.advance(1s);
    EXPECT_EQ(h.state().transport, ConnTransport::customDomain);
    EXPECT_EQ(h.state().url, domainUrl);
}

TEST(RouteResolutionTest, ProfileIsCompletedFromTheAccountCardAtMostEvery30s)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.probe->answer(tunnelUrl);
    // The account card knows the tunnel and a custom domain marked unhealthy.
    auto card = nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl, QStringLiteral("nas.example.org"));
    card.customDomain.healthy = false; // not raced, but known
    h.card = card;
    h.start();
    // The configured profile has only a LAN address. The card fills in the tunnel, which then wins
    // because the LAN refuses.
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    EXPECT_EQ(h.cardReads, 1);
    ASSERT_TRUE(h.manager().profile());
    EXPECT_EQ(h.manager().profile()->cloudflare.url, tunnelUrl);
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    const auto persisted = ConnectionProfile::fromJson(Json::parse(h.stored(QStringLiteral("cached_connection_profile")).toStdString()));
    // The unhealthy domain is still kept in the cached profile.
    EXPECT_EQ(persisted.customDomain.domain, QStringLiteral("nas.example.org"));
    // Counts the writes of the cached-profile key through the storage backend.
    const auto writes = [&] {
        return h.storage.backend->writtenKeys().count(QStringLiteral("cached_connection_profile"));
    };
    EXPECT_EQ(writes(), 1);

    // Still incomplete (no direct-access data), but the card is read at most every 30 s.
    h.advance(30s);
    // At exactly 30 s the card is not read again. The read at 35 s comes from the first check
    // after the interval has passed.
    EXPECT_EQ(h.cardReads, 1);
    h.advance(5s);
    EXPECT_EQ(h.cardReads, 2);
    EXPECT_EQ(writes(), 1); // nothing new to store
}

TEST(RouteResolutionTest, NothingAnsweringAndNothingFoundIsOffline)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.probe->refuse(tunnelUrl);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    // The default state means offline with no route.
    EXPECT_EQ(h.state(), NasConnectionState{});
    // A failed first race starts a search at once.
    EXPECT_EQ(h.rediscoveries.size(), 1u);
}

} // namespace
} // namespace kestrova
