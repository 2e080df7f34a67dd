/*
 * Tests the helpers used to hand sign-in between the web application and a NAS. These cover
 * matching a host hint against a connection profile, one-shot hints held in the container,
 * building handoff addresses, a single-use human check token, and asking a serving NAS whether it
 * is unclaimed. Most helpers are pure functions checked directly. The unclaimed probe runs against
 * a fake NAS whose discovery replies and delays the test sets, with virtual time standing in for
 * its five-second limit.
 */
#include "core/identity/handoff_step.h"
#include "core/identity/handoff_urls.h"
#include "core/identity/human_check_gate.h"
#include "core/identity/nas_hint.h"
#include "core/identity/nas_origin_unclaimed.h"
#include "core/identity/profile_matches_host.h"
#include "nas/fake_nas.h"
#include "platform/state/container.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::DiscoveryReply;
using testing::DiscoveryRoutes;
using testing::FakeNasIdentity;
using testing::runTask;

// A profile with a tunnel URL, a custom domain and two LAN addresses, one of them an upper-case
// IPv6 address, to exercise case-insensitive matching.
ConnectionProfile reachableProfile()
{
    ConnectionProfile profile;
    profile.deviceId = QStringLiteral("nas-1");
    profile.lan.ips = {QStringLiteral("192.168.1.20"), QStringLiteral("FD00::5")};
    profile.cloudflare.url = QStringLiteral("https://home.tunnel.example/");
    profile.customDomain.domain = QStringLiteral("files.example.org");
    return profile;
}

TEST(HandoffHintsTest, ProfileMatchesItsTunnelDomainAndLanHostsInAnyCase)
{
    struct Row {
        const char *hint;
        bool matches;
    };
    // Case differences still match. A parent domain, a shorter IP address and a full URL with a
    // scheme do not, so a hint must be a bare host equal to one of the profile's hosts.
    for (const Row &row : {Row{"HOME.Tunnel.example", true}, Row{"files.example.org", true},
                           Row{"Files.Example.ORG", true}, Row{"192.168.1.20", true}, Row{"fd00::5", true},
                           Row{"", false}, Row{"tunnel.example", false}, Row{"192.168.1.2", false},
                           Row{"https://home.tunnel.example", false}}) {
        SCOPED_TRACE(row.hint);
        EXPECT_EQ(profileMatchesHost(reachableProfile(), QString::fromUtf8(row.hint)), row.matches);
    }
    EXPECT_FALSE(profileMatchesHost(ConnectionProfile(), QString())); // nothing matches an empty hint
    // hostOf drops the port and the path; an IPv6 bracket that is never closed gives an empty
    // host.
    EXPECT_EQ(hostOf(QStringLiteral("nas.example:8443/x")), QStringLiteral("nas.example"));
    EXPECT_EQ(hostOf(QStringLiteral("http://[::1")), QString());
}

TEST(HandoffHintsTest, HintsAreTakenOnce)
{
    Container container;
    // Seeds the initial hints in the container, as if the app had been started with them.
    container.overrideWithValue(initialNasHintProvider, std::optional<QString>(QStringLiteral("nas.example")));
    container.overrideWithValue(initialHandoffStepProvider, std::optional<HandoffStep>(HandoffStep::deleteAccount));
    NasHint &hint = container.read(nasHintProvider);
    int changes = 0;
    QObject::connect(&hint, &NasHint::changed, [&changes] { ++changes; });
    EXPECT_EQ(hint.take(), QStringLiteral("nas.example"));
    EXPECT_FALSE(hint.take());
    // take hands the value out once and then gives none; the change signal fires only for the take
    // that emptied it.
    EXPECT_EQ(changes, 1);

    HandoffStepHint &step = container.read(handoffStepHintProvider);
    EXPECT_EQ(step.take(), HandoffStep::deleteAccount);
    EXPECT_FALSE(step.take());

    // This build supplies no hints and needs no human check.
    Container plain;
    // A container with no overrides has no hints, no handoff host and no required human check.
    EXPECT_FALSE(plain.read(nasHintProvider).value());
    EXPECT_FALSE(plain.read(handoffStepHintProvider).take());
    EXPECT_FALSE(plain.read(signInHandoffHostProvider));
    EXPECT_FALSE(plain.read(humanCheckRequiredProvider));
}

