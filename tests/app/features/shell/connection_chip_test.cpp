/*
 * Checks the pure functions behind the shell's connection chip and account label. Each transport
 * maps to a label and a tone, and an offline NAS reachable only over direct peer links reads App
 * only. The account name falls back from the names to the email and then to a fixed word.
 */
#include "features/auth/auth_state.h"
#include "features/shell/connection_chip.h"
#include "features/shell/shell_controller.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Builds a profile for nas-1 with only the p2p, tunnel, custom domain and domain health switches
// set.
ConnectionProfile profileWith(bool p2p, bool tunnel, bool domain, bool domainHealthy)
{
    ConnectionProfile profile;
    profile.deviceId = QStringLiteral("nas-1");
    profile.p2p.enabled = p2p;
    profile.cloudflare.enabled = tunnel;
    profile.customDomain.enabled = domain;
    profile.customDomain.healthy = domainHealthy;
    return profile;
}

TEST(ConnectionChipTest, EachTransportHasItsLabelAndTone)
{
    using T = ConnTransport;
    // Origin and p2pDirect share the Direct label but differ in tone.
    EXPECT_EQ(connectionChipFor(T::origin, std::nullopt, true), (ConnectionChip{"Direct", "info"}));
    EXPECT_EQ(connectionChipFor(T::lan, std::nullopt, true), (ConnectionChip{"Online", "info"}));
    EXPECT_EQ(connectionChipFor(T::customDomain, std::nullopt, true), (ConnectionChip{"Custom domain", "warning"}));
    EXPECT_EQ(connectionChipFor(T::p2pDirect, std::nullopt, true), (ConnectionChip{"Direct", "direct"}));
    EXPECT_EQ(connectionChipFor(T::cloudflare, std::nullopt, true), (ConnectionChip{"Cloudflare", "warning"}));
    EXPECT_EQ(connectionChipFor(T::offline, std::nullopt, true), (ConnectionChip{"Offline", "danger"}));
}

// App only needs all of these: an offline transport, a profile with p2p enabled, no tunnel, no
// healthy custom domain, and hasP2p false.
TEST(ConnectionChipTest, AppOnlyIsAnOfflineNasWhoseOnlyRemoteRouteIsDirect)
{
    const ConnectionChip appOnly{"App only", "neutral"};
    const ConnectionChip offline{"Offline", "danger"};
    const auto chip = [](ConnectionProfile profile, bool hasP2p) {
        return connectionChipFor(ConnTransport::offline, profile, hasP2p);
    };
    EXPECT_EQ(chip(profileWith(true, false, false, false), false), appOnly);
    // An enabled but unhealthy custom domain does not count as a remote route.
    EXPECT_EQ(chip(profileWith(true, false, true, false), false), appOnly);
    EXPECT_EQ(chip(profileWith(true, false, true, true), false), offline);
    EXPECT_EQ(chip(profileWith(true, true, false, false), false), offline);
    EXPECT_EQ(chip(profileWith(false, false, false, false), false), offline);
    // With hasP2p true, the same profile that reads App only above reads Offline.
    EXPECT_EQ(chip(profileWith(true, false, false, false), true), offline);
    EXPECT_EQ(connectionChipFor(ConnTransport::offline, std::nullopt, false), offline);
}

TEST(AccountDisplayNameTest, NamesThenEmailThenAccount)
{
    EXPECT_EQ(accountDisplayName({.firstName = "Ada", .lastName = "Lovelace"}), QStringLiteral("Ada Lovelace"));
    // An empty first name leaves only the last name, with no stray space.
    EXPECT_EQ(accountDisplayName({.email = "a@b.c", .firstName = "", .lastName = "Lovelace"}),
              QStringLiteral("Lovelace"));
    EXPECT_EQ(accountDisplayName({.email = "a@b.c", .firstName = ""}), QStringLiteral("a@b.c"));
    EXPECT_EQ(accountDisplayName({}), QStringLiteral("Account"));
}

} // namespace
} // namespace kestrova
