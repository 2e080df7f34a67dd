/*
 * Tests how file transfers hold the connection manager on its current route. Transfers mark pieces
 * by key with transferPieceStarted and transferPieceEnded, report progress by URL, and may be
 * stopped. A better route is adopted only once every registered transfer is between pieces and no
 * confirmed bytes arrived within the last 10 s. A piece end runs a fresh check whose result can
 * switch the route at once, and a dead route is left whatever holds it.
 */
#include "manager_harness.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace testing;

// The addresses of these two ints serve as two distinct transfer keys; their values are not used.
int uploadA = 1;
int uploadB = 2;
const ConnectionManager::TransferKey first = &uploadA;
const ConnectionManager::TransferKey second = &uploadB;

// An upload URL on the tunnel's host, so its progress counts as use of the current route.
const QUrl tunnelUpload(tunnelUrl + QStringLiteral("/api/v1/uploads/u1"));

// A NAS reached over the tunnel while its LAN address is down.
struct OnTunnel : ManagerHarness {
    OnTunnel()
    {
        probe->refuse(lanA);
        probe->answer(tunnelUrl);
        start();
        configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    }

    // Advances in one-second steps, reporting upload progress on `uri` every second.
    void uploadFor(std::chrono::seconds duration, const QUrl &uri = tunnelUpload, bool confirmed = false)
    {
        // Progress is reported before each step, so the last report comes one second before the
        // loop ends.
        for (auto second = 0s; second < duration; second += 1s) {
            manager().transferProgressed(uri, confirmed);
            advance(1s);
        }
    }
};

TEST(TransferHoldTest, LanIsAdoptedAtThePieceBoundary)
{
    OnTunnel h;
    ASSERT_EQ(h.state().transport, ConnTransport::cloudflare);
    h.manager().transferPieceStarted(first);
    h.probe->answer(lanA);
    h.uploadFor(21s);
    // Checks over 21 s found the LAN answering, but the open piece holds the tunnel.
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    const int lanProbes = h.probe->count(lanA);

    // Ending the piece returns a task, and settling the clock lets it finish.
    auto ended = startTask(h.manager().transferPieceEnded(first));
    VirtualClock::settle();
    EXPECT_TRUE(ended->done);
    // The piece end made exactly one new LAN probe and switched on its result, without waiting for
    // three checks.
    EXPECT_EQ(h.probe->count(lanA), lanProbes + 1);
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
}

TEST(TransferHoldTest, EveryTransferMustBeAtABoundary)
{
    OnTunnel h;
    h.manager().transferPieceStarted(first);
    h.manager().transferPieceStarted(second);
    h.probe->answer(lanA);
    h.uploadFor(16s);
    // Only the first transfer reaches a boundary; the second is still inside its piece.
    startTask(h.manager().transferPieceEnded(first));
    h.uploadFor(5s);
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    startTask(h.manager().transferPieceEnded(second));
    VirtualClock::settle();
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
}

TEST(TransferHoldTest, RecentlyReceivedBytesBlockTheSwitchForTenSeconds)
{
    OnTunnel h;
    h.manager().transferPieceStarted(first);
    // The piece ends at once, so only the received bytes can hold the route here.
    startTask(h.manager().transferPieceEnded(first));
    h.probe->answer(lanA);
    // Confirmed progress on a content URL of the tunnel, last reported at 15 s.
    h.uploadFor(16s, QUrl(tunnelUrl + QStringLiteral("/api/v1/files/f1/content")), true);
    h.advance(4s); // received 5 s ago
    startTask(h.manager().transferPieceEnded(first));
    VirtualClock::settle();
    // The switch at the piece end is refused, because bytes arrived 5 s ago.
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    h.advance(5s); // 10 s after the last bytes nothing holds the route
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
}

TEST(TransferHoldTest, ProgressOfAnotherNasHoldsNothing)
{
    OnTunnel h;
    h.manager().transferPieceStarted(first);
    h.probe->answer(lanA);
    // Progress on another tunnel host is not use of the current route, so the usual third check
    // switches despite the open piece.
    h.uploadFor(15s, QUrl(QStringLiteral("https://other.tunnel.example/api/v1/uploads/u1")));
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
}

