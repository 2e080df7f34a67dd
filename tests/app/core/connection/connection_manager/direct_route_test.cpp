/*
 * Checks how the connection manager chooses, dials, keeps and drops a direct (P2P) session to a
 * NAS, using ManagerHarness with a scripted P2P client, scripted probes and a controllable clock.
 * Most tests refuse the LAN address so that the direct dial is the route left, then advance the
 * clock to watch backoff, timeouts and repeated checks. Assertions read the dials the scripted
 * client recorded, the sessions it was asked to close, the values written to storage and the log
 * lines the manager produced.
 */
#include "manager_harness.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace testing;

ConnectionProfile directOnly()
{
    return nasProfile({QStringLiteral("10.0.0.2")}, {}, {}, true);
}

TEST(DirectRouteTest, TokensSentWithTheDial)
{
    // Each case stores tokens, starts a fresh harness and checks which tokens the single dial
    // carries.
    struct Case {
        const char *name;
        std::optional<std::chrono::seconds> accessExpiresIn; // none: no access token stored
        std::optional<QString> idToken;
        QString sentAccess;
        std::optional<QString> sentRefresh;
        std::optional<QString> sentId;
    };
    const QString refresh = QStringLiteral("refresh-token");
    // With 30 s left the refresh token goes along, and with 300 s it does not, so the cut-off lies
    // between the two. With no access token the cloud ID token is sent instead.
    const std::vector<Case> cases = {
        {"access expiring in 30 s: the refresh token goes along", 30s, std::nullopt, {}, refresh, std::nullopt},
        {"access expiring in 5 min: no refresh token", 300s, std::nullopt, {}, std::nullopt, std::nullopt},
        {"no access token: the cloud ID token instead", std::nullopt, QStringLiteral("id-token"), QString(),
         std::nullopt, QStringLiteral("id-token")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManagerHarness h;
        QString access;
        if (c.accessExpiresIn)
            access = tokenExpiringAt(h.clock->now() + *c.accessExpiresIn);
        // Tokens are stored per device under keys ending in nas-1. The no-token case stores an
        // empty string, which counts as having no access token.
        h.storage.backend->values()[QStringLiteral("nas_access_token.nas-1")] = access;
        h.storage.backend->values()[QStringLiteral("nas_refresh_token.nas-1")] = refresh;
        h.idToken = c.idToken;
        h.probe->refuse(lanA);
        h.start();
        h.configure(directOnly());
        // With LAN refused, exactly one dial happens during configure.
        ASSERT_EQ(h.p2p->connects.size(), 1u);
        const auto &call = h.p2p->connects[0];
        EXPECT_EQ(call.key, QString());
        EXPECT_EQ(call.details.signalKey, QStringLiteral("sig"));
        // A stored token is sent as it is; otherwise the case's empty expectation applies.
        EXPECT_EQ(call.accessToken, c.accessExpiresIn ? access : c.sentAccess);
        EXPECT_EQ(call.refreshToken, c.sentRefresh);
        EXPECT_EQ(call.idToken, c.sentId);
        // The attempt counter is written at dial time.
        EXPECT_EQ(h.stored(QStringLiteral("p2p_attempts")), QStringLiteral("1"));
    }
}

TEST(DirectRouteTest, NoSignInMeansNoAttempt)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.start();
    h.configure(directOnly());
    EXPECT_TRUE(h.p2p->connects.empty());
    // Without signIn the manager skips the dial and records why.
    EXPECT_EQ(h.skipReason(), QStringLiteral("no stored sign-in for this NAS"));
    EXPECT_EQ(h.p2pLines(), QStringList{QStringLiteral("direct connection not attempted: no stored sign-in for this NAS")});
    // A skipped dial does not count as an attempt.
    EXPECT_FALSE(h.storage.backend->values().contains(QStringLiteral("p2p_attempts")));
    // Checks keep repeating over these 20 s with the same reason.
    h.advance(20s);
    EXPECT_EQ(h.linesWith(QStringLiteral("no stored sign-in")), 1); // logged once while it repeats
}

