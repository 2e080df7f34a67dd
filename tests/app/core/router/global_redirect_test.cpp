/*
 * Table tests for globalRedirect, which maps RedirectFacts and a location to an optional new
 * location, where nullopt means stay. World holds the mutable inputs. factsOf wraps them in
 * callbacks capturing world by reference, so later changes to world are seen, and the sign-in gate
 * delegates to resolveAuthRedirect. The tests cover the sign-in and desktop rules, the order of
 * the recovery gate, local file screens, one-shot handoff hints and desktop-only sync routes.
 */
#include "core/router/global_redirect.h"
#include "features/auth/auth_redirect.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using S = AuthStatus;

// Defaults describe a desktop with the selection on the active NAS and no recovery pending.
struct World {
    AuthState auth;
    bool recovery = false;
    bool acknowledged = false;
    bool selectionOnActive = true;
    bool desktop = true;
    QString topLocation;
    std::optional<HandoffStep> handoff;
};

RedirectFacts factsOf(World &world)
{
    RedirectFacts facts;
    facts.topLocation = world.topLocation;
    facts.recoveryPresent = world.recovery;
    facts.recoveryAcknowledged = [&world] { return world.acknowledged; };
    facts.selectionOnActiveNas = [&world] { return world.selectionOnActive; };
    facts.signInGate = [&world](const QString &path) { return resolveAuthRedirect(world.auth, path); };
    facts.fullyAuthenticated = world.auth.isFullyAuthenticated();
    facts.desktop = world.desktop;
    // std::exchange hands out the pending handoff step and clears it, so each hint can redirect
    // only once.
    facts.takeHandoffStep = [&world] { return std::exchange(world.handoff, std::nullopt); };
    return facts;
}

AuthState state(S status, bool phoneVerified = true)
{
    // Phone verification defaults to done, so only cases that pass false reach the phone rule.
    return AuthState{.status = status, .phoneVerified = phoneVerified};
}

struct Case {
    AuthState auth;
    const char *location;
    const char *answer; // nullptr: stay
};

