/*
 * Covers three transport policies on virtual time. TransportStabilityPolicy publishes a transport
 * only after a run of matching observations: three to move to a better one and two to a worse one
 * by default, with hold delaying only upgrades. LiveTransportHealth turns time since the last
 * answer or progress into verifying and teardown states. P2pBackoffPolicy doubles its waits under
 * two ceilings and starts over once a connection survives long enough.
 */
#include "core/connection/live_transport_health.h"
#include "core/connection/p2p_backoff_policy.h"
#include "core/connection/transport_stability_policy.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using T = ConnTransport;

// Observed transport, whether upgrades are held back, and the transport the policy must publish
// for it.
struct Step {
    ConnTransport observed;
    bool hold;
    ConnTransport published;
};

void run(TransportStabilityPolicy &policy, std::initializer_list<Step> steps)
{
    int index = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(::testing::Message() << "observation " << ++index << ": " << connTransportName(step.observed).toStdString());
        // Compares names, not enum values, so a failure prints readable transports.
        EXPECT_EQ(connTransportName(policy.evaluate(step.observed, step.hold)), connTransportName(step.published));
    }
}

TransportStabilityPolicy committedTo(ConnTransport transport)
{
    // The first evaluation commits immediately, leaving a policy with that transport and no
    // candidate.
    TransportStabilityPolicy policy;
    policy.evaluate(transport);
    return policy;
}

TEST(TransportStabilityPolicyTest, FirstObservationIsPublishedAtOnce)
{
    TransportStabilityPolicy policy;
    EXPECT_FALSE(policy.committed());
    run(policy, {{T::cloudflare, true, T::cloudflare}});
    EXPECT_EQ(policy.committed(), T::cloudflare);
}

TEST(TransportStabilityPolicyTest, ThreeToUpgradeTwoToDowngrade)
{
    auto up = committedTo(T::cloudflare);
    // By default LAN ranks above the tunnel, so moving to it is an upgrade, published on the third
    // LAN. Afterwards the candidate and streak are cleared.
    run(up, {{T::lan, false, T::cloudflare}, {T::lan, false, T::cloudflare}, {T::lan, false, T::lan}});
    EXPECT_FALSE(up.candidate());
    EXPECT_EQ(up.streak(), 0);

    auto down = committedTo(T::lan);
    // The move to the tunnel is a downgrade and goes through on the second observation.
    run(down, {{T::cloudflare, false, T::lan}, {T::cloudflare, false, T::cloudflare}});
}

TEST(TransportStabilityPolicyTest, ChangingCandidateRestartsTheCount)
{
    auto policy = committedTo(T::cloudflare);
    run(policy, {{T::lan, false, T::cloudflare},
                 {T::p2pDirect, false, T::cloudflare},
                 {T::lan, false, T::cloudflare},
                 {T::cloudflare, false, T::cloudflare},
                 {T::lan, false, T::cloudflare},
                 {T::lan, false, T::cloudflare}});
    // Each change of candidate, or seeing the committed transport again, restarts the count. Only
    // the last two LAN observations count.
    EXPECT_EQ(policy.candidate(), T::lan);
    EXPECT_EQ(policy.streak(), 2);
}

TEST(TransportStabilityPolicyTest, HoldDelaysUpgradesOnlyAndTheCountGoesOn)
{
    auto policy = committedTo(T::cloudflare);
    // Held observations still build the streak. The first unheld LAN, the fourth in the run, is
    // published at once.
    run(policy, {{T::lan, true, T::cloudflare},
                 {T::lan, true, T::cloudflare},
                 {T::lan, true, T::cloudflare},
                 {T::lan, false, T::lan}});

    auto dying = committedTo(T::lan);
    // Hold does not slow a downgrade: offline is published on its second observation.
    run(dying, {{T::offline, true, T::lan}, {T::offline, true, T::offline}});
}

TEST(TransportStabilityPolicyTest, ResetPublishesTheNextObservationWhateverItIs)
{
    auto policy = committedTo(T::lan);
    policy.evaluate(T::cloudflare);
    policy.reset();
    EXPECT_FALSE(policy.committed() || policy.candidate());
    // With nothing committed, offline is published at once. A single LAN then falls short of the
    // three an upgrade needs.
    run(policy, {{T::offline, false, T::offline}, {T::lan, false, T::offline}});
}

TEST(TransportStabilityPolicyTest, CustomRankAndCounts)
{
    // A rank of its own: here the tunnel is preferred over the LAN.
    TransportStabilityPolicy policy([](ConnTransport t) { return t == T::cloudflare ? 0 : 1; }, 2, 1);
    policy.evaluate(T::lan);
    // The lower rank wins: two tunnel observations upgrade, and one LAN observation downgrades at
    // once.
    run(policy, {{T::cloudflare, false, T::lan}, {T::cloudflare, false, T::cloudflare}, {T::lan, false, T::lan}});
}

