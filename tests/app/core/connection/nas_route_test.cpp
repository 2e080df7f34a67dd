/*
 * Checks what each NasRoute reset clears and keeps, and how long the P2P health watch tolerates
 * silence. The first test fills every piece of route state, applies one reset, and compares what
 * survives against a table row. The second traces the silence window on virtual time.
 */
#include "core/connection/nas_route.h"

#include "support/memory_secure_storage.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::MemorySecureStorage;
using testing::VirtualClock;

// What a route still holds after a reset.
struct Kept {
    // One flag per piece of route state. True means the reset under test must leave it in place.
    bool session;
    bool p2pHealth;
    bool recognitionCooldown;
    bool p2pWait;
    bool p2pFailures;
    bool hysteresis;
    bool lanHintAttempts;
    bool ensureInFlight;
    bool dialInFlight;
};

struct Case {
    const char *name;
    std::function<void(NasRoute &)> reset;
    Kept kept;
};

TEST(NasRouteTest, EachResetKeepsWhatItMust)
{
    // Rows follow the field order of Kept. For example, "network changed" clears everything except
    // the recognition cooldown and the dial in flight.
    const std::vector<Case> cases{
        {"forget", &NasRoute::forget, {false, false, false, false, false, false, false, true, true}},
        {"purge session", &NasRoute::purgeSession, {false, false, false, false, true, true, true, true, true}},
        {"reset P2P cooldowns", &NasRoute::resetP2pCooldowns, {true, true, true, false, false, false, false, true, true}},
        {"suspend P2P", &NasRoute::suspendP2p, {false, false, true, false, true, true, true, true, true}},
        {"network changed", &NasRoute::networkChanged, {false, false, true, false, false, false, false, false, true}},
        {"drop session", &NasRoute::dropSession, {false, false, true, true, true, true, true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        const Timestamp now = clock.now();
        MemorySecureStorage storage;
        NasTokenStore tokens(storage);
        NasRoute route(tokens, QStringLiteral("nas-2"));
        ScopedTokenStore *const store = &route.tokens();

        // Each setter below fills one piece of state, so every flag reads true before the reset.
        route.setSession(NasRoute::Session{{}, QStringLiteral("http://10.0.0.2:7070"), nullptr, ConnTransport::lan});
        route.watchP2pHealth(now);
        route.coolRecognitionUntil(now + 300s);
        // Arming counts a failure and starts a wait. P2P failures and the wait are therefore
        // checked separately.
        route.armP2pBackoff(now);
        // A first evaluation commits at once, so the stability policy holds a committed transport.
        route.stability().evaluate(ConnTransport::lan);
        route.lanHints().advance(now);
        route.setEnsureInFlight(std::make_shared<SharedResult<NasPlaneResult>>());
        route.setDialInFlight(std::make_shared<Completion>());

        c.reset(route);

        EXPECT_EQ(route.session().has_value(), c.kept.session);
        EXPECT_EQ(route.watchesP2pHealth(), c.kept.p2pHealth);
        EXPECT_EQ(route.recognitionCoolingDown(now), c.kept.recognitionCooldown);
        EXPECT_EQ(route.p2pBackingOff(now), c.kept.p2pWait);
        EXPECT_EQ(route.p2pBackoff().failures() > 0, c.kept.p2pFailures);
        EXPECT_EQ(route.stability().committed().has_value(), c.kept.hysteresis);
        EXPECT_EQ(route.lanHints().attempts() > 0, c.kept.lanHintAttempts);
        EXPECT_EQ(route.ensureInFlight() != nullptr, c.kept.ensureInFlight);
        EXPECT_EQ(route.dialInFlight() != nullptr, c.kept.dialInFlight);
        // No reset replaces the route's token store; the same object is still handed out.
        EXPECT_EQ(&route.tokens(), store);
    }
}

TEST(NasRouteTest, ASessionFoundOpenIsHeardFromAtItsFirstCheckOnly)
{
    VirtualClock clock;
    MemorySecureStorage storage;
    NasTokenStore tokens(storage);
    NasRoute route(tokens, QStringLiteral("nas-2"));
    const Timestamp start = clock.now();

    route.watchP2pHealth(start);
    // A second watch does not restart the count, so silence is still measured from start.
    route.watchP2pHealth(start + 20s); // already watched: the silence goes on
    EXPECT_FALSE(route.p2pSilentTooLong(start + 29s));
    // The silence limit is inclusive at 30 s: 29 s is fine and 30 s is too long.
    EXPECT_TRUE(route.p2pSilentTooLong(start + 30s));

    route.p2pAnswered(start + 30s);
    // An answer restarts the window, so 59 s is only 29 s since the answer.
    EXPECT_FALSE(route.p2pSilentTooLong(start + 59s));
}

} // namespace
} // namespace kestrova