TEST(TransferHoldTest, StoppingTheLastTransferWhileBytesArriveKeepsTheHold)
{
    OnTunnel h;
    h.manager().transferPieceStarted(first);
    h.probe->answer(lanA);
    h.uploadFor(16s, QUrl(tunnelUrl + QStringLiteral("/api/v1/files/f1/content")), true);
    // Stopping removes the transfer, but the confirmed bytes from 15 s still hold the route.
    h.manager().transferStopped(first);
    h.advance(4s); // the check at 20 s still holds
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    h.advance(5s);
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
}

TEST(TransferHoldTest, ASlowCheckAfterAPieceEndLeavesTheSwitchPending)
{
    OnTunnel h;
    h.manager().transferPieceStarted(first);
    h.probe->answer(lanA);
    h.uploadFor(16s);
    // The next LAN answer comes only after 6 s.
    h.probe->answer(lanA, {.after = 6s});
    auto ended = startTask(h.manager().transferPieceEnded(first));
    h.advance(5s);
    // The piece end completes after 5 s without waiting for its slow check.
    EXPECT_TRUE(ended->done);
    h.manager().transferPieceStarted(first);
    h.advance(1s); // the slow check ends inside the next piece and publishes nothing
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);

    h.probe->answer(lanA);
    h.uploadFor(2s);
    const int lanProbes = h.probe->count(lanA);
    startTask(h.manager().transferPieceEnded(first));
    VirtualClock::settle();
    // The next piece end makes its own probe and switches on it.
    EXPECT_EQ(h.probe->count(lanA), lanProbes + 1);
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
}

TEST(TransferHoldTest, HoldNeverDelaysAMoveAwayFromADeadRoute)
{
    ManagerHarness h;
    h.probe->answer(lanA);
    h.probe->answer(tunnelUrl);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    // The LAN answers, so configure settles on the LAN.
    ASSERT_EQ(h.state().transport, ConnTransport::lan);
    h.manager().transferPieceStarted(first);
    h.probe->refuse(lanA);
    for (int second = 0; second < 10; ++second) {
        h.manager().transferProgressed(QUrl(lanA + QStringLiteral("/api/v1/uploads/u1")));
        h.advance(1s);
    }
    // Within 10 s the refused LAN is left for the tunnel, even though a piece is open and progress
    // arrives on the LAN.
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
}

TEST(TransferHoldTest, NoDirectDialWhileATransferHoldsTheRoute)
{
    ManagerHarness h;
    h.signIn();
    h.probe->refuse(lanA);
    h.probe->answer(tunnelUrl);
    // The first dial fails at the punch stage, which leaves the tunnel in use.
    h.p2p->queueConnect(ScriptedP2PClient::fails(P2PFailure::punch));
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl, {}, true));
    ASSERT_EQ(h.p2p->connects.size(), 1u);
    h.manager().transferPieceStarted(first);
    for (int second = 0; second < 15; ++second) {
        h.manager().transferProgressed(tunnelUpload);
        h.advance(1s);
    }
    // 15 s of progress on the tunnel pass without a redial.
    EXPECT_EQ(h.p2p->connects.size(), 1u);
    EXPECT_EQ(h.skipReason(), QStringLiteral("a file transfer is using the current connection"));
    h.manager().transferStopped(first);
    h.advance(5s);
    // After the transfer stops, a dial follows within 5 s.
    EXPECT_EQ(h.p2p->connects.size(), 2u);
}

TEST(TransferHoldTest, ANewEpisodeWaitsForTheNextBoundary)
{
    OnTunnel h;
    h.manager().transferPieceStarted(first);
    // The transfer is at a boundary before the reconnect.
    startTask(h.manager().transferPieceEnded(first));
    h.uploadFor(2s);
    // reconnect starts a new episode, and it finishes within a second of progress.
    auto reconnected = startTask(h.manager().reconnect());
    h.uploadFor(1s);
    EXPECT_TRUE(reconnected->done);

    // At a boundary before the episode, the transfer now counts as inside a piece.
    h.probe->answer(lanA);
    h.uploadFor(16s);
    // The transfer holds the tunnel through 16 s of LAN answers, as if it were inside a piece.
    EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
    startTask(h.manager().transferPieceEnded(first));
    VirtualClock::settle();
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
}

} // namespace
} // namespace kestrova