TEST(LiveTransportHealthTest, SilenceThresholdsInVirtualTime)
{
    testing::VirtualClock clock;
    LiveTransportHealth health;
    // Before any answer, nothing counts as silent, verifying or dead.
    EXPECT_EQ(health.silentFor(clock.now()), 0us);
    EXPECT_FALSE(health.isVerifying(clock.now()) || health.shouldTearDown(clock.now())
                 || health.answeredWithin(clock.now()));

    // The first answer returns no silence, since none was measured yet.
    EXPECT_FALSE(health.answered(clock.now()));
    clock.advance(2900ms);
    // The thresholds: answered within 3 s, verifying from 3 s, and teardown at 30 s (3 s + 27 s).
    EXPECT_TRUE(health.answeredWithin(clock.now()));
    EXPECT_FALSE(health.isVerifying(clock.now()));
    clock.advance(100ms);
    EXPECT_FALSE(health.answeredWithin(clock.now()));
    EXPECT_TRUE(health.isVerifying(clock.now()));
    EXPECT_FALSE(health.shouldTearDown(clock.now()));
    clock.advance(27s);
    EXPECT_TRUE(health.shouldTearDown(clock.now()));

    // An answer returns the silence it ended (30 s) and leaves verifying.
    EXPECT_EQ(health.answered(clock.now()), std::optional<Microseconds>(30s));
    EXPECT_FALSE(health.isVerifying(clock.now()));
    health.reset();
    clock.advance(1h);
    // After reset, even an hour without answers raises nothing.
    EXPECT_FALSE(health.isVerifying(clock.now()) || health.shouldTearDown(clock.now()));
}

TEST(LiveTransportHealthTest, ProgressKeepsTheRouteOutOfVerifying)
{
    testing::VirtualClock clock;
    LiveTransportHealth health;
    health.answered(clock.now());
    clock.advance(5s);
    health.progressed(clock.now());
    clock.advance(2s);
    // Progress is newer than the answer, so silence is counted from it: 2 s, still under the 3 s
    // verifying mark.
    EXPECT_EQ(health.silentFor(clock.now()), 2s);
    EXPECT_FALSE(health.isVerifying(clock.now()));
    // The answer that follows ends the silence counted from the progress.
    EXPECT_EQ(health.answered(clock.now()), std::optional<Microseconds>(2s));

    clock.advance(4s);
    // Silence is counted from whichever is newer, progress or answer. Here the answer is 4 s old,
    // past 3 s, so the route is verifying.
    health.progressed(clock.now() - 10s); // older than the answer: the answer counts
    EXPECT_TRUE(health.isVerifying(clock.now()));
    health.progressed(clock.now());
    EXPECT_FALSE(health.isVerifying(clock.now()));
    health.clearProgress();
    // Clearing progress falls back to the last answer, which is 4 s old.
    EXPECT_TRUE(health.isVerifying(clock.now()));
    EXPECT_TRUE(health.lastAnswer());
}

std::vector<long> waits(P2pBackoffPolicy &policy, int count)
{
    std::vector<long> seconds;
    for (int i = 0; i < count; ++i)
        seconds.push_back(long(std::chrono::duration_cast<std::chrono::seconds>(policy.arm()).count()));
    return seconds;
}

TEST(P2pBackoffPolicyTest, WaitsDoubleUpToTheCeilingsAndSurvivalStartsOver)
{
    P2pBackoffPolicy policy;
    // Waits double from 10 s. The first five are capped at 60 s, then the cap rises to 300 s.
    EXPECT_EQ(waits(policy, 9), (std::vector<long>{10, 20, 40, 60, 60, 120, 240, 300, 300}));
    EXPECT_EQ(policy.failures(), 9);

    testing::VirtualClock clock;
    policy.connected(clock.now());
    clock.advance(30s);
    policy.connected(clock.now()); // a later report does not move the start
    clock.advance(29s);
    // Only 59 s since the first report: short of survival, so the next wait stays 300 s.
    policy.tick(clock.now());
    EXPECT_EQ(waits(policy, 1), std::vector<long>{300});

    policy.connected(clock.now());
    clock.advance(60s);
    // That arm forgot the earlier connection, so survival counts from this new report. 60 s later
    // the failures reset and waits start again at 10 s.
    policy.tick(clock.now());
    EXPECT_EQ(policy.failures(), 0);
    EXPECT_EQ(waits(policy, 2), (std::vector<long>{10, 20}));
}

TEST(P2pBackoffPolicyTest, FailureForgetsTheConnectionAndOtherParametersApply)
{
    testing::VirtualClock clock;
    P2pBackoffPolicy policy;
    policy.connected(clock.now());
    clock.advance(50s);
    policy.arm();
    // A failure clears the connection start, so ticking later cannot reset the count.
    EXPECT_FALSE(policy.connectedAt());
    clock.advance(20s);
    policy.tick(clock.now());
    // One failure remains, so the next wait is the second step, 20 s.
    EXPECT_EQ(policy.nextWait(), 20s);

    P2pBackoffPolicy media({.floor = 15s, .ceiling = 60s, .raisedCeiling = 60s, .failureCeilingThreshold = 5,
                            .survivalThreshold = 60s});
    // With the floor 15 s and both ceilings 60 s, the waits double twice and stay at 60 s.
    EXPECT_EQ(waits(media, 7), (std::vector<long>{15, 30, 60, 60, 60, 60, 60}));
}

} // namespace
} // namespace kestrova