TEST(DirectRouteTest, SessionThatAnswersAsAnotherNasIsClosedAndBacksOff)
{
    ManagerHarness h;
    h.signIn();
    h.probe->refuse(lanA);
    // The session opens, but the probe through it reports another NAS's identity.
    h.probe->answer(sessionUrl, {.identity = false, .failure = QStringLiteral("answered as a different NAS")});
    h.p2p->queueConnect(ScriptedP2PClient::opens(4100, QStringLiteral("tok-1")));
    P2PConnectTiming timing;
    timing.stages = {{QStringLiteral("gather"), 12}, {QStringLiteral("punch"), 300}};
    // The second dial fails at the signal stage.
    h.p2p->queueConnect(ScriptedP2PClient::fails(P2PFailure::signal));
    h.start();
    h.configure(directOnly());
    // The session is closed, the manager is left in its empty state and no success is recorded.
    EXPECT_EQ(h.state(), NasConnectionState{});
    EXPECT_EQ(h.linesWith(QStringLiteral(
                  "direct session opened but the NAS did not answer through it: answered as a different NAS")),
              1);
    ASSERT_EQ(h.p2p->closedSessions.size(), 1u);
    EXPECT_FALSE(h.storage.backend->values().contains(QStringLiteral("p2p_success")));

    // The first failure arms a 10 s backoff, so after 5 s there is still only one dial.
    h.advance(5s);
    EXPECT_EQ(h.p2p->connects.size(), 1u);
    EXPECT_EQ(h.skipReason(), QStringLiteral("waiting out the backoff from an earlier failure"));
    h.advance(5s); // 10 s after the failure
    EXPECT_EQ(h.p2p->connects.size(), 2u);
    EXPECT_EQ(h.linesWith(QStringLiteral("direct connection failed at stage: signal")), 1);
    // The second failure doubles the wait to 20 s.
    h.advance(15s);
    // 15 s into the 20 s wait there are still two dials; at 20 s the third one goes out.
    EXPECT_EQ(h.p2p->connects.size(), 2u);
    h.advance(5s);
    EXPECT_EQ(h.p2p->connects.size(), 3u);
}

TEST(DirectRouteTest, MissingLibraryStopsDirectAttemptsForGood)
{
    ManagerHarness h;
    h.signIn();
    h.probe->refuse(lanA);
    // The scripted client reports that the P2P library cannot be loaded.
    h.p2p->queueConnect(ScriptedP2PClient::libraryWillNotLoad());
    h.start();
    h.configure(directOnly());
    // One line explains the load failure and one line the resulting skip.
    EXPECT_EQ(h.p2pLines(), (QStringList{
                                QStringLiteral("direct connection unavailable: library will not load: "
                                               "kestrovap2p.dll: cannot open shared object file"),
                                QStringLiteral("direct connection not attempted: direct connection is not available in this build"),
                            }));
    h.advance(60s);
    auto reconnected = startTask(h.manager().reconnect()); // a new episode does not bring it back
    h.advance(60s);
    EXPECT_TRUE(reconnected->done);
    // Two minutes and a reconnect later there is still only the one dial, and no new lines are
    // logged.
    EXPECT_EQ(h.p2p->connects.size(), 1u);
    EXPECT_EQ(h.skipReason(), QStringLiteral("direct connection is not available in this build"));
    EXPECT_EQ(h.p2pLines().size(), 2);
}

