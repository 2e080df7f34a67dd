/*
 * Checks the connection-state building blocks in isolation. It covers which connection rungs a NAS
 * profile and the platform make eligible, and the fixed names and preference positions of
 * transports. It also covers that every field of NasConnectionState takes part in equality, that
 * StateNotifier signals only when the published value changes, and that two settable providers
 * start empty. Profiles are built from JSON literals, so each case reads as the profile JSON it
 * describes.
 */
#include "core/connection/conn_rung.h"
#include "core/connection/connection_providers.h"
#include "core/nas/connection_profile.h"
#include "core/nas/nas_connection_state.h"
#include "platform/state/container.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kestrova {
namespace {

// Indexes the table by each rung's enum value, so the table must list the names in ConnRung's
// declaration order and cover every value it can hold.
QStringList names(const std::vector<ConnRung> &rungs)
{
    static const char *const text[] = {"origin", "lan", "customDomain", "p2pDirect", "cloudflare"};
    QStringList out;
    for (ConnRung rung : rungs)
        out.append(QString::fromLatin1(text[static_cast<int>(rung)]));
    return out;
}

// Parses the literal and builds the profile from it, so a case can state its profile as JSON text.
ConnectionProfile profile(const char *text)
{
    return ConnectionProfile::fromJson(Json::parse(text));
}

TEST(EligibleRungsTest, CandidatesFollowTheProfileAndThePlatform)
{
    // Enables all four profile rungs at once: a LAN address, an enabled and healthy custom domain,
    // P2P, and a tunnel with an https URL.
    const char *everything = R"({"lan":{"ips":["192.168.1.2"]},
        "custom_domain":{"domain":"nas.example.org","enabled":true,"healthy":true},
        "p2p":{"enabled":true},"cloudflare":{"enabled":true,"url":"https://t.example.net"}})";
    // One row per platform and profile combination; origin is the page origin passed on web, and
    // rungs are the expected names in order.
    struct Case {
        const char *name;
        bool hasP2pClient;
        bool isWeb;
        const char *profile;
        std::optional<QString> origin;
        QStringList rungs;
    };
    // The P2P rung needs a P2P client on the desktop. On web, origin takes the place of lan and
    // p2pDirect is dropped even with a client. A custom domain needs both a domain and health. A
    // tunnel needs to be enabled with an https URL, but its health is ignored. Each expected list
    // also fixes the order origin, lan, customDomain, p2pDirect, cloudflare.
    const Case cases[] = {
        {"desktop with P2P client", true, false, everything, {}, {"lan", "customDomain", "p2pDirect", "cloudflare"}},
        {"desktop without P2P client", false, false, everything, {}, {"lan", "customDomain", "cloudflare"}},
        {"web with origin", true, true, everything, QStringLiteral("https://app.example"),
         {"origin", "customDomain", "cloudflare"}},
        {"unhealthy custom domain", true, false,
         R"({"custom_domain":{"domain":"d","enabled":true,"healthy":false}})", {}, {}},
        {"custom domain without domain", true, false, R"({"custom_domain":{"enabled":true,"healthy":true}})", {},
         {}},
        {"unhealthy tunnel counts", true, false,
         R"({"cloudflare":{"enabled":true,"healthy":false,"url":"https://t"}})", {}, {"cloudflare"}},
        {"plain http tunnel", true, false, R"({"cloudflare":{"enabled":true,"url":"http://t"}})", {}, {}},
        {"disabled tunnel", true, false, R"({"cloudflare":{"enabled":false,"url":"https://t"}})", {}, {}},
        {"disabled P2P", true, false, R"({"p2p":{"enabled":false,"signal_key":"s"}})", {}, {}},
        {"empty profile", true, false, "{}", {}, {}},
    };
    for (const Case &c : cases) {
        // Labels any failure with the case name so a broken row can be told apart from the others.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(eligibleRungs(c.hasP2pClient, c.isWeb, profile(c.profile), c.origin)), c.rungs);
    }
}

TEST(ConnTransportTest, NamesAndPreferenceOrder)
{
    // Lists every transport in preference order, so the loop requires position i for the i-th
    // entry and places offline last, at 5.
    const ConnTransport all[] = {ConnTransport::origin,    ConnTransport::lan,        ConnTransport::customDomain,
                                 ConnTransport::p2pDirect, ConnTransport::cloudflare, ConnTransport::offline};
    QStringList texts;
    for (std::size_t i = 0; i < std::size(all); ++i) {
        EXPECT_EQ(connTransportPosition(all[i]), int(i));
        texts.append(connTransportName(all[i]));
    }
    EXPECT_EQ(texts, (QStringList{"origin", "lan", "customDomain", "p2pDirect", "cloudflare", "offline"}));
}

TEST(NasConnectionStateTest, DefaultIsOfflineAndEveryFieldCountsForSameness)
{
    const NasConnectionState offline;
    EXPECT_EQ(offline.transport, ConnTransport::offline);
    EXPECT_TRUE(offline.url.isEmpty());
    EXPECT_FALSE(offline.directFailed || offline.verifying || offline.recovery);

    // Sets every field away from its default so that each change below moves exactly one field off
    // this value.
    const NasConnectionState tunnel{ConnTransport::cloudflare, QStringLiteral("https://t"), true,
                                    NasRecovery{QStringLiteral("migration"), QStringLiteral("m"), 3, 4, 5}, false};
    EXPECT_EQ(tunnel, (NasConnectionState{ConnTransport::cloudflare, QStringLiteral("https://t"), true,
                                          NasRecovery{QStringLiteral("migration"), QStringLiteral("m"), 3, 4, 5},
                                          false}));
    // Each lambda alters a single field, two of them inside recovery, and the loop requires the
    // copy to compare unequal. operator== must therefore compare every field, including the nested
    // ones.
    const std::function<void(NasConnectionState &)> changes[] = {
        [](NasConnectionState &s) { s.transport = ConnTransport::lan; },
        [](NasConnectionState &s) { s.url = QStringLiteral("https://u"); },
        [](NasConnectionState &s) { s.directFailed = false; },
        [](NasConnectionState &s) { s.verifying = true; },
        [](NasConnectionState &s) { s.recovery.reset(); },
        [](NasConnectionState &s) { s.recovery->message = QStringLiteral("other"); },
        [](NasConnectionState &s) { s.recovery->minBinaryVersion.reset(); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        NasConnectionState changed = tunnel;
        changes[i](changed);
        EXPECT_NE(changed, tunnel);
    }
    const NasRecovery recovery = *tunnel.recovery;
    // Equal recovery values must hash equally under the same seed, here 7, as QHash requires of
    // equal keys.
    EXPECT_EQ(qHash(recovery, 7), qHash(NasRecovery(recovery), 7));
}

TEST(NasConnectionStateTest, PublishingAnEqualStateNotifiesNobody)
{
    // The first set differs from the default and emits once. The identical second set emits
    // nothing. The third differs only by dropping recovery, so the count goes 1, 1, 2.
    StateNotifier<NasConnectionState> published;
    QSignalSpy spy(&published, &StateNotifierBase::changed);
    const NasRecovery recovery{QStringLiteral("db"), {}, 1, {}, {}};
    published.set({ConnTransport::lan, QStringLiteral("http://192.168.1.2:7070"), false, recovery, false});
    published.set({ConnTransport::lan, QStringLiteral("http://192.168.1.2:7070"), false, recovery, false});
    EXPECT_EQ(spy.count(), 1);
    published.set({ConnTransport::lan, QStringLiteral("http://192.168.1.2:7070"), false, std::nullopt, false});
    EXPECT_EQ(spy.count(), 2);
}

TEST(ConnectionProvidersTest, SettableValuesStartEmpty)
{
    // A read hands back the value the container holds for that provider, so a set through one read
    // is seen by the next read.
    Container container;
    auto &skip = container.read(p2pSkipReasonProvider);
    // The skip reason starts as an empty optional; the selected NAS id starts as an empty string.
    EXPECT_FALSE(skip.value());
    skip.set(QStringLiteral("a file transfer is using the current connection"));
    EXPECT_EQ(container.read(p2pSkipReasonProvider).value(), QStringLiteral("a file transfer is using the current connection"));

    auto &selected = container.read(dashboardSelectedNasIdProvider);
    EXPECT_TRUE(selected.value().isEmpty());
    selected.set(QStringLiteral("nas-1"));
    EXPECT_EQ(container.read(dashboardSelectedNasIdProvider).value(), QStringLiteral("nas-1"));
}

} // namespace
} // namespace kestrova