TEST(GlobalRedirectTest, TheSignInGateAndTheDesktopRules)
{
    // Loading sends everything but /splash to /splash. Signed out, /otp, profile completion,
    // shares, /open/local and viewer ids with lowercase hex stay, while "local:0A1B" with
    // uppercase hex goes to /login. Fully signed in, sign-in pages return to "/", backup pages and
    // /offline go to /settings, and /recovery goes to "/".
    const Case cases[] = {
        {state(S::loading), "/files", "/splash"},
        {state(S::loading), "/splash", nullptr},
        {state(S::unauthenticated), "/", "/login"},
        {state(S::unauthenticated), "/otp", nullptr},
        {state(S::unauthenticated), "/profile-completion", nullptr},
        {state(S::unauthenticated), "/s/abc", nullptr},
        {state(S::unauthenticated), "/media/viewer/local:0a1b", nullptr},
        {state(S::unauthenticated), "/open/local/t1", nullptr},
        {state(S::unauthenticated), "/media/viewer/local:0A1B", "/login"},
        // The phone rule comes before the profile and two-factor rules.
        {state(S::needsProfile, false), "/profile-completion", "/verify-phone"},
        {state(S::totpRequired, false), "/otp", nullptr},
        {state(S::needsProfile), "/", "/profile-completion"},
        {state(S::totpSetupRequired), "/", "/totp-setup"},
        {state(S::totpRequired), "/settings", "/totp-verify"},
        {state(S::firebaseOnly), "/settings/profile/delete-account", nullptr},
        {state(S::firebaseOnly), "/setup/pi", nullptr},
        {state(S::firebaseOnly), "/discovery/connect/qr-scan", nullptr},
        {state(S::firebaseOnly), "/files", "/discovery"},
        {state(S::fullyAuthenticated), "/login", "/"},
        {state(S::fullyAuthenticated), "/otp", "/"},
        {state(S::fullyAuthenticated), "/totp-verify", "/"},
        {state(S::fullyAuthenticated), "/splash", "/"},
        {state(S::fullyAuthenticated), "/totp-setup", nullptr},
        {state(S::fullyAuthenticated), "/discovery", nullptr},
        {state(S::fullyAuthenticated), "/files/browse/d?nas=n", nullptr},
        {state(S::fullyAuthenticated), "/backups/new/destination", "/settings"},
        {state(S::fullyAuthenticated), "/backups/1", "/settings"},
        {state(S::fullyAuthenticated), "/offline", "/settings"},
        {state(S::fullyAuthenticated), "/settings/sync", nullptr},
        {state(S::fullyAuthenticated), "/recovery", "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        // Each case starts from a fresh World with only its auth state set and an empty top
        // location.
        World world{.auth = c.auth};
        const auto answer = globalRedirect(factsOf(world), QString::fromLatin1(c.location));
        EXPECT_EQ(answer, c.answer ? std::optional(QString::fromLatin1(c.answer)) : std::nullopt);
    }
}

TEST(GlobalRedirectTest, TheRecoveryGateComesBeforeSignInButAfterLocalFiles)
{
    World world{.auth = state(S::unauthenticated), .recovery = true};
    // With recovery pending on the active NAS, even an allowed share link goes to /recovery before
    // the sign-in gate is asked.
    EXPECT_EQ(globalRedirect(factsOf(world), "/s/abc"), QStringLiteral("/recovery"));
    EXPECT_EQ(globalRedirect(factsOf(world), "/recovery"), std::nullopt);
    // Local files are checked before the recovery gate and stay.
    EXPECT_EQ(globalRedirect(factsOf(world), "/open/local/t1"), std::nullopt);

    world.selectionOnActive = false; // the dashboard shows another NAS
    // With the selection on another NAS, the recovery gate does not apply and the share link stays
    // under the sign-in rules.
    EXPECT_EQ(globalRedirect(factsOf(world), "/s/abc"), std::nullopt);
    EXPECT_EQ(globalRedirect(factsOf(world), "/recovery"), std::nullopt);

    world.selectionOnActive = true;
    world.acknowledged = true;
    EXPECT_EQ(globalRedirect(factsOf(world), "/recovery"), std::nullopt);
    // Once recovery is acknowledged, /recovery is no longer forced and other paths fall through to
    // the sign-in gate.
    EXPECT_EQ(globalRedirect(factsOf(world), "/files"), QStringLiteral("/login"));
}

TEST(GlobalRedirectTest, TheLocationALocalFileScreenShowsStays)
{
    World world{.auth = state(S::unauthenticated), .topLocation = QStringLiteral("/media/pdf/local:ab?page=2")};
    // The location currently shown on top stays even when signed out. A different pdf path still
    // goes to /login.
    EXPECT_EQ(globalRedirect(factsOf(world), "/media/pdf/local:ab?page=2"), std::nullopt);
    EXPECT_EQ(globalRedirect(factsOf(world), "/media/pdf/other"), QStringLiteral("/login"));
}

TEST(GlobalRedirectTest, TheHandOffHintActsOnceAndOnlyWhenFullySignedIn)
{
    World world{.auth = state(S::firebaseOnly), .handoff = HandoffStep::deleteAccount};
    // Not fully signed in, the hint is left untaken for later.
    EXPECT_EQ(globalRedirect(factsOf(world), "/discovery"), std::nullopt);
    EXPECT_TRUE(world.handoff.has_value());

    world.auth = state(S::fullyAuthenticated);
    EXPECT_EQ(globalRedirect(factsOf(world), "/"), QStringLiteral("/settings/profile/delete-account"));
    // The hint was consumed by the previous call, so the same location now stays.
    EXPECT_EQ(globalRedirect(factsOf(world), "/"), std::nullopt);

    world.handoff = HandoffStep::e2eeRecovery;
    EXPECT_EQ(globalRedirect(factsOf(world), "/files"), QStringLiteral("/settings/encryption/phone-recovery"));
}

TEST(GlobalRedirectTest, SyncRoutesNeedADesktop)
{
    World world{.auth = state(S::fullyAuthenticated), .desktop = false};
    // Without a desktop, sync routes go back to /settings.
    EXPECT_EQ(globalRedirect(factsOf(world), "/settings/sync/pairs"), QStringLiteral("/settings"));
}

} // namespace
} // namespace kestrova