TEST(DirectRouteTest, TimingLineAndEstablishedSession)
{
    ManagerHarness h;
    h.signIn();
    h.probe->refuse(lanA);
    h.probe->answer(sessionUrl);
    auto opened = ScriptedP2PClient::opens(4100, QStringLiteral("tok-1"));
    // Stages are given as gather, seal, extra, punch, but the logged line shows punch before
    // extra, so it does not keep the given order. The final true adds the note about having no
    // public address.
    opened.timing = P2PConnectTiming{{{QStringLiteral("gather"), 12}, {QStringLiteral("seal"), 1},
                                      {QStringLiteral("extra"), 5}, {QStringLiteral("punch"), 300}},
                                     std::nullopt,
                                     true};
    h.p2p->queueConnect(opened);
    h.start();
    h.configure(directOnly());
    EXPECT_EQ(h.state().transport, ConnTransport::p2pDirect);
    EXPECT_EQ(h.p2pLines(), (QStringList{
                                QStringLiteral("connect timing: gather=12ms seal=1ms punch=300ms extra=5ms"
                                               " · no public address for this device"),
                                QStringLiteral("direct connection established"),
                            }));
    // Success is counted in storage, and the skip reason clears.
    EXPECT_EQ(h.stored(QStringLiteral("p2p_success")), QStringLiteral("1"));
    EXPECT_EQ(h.skipReason(), std::nullopt);
}

TEST(DirectRouteTest, SecondCheckWantingToDialWhileOneIsInFlightLogsOnce)
{
    ManagerHarness h;
    h.signIn();
    h.probe->answer(lanA);
    // This dial takes 40 s, so it is still running when the next check comes.
    h.p2p->queueConnect(ScriptedP2PClient::opens(4100, QStringLiteral("tok-1"), 40s));
    h.start();
    h.configure(directOnly()); // the LAN wins; the dial goes on in the background
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
    // Refusing the LAN now makes the next check want a direct route.
    h.probe->refuse(lanA);
    h.advance(15s);
    // The check finds the dial from configure still running, logs once and does not start another.
    EXPECT_EQ(h.linesWith(QStringLiteral("another direct-connection attempt is still in flight")), 1);
    EXPECT_EQ(h.p2p->connects.size(), 1u);
}

TEST(DirectRouteTest, DialThatNeverReturnsIsGivenUpAfter60s)
{
    ManagerHarness h;
    h.signIn();
    h.probe->refuse(lanA);
    h.probe->answer(tunnelUrl);
    // A dial that takes an hour, with a tunnel URL as the fallback.
    h.p2p->queueConnect(ScriptedP2PClient::opens(4100, QStringLiteral("tok-1"), std::chrono::hours(1)));
    h.start();
    auto configured = h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl, {}, true));
    h.advance(59s);
    // configure waits 60 s for the dial, not its full hour.
    EXPECT_FALSE(configured->done);
    h.advance(1s);
    EXPECT_TRUE(configured->done);
    EXPECT_EQ(h.linesWith(QStringLiteral("a direct-connection attempt never returned")), 1);
    // After giving up, the tunnel (reported as cloudflare) carries the connection, and the state
    // records that the direct route failed.
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    EXPECT_TRUE(h.state().directFailed);
}

TEST(DirectRouteTest, ConfigureKeepsTheSessionOnlyForTheSameDirectIdentity)
{
    ManagerHarness h;
    h.startOnDirectSession(directOnly());
    EXPECT_EQ(h.state().transport, ConnTransport::p2pDirect);

    auto renamed = directOnly();
    // Only the device name changes.
    renamed.deviceName = QStringLiteral("Renamed");
    h.configure(renamed);
    // The signal key is the same, so the open session and its URL stay and nothing is redialled.
    EXPECT_TRUE(h.p2p->closedSessions.empty());
    EXPECT_EQ(h.state().url, sessionUrl);
    EXPECT_EQ(h.p2p->connects.size(), 1u);

    auto rekeyed = directOnly();
    // A new signal key is a different direct identity, so the old session is closed and a new one
    // opens on port 4101.
    rekeyed.p2p.signalKey = QStringLiteral("sig-2");
    h.probe->answer(QStringLiteral("http://127.0.0.1:4101/tok-2"));
    h.p2p->queueConnect(ScriptedP2PClient::opens(4101, QStringLiteral("tok-2")));
    h.configure(rekeyed);
    ASSERT_EQ(h.p2p->closedSessions.size(), 1u);
    EXPECT_EQ(h.p2p->connects.size(), 2u);
    EXPECT_EQ(h.state().url, QStringLiteral("http://127.0.0.1:4101/tok-2"));
}