TEST(HandoffHintsTest, HandoffAddressesCarryTheNasAndTheStep)
{
    EXPECT_EQ(handoffStepWireName(HandoffStep::e2eeRecovery), QStringLiteral("e2ee-recovery"));
    EXPECT_EQ(handoffStepWireName(HandoffStep::deleteAccount), QStringLiteral("delete-account"));

    // The NAS value contains "&next=x", which must stay encoded inside the nas parameter instead
    // of becoming a separate next parameter, as the next line checks.
    const QUrl signIn = signInHandoffUrl(QStringLiteral("nas.example&next=x"));
    EXPECT_EQ(signIn.scheme(), QStringLiteral("https"));
    EXPECT_EQ(QUrlQuery(signIn).queryItemValue(QStringLiteral("nas"), QUrl::FullyDecoded),
              QStringLiteral("nas.example&next=x"));
    EXPECT_FALSE(QUrlQuery(signIn).hasQueryItem(QStringLiteral("next")));
    // The phone handoff carries the step under next, using its wire name.
    const QUrl phone = phoneStepHandoffUrl(QStringLiteral("nas.example"), HandoffStep::e2eeRecovery);
    EXPECT_EQ(QUrlQuery(phone).queryItemValue(QStringLiteral("next")), QStringLiteral("e2ee-recovery"));

    EXPECT_FALSE(nasHandoffHost(std::nullopt));
    // The web application's own address does not count as a NAS host.
    EXPECT_FALSE(nasHandoffHost(signIn.toString(QUrl::RemoveQuery))); // the web application itself
    // The host comes back lower-cased, with the scheme and port removed.
    EXPECT_EQ(nasHandoffHost(QStringLiteral("https://NAS.example:8443")), QStringLiteral("nas.example"));
}

TEST(HandoffHintsTest, HumanCheckTokenIsConsumedOnce)
{
    // Built with false, so no check is required; consume gives none until a token is set and then
    // returns that token only once.
    HumanCheckGate gate(false);
    EXPECT_FALSE(gate.required());
    EXPECT_FALSE(gate.consume());
    gate.setToken(QStringLiteral("tok"));
    EXPECT_EQ(gate.consume(), QStringLiteral("tok"));
    EXPECT_FALSE(gate.consume());
}

TEST(HandoffHintsTest, ServingNasIsUnclaimedOnlyWhenItSaysSo)
{
    testing::VirtualClock clock;
    testing::FakeNas nas;
    DiscoveryRoutes &discovery = nas.discovery();
    const std::string path = DiscoveryRoutes::claimInfoPath;
    // Each ask runs the probe to completion against the fake NAS's base URL.
    const auto ask = [&] { return runTask(fetchNasOriginUnclaimed(clock, nas.baseUrl())); };

    // The fake's default identity is claimed.
    EXPECT_FALSE(ask()); // "claimed"
    FakeNasIdentity identity = discovery.identity();
    identity.claimStatus = "unclaimed";
    discovery.setIdentity(identity);
    EXPECT_TRUE(ask());
    // Only a successful reply whose JSON object carries the unclaimed status counts: an error
    // status, a JSON array or plain text all give false.
    for (const DiscoveryReply &reply : {DiscoveryReply{503, R"({"status":"unclaimed"})"},
                                        DiscoveryReply{200, R"(["unclaimed"])"}, DiscoveryReply{200, "unclaimed"}}) {
        SCOPED_TRACE(reply.body);
        discovery.setReply(path, reply);
        EXPECT_FALSE(ask());
    }
    // Clears the reply override so later replies come from the identity again.
    discovery.setReply(path, std::nullopt);

    // A NAS that takes longer than 5 s counts as not unclaimed.
    discovery.setDelay(path, 30s);
    // The reply is delayed 30 s, but 5 s of virtual time must end the probe with false instead of
    // an error.
    auto slow = testing::startTask(fetchNasOriginUnclaimed(clock, nas.baseUrl()));
    clock.advance(5s);
    ASSERT_TRUE(testing::waitUntil([&] { return slow->done; }));
    EXPECT_EQ(slow->value, false);
    // Resets the delay so the fake NAS answers at once again.
    discovery.setDelay(path, 0ms);
}

} // namespace
} // namespace kestrova