TEST(DirectRouteTest, NetworkChangeForgetsTheSessionAndLogsTheNatMapping)
{
    ManagerHarness h;
    // The NAT type the client reports is logged when the network changes.
    h.p2p->natType = QStringLiteral("endpoint_independent");
    h.startOnDirectSession(directOnly());
    EXPECT_EQ(h.state().transport, ConnTransport::p2pDirect);

    // Queued before the change, so the new episode's immediate dial opens a fresh session.
    h.p2p->queueConnect(ScriptedP2PClient::opens(4100, QStringLiteral("tok-1")));
    h.raiseNetworkChange({ConnectivityKind::ethernet});
    EXPECT_EQ(h.linesWith(QStringLiteral("this device's network maps outbound UDP as: endpoint_independent")), 1);
    EXPECT_EQ(h.p2p->closedSessions.size(), 1u);
    EXPECT_EQ(h.p2p->connects.size(), 2u); // a new episode dials again at once
    EXPECT_EQ(h.state().transport, ConnTransport::p2pDirect);
}

TEST(DirectRouteTest, AbandonedCheckArmsTheDirectBackoff)
{
    ManagerHarness h;
    h.signIn();
    // The LAN probe never answers, so the check hangs, and the dial only fails after an hour.
    h.probe->silence(lanA);
    h.p2p->queueConnect(ScriptedP2PClient::fails(P2PFailure::punch, std::chrono::hours(1)));
    h.start();
    h.configure(directOnly());
    h.advance(89s);
    h.probe->refuse(lanA); // the stuck check's probe stays silent
    // At 90 s the manager abandons the stuck check.
    h.advance(1s);
    EXPECT_EQ(h.linesWith(QStringLiteral("stuck for 90s")), 1);
    EXPECT_EQ(h.p2p->connects.size(), 1u);
    // Abandoning the check arms the same 10 s backoff as a failed dial.
    EXPECT_EQ(h.skipReason(), QStringLiteral("waiting out the backoff from an earlier failure"));
    h.advance(5s);
    EXPECT_EQ(h.p2p->connects.size(), 1u);
    h.advance(5s); // 10 s after the abandonment
    EXPECT_EQ(h.p2p->connects.size(), 2u);
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

using namespace testing;

TEST(DirectRouteTest, DialThatOutlivesItsProfileClosesWhatItOpened)
{
    // Each case replaces the profile at 2 s: once while the connect is still running, and once
    // while the NAS is being checked through the opened session.
    struct Case {
        const char *name;
        std::chrono::milliseconds connectTakes;
        std::chrono::milliseconds probeTakes;
    };
    // Replaced while the library connects, and while the NAS is asked through the new session.
    const std::vector<Case> cases = {{"during the connect", 4s, 0ms}, {"during the check through it", 1s, 4s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManagerHarness h;
        h.signIn();
        // Gives nas-2 a stored access token of its own.
        h.storage.backend->values()[QStringLiteral("nas_access_token.nas-2")] = QStringLiteral("access-2");
        h.probe->refuse(lanA);
        // The probe through the session answers only after probeTakes.
        h.probe->answer(sessionUrl, {.after = c.probeTakes});
        h.p2p->queueConnect(ScriptedP2PClient::opens(4100, QStringLiteral("tok-1"), c.connectTakes));
        h.start();
        h.configure(directOnly());
        h.advance(2s);

        auto other = nasProfile({QStringLiteral("10.0.0.3")});
        other.deviceId = QStringLiteral("nas-2");
        h.probe->answer(lanB);
        h.configure(other);
        h.advance(10s);
        // The new profile's LAN URL wins. The late session is closed and no longer held, and it is
        // never reported as established.
        EXPECT_EQ(h.state().url, lanB);
        ASSERT_EQ(h.p2p->closedSessions.size(), 1u);
        EXPECT_FALSE(h.p2p->session());
        EXPECT_EQ(h.linesWith(QStringLiteral("direct connection established")), 0);
    }
}

} // namespace
} // namespace kestrova
