/*
 * Tests ConnectionProfile's JSON decoding and encoding, its copy helpers, and the comparisons that
 * tell new remote routes apart from mere health changes. It also tests the cached copy kept in
 * secure storage. Decoding is strict about types, but it reads null as absent and ignores unknown
 * keys. Encoding writes keys in a fixed order and leaves out port_note and cert_expiry when they
 * are empty. The cached copy is written, read and cleared through providers on a Container whose
 * secure storage is an in-memory backend that can be told to fail.
 */
#include "core/nas/connection_profile.h"
#include "platform/state/container.h"
#include "support/deep_json.h"
#include "support/run_task.h"
#include "support/test_secure_storage.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

ConnectionProfile decode(const char *text)
{
    return ConnectionProfile::fromJson(Json::parse(text));
}

// Fills every block, including the optional port_note and cert_expiry, so that encodings show
// every key.
ConnectionProfile fullProfile()
{
    return decode(R"({"device_id":"nas-1","device_name":"Attic",
        "lan":{"ips":["192.168.1.20","10.0.0.5"],"port":7071,"healthy":true},
        "cloudflare":{"enabled":true,"url":"https://attic.example.net","healthy":true,"port_note":"443 only"},
        "custom_domain":{"domain":"nas.example.org","enabled":true,"healthy":true,
                         "cert_expiry":"2030-01-02T03:04:05Z"},
        "p2p":{"enabled":true,"public_key":"pk","cert_fingerprint":"fp","signal_key":"sk"}})");
}

TEST(ConnectionProfileTest, EmptyObjectDecodesToDefaultsAndEncodesEveryKeyButTheOptionalOnes)
{
    const ConnectionProfile profile = decode("{}");
    EXPECT_TRUE(profile.deviceId.isEmpty());
    EXPECT_TRUE(profile.deviceName.isEmpty());
    EXPECT_TRUE(profile.lan.ips.isEmpty());
    // A missing port decodes as 7070.
    EXPECT_EQ(profile.lan.port, 7070);
    EXPECT_FALSE(profile.lan.healthy);
    EXPECT_FALSE(profile.cloudflare.enabled || profile.cloudflare.healthy);
    EXPECT_FALSE(profile.customDomain.enabled || profile.customDomain.healthy);
    EXPECT_FALSE(profile.customDomain.certExpiry);
    EXPECT_FALSE(profile.p2p.enabled);
    EXPECT_TRUE(profile.p2p.isEmpty());

    // Every block and key is written except port_note and cert_expiry, which are left out when
    // empty.
    EXPECT_EQ(profile.toCompactJson(),
              QStringLiteral(R"({"device_id":"","device_name":"","lan":{"ips":[],"port":7070,"healthy":false},)"
                             R"("cloudflare":{"enabled":false,"url":"","healthy":false},)"
                             R"("custom_domain":{"domain":"","enabled":false,"healthy":false},)"
                             R"("p2p":{"enabled":false,"public_key":"","cert_fingerprint":"","signal_key":""}})"));
}

TEST(ConnectionProfileTest, NullMembersReadAsAbsentAndUnknownKeysAreIgnored)
{
    // Nulls at the top level, for a whole block and inside p2p all act like missing keys, and
    // extra and future are dropped.
    const ConnectionProfile profile =
        decode(R"({"device_id":null,"lan":null,"extra":[1],"p2p":{"enabled":null,"future":"x"}})");
    EXPECT_EQ(profile.toCompactJson(), decode("{}").toCompactJson());
}

TEST(ConnectionProfileTest, FullProfileRoundTripsInTableOrder)
{
    const ConnectionProfile profile = fullProfile();
    const QString text = profile.toCompactJson();
    // Keys come out in a fixed order, and cert_expiry gains a .000 fraction.
    EXPECT_EQ(text,
              QStringLiteral(R"({"device_id":"nas-1","device_name":"Attic",)"
                             R"("lan":{"ips":["192.168.1.20","10.0.0.5"],"port":7071,"healthy":true},)"
                             R"("cloudflare":{"enabled":true,"url":"https://attic.example.net","healthy":true,)"
                             R"("port_note":"443 only"},)"
                             R"("custom_domain":{"domain":"nas.example.org","enabled":true,"healthy":true,)"
                             R"("cert_expiry":"2030-01-02T03:04:05.000Z"},)"
                             R"("p2p":{"enabled":true,"public_key":"pk","cert_fingerprint":"fp","signal_key":"sk"}})"));
    // Decoding the encoded text gives back the same text.
    EXPECT_EQ(ConnectionProfile::fromJson(*json::parseObject(text)).toCompactJson(), text);
}

TEST(ConnectionProfileTest, CertExpiryIsReadLenientlyAndWrittenWithFractionAndZ)
{
    struct Case {
        const char *stored;
        std::optional<QString> written;
    };
    // An offset is converted to Z, so 04:04:05+01:00 becomes 03:04:05Z. A six-digit fraction is
    // kept. Text that is not a date, or that is empty, leaves no expiry.
    const Case cases[] = {
        {R"("2030-01-02T03:04:05Z")", QStringLiteral("2030-01-02T03:04:05.000Z")},
        {R"("2030-01-02T04:04:05+01:00")", QStringLiteral("2030-01-02T03:04:05.000Z")},
        {R"("2030-01-02T03:04:05.123456Z")", QStringLiteral("2030-01-02T03:04:05.123456Z")},
        {R"("not a date")", std::nullopt},
        {R"("")", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const auto block = CustomDomainDetails::fromJson(
            Json::parse(std::string(R"({"domain":"d","cert_expiry":)") + c.stored + "}"));
        const Json out = block.toJson();
        if (c.written) {
            ASSERT_TRUE(block.certExpiry);
            EXPECT_EQ(json::text(out.at("cert_expiry").get<std::string>()), *c.written);
        } else {
            EXPECT_FALSE(block.certExpiry);
            // An unreadable expiry is dropped without failing the block, and it is not written
            // back.
            EXPECT_FALSE(out.contains("cert_expiry"));
        }
    }
    // The whole-profile decoder reads the expiry as the same instant as Timestamp::parseIso8601.
    const auto expiry = decode(R"({"custom_domain":{"cert_expiry":"2030-01-02T03:04:05Z"}})").customDomain.certExpiry;
    ASSERT_TRUE(expiry);
    EXPECT_EQ(*expiry, Timestamp::parseIso8601(u"2030-01-02T03:04:05Z"));
}

TEST(ConnectionProfileTest, AnyMemberOfTheWrongTypeFailsTheWholeDecoding)
{
    // Each case has one member of the wrong type: a top-level array, a number where a string
    // belongs, a string where an object or array belongs, a fractional port, or a string or number
    // where a boolean or string belongs.
    const char *cases[] = {
        R"([])",
        R"({"device_id":7})",
        R"({"lan":"192.168.1.2"})",
        R"({"lan":{"port":"7070"}})",
        R"({"lan":{"ips":["192.168.1.2",4]}})",
        R"({"lan":{"ips":"192.168.1.2"}})",
        R"({"lan":{"port":7070.5}})",
        R"({"cloudflare":{"enabled":"yes"}})",
        R"({"cloudflare":{"port_note":1}})",
        R"({"custom_domain":{"cert_expiry":20300102}})",
        R"({"p2p":{"signal_key":false}})",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        // One bad member throws JsonDecodeError instead of being skipped.
        EXPECT_THROW(decode(text), JsonDecodeError);
    }
}

TEST(ConnectionProfileTest, CopiesKeepWhatTheyShould)
{
    const ConnectionProfile base = fullProfile();

    // copyWithLanIps replaces the addresses and port and marks the LAN healthy; an empty name
    // keeps the old name.
    const ConnectionProfile moved = decode(R"({"device_id":"nas-1","device_name":"Attic",
        "lan":{"ips":["1.1.1.1"],"port":7070,"healthy":false}})")
                                        .copyWithLanIps({"10.0.0.9", "10.0.0.5"}, 7072, QString());
    EXPECT_EQ(moved.deviceName, QStringLiteral("Attic"));
    EXPECT_EQ(moved.lan.ips, (QStringList{"10.0.0.9", "10.0.0.5"}));
    EXPECT_EQ(moved.lan.port, 7072);
    EXPECT_TRUE(moved.lan.healthy);
    // A non-empty name replaces the old one, and leaving the name out keeps it.
    EXPECT_EQ(base.copyWithLanIps({}, 7070, QStringLiteral("Cellar")).deviceName, QStringLiteral("Cellar"));
    EXPECT_EQ(base.copyWithLanIps({}, 7070).deviceName, QStringLiteral("Attic"));

    const ConnectionProfile bare = decode(R"({"device_id":"nas-1","lan":{"ips":["10.1.1.1"]}})");
    // The remote blocks come from a profile with the same device id, and the name Attic comes with
    // them, while the LAN block stays the copy's own.
    const ConnectionProfile taken = bare.withRemoteAccessFrom(base);
    EXPECT_EQ(taken.deviceName, QStringLiteral("Attic"));
    EXPECT_EQ(taken.lan.ips, QStringList{"10.1.1.1"});
    EXPECT_FALSE(taken.remoteAccessDiffersFrom(base));
    ConnectionProfile stranger = base;
    stranger.deviceId = QStringLiteral("nas-2");
    // A profile of another device gives nothing, not even its name.
    EXPECT_TRUE(bare.withRemoteAccessFrom(stranger).deviceName.isEmpty());

    // Replacing the three remote blocks with defaults keeps the name and LAN, but leaves remote
    // access incomplete.
    const ConnectionProfile replaced = base.withRemoteAccessBlocks({}, {}, {});
    EXPECT_EQ(replaced.deviceName, base.deviceName);
    EXPECT_EQ(replaced.lan.ips, base.lan.ips);
    EXPECT_TRUE(replaced.remoteAccessIncomplete());
}

TEST(ConnectionProfileTest, FillRemoteAccessTakesOnlyEmptyBlocks)
{
    const ConnectionProfile other = fullProfile();
    // A tunnel block with a URL counts as known even though it is disabled, so it is kept. The
    // empty custom-domain and p2p blocks are filled.
    const ConnectionProfile urlOnly =
        decode(R"({"device_id":"nas-1","cloudflare":{"enabled":false,"url":"https://old.example.net"}})");
    const ConnectionProfile filled = urlOnly.fillRemoteAccessFrom(other);
    EXPECT_EQ(filled.cloudflare.url, QStringLiteral("https://old.example.net"));
    EXPECT_FALSE(filled.cloudflare.enabled);
    EXPECT_EQ(filled.customDomain.domain, QStringLiteral("nas.example.org"));
    EXPECT_EQ(filled.p2p.signalKey, QStringLiteral("sk"));

    // A disabled block with an empty URL counts as empty even though it is marked healthy. This
    // profile has no device id and is still filled.
    const ConnectionProfile disabledEmpty = decode(R"({"cloudflare":{"enabled":false,"url":"","healthy":true}})");
    EXPECT_EQ(disabledEmpty.fillRemoteAccessFrom(other).cloudflare.url, QStringLiteral("https://attic.example.net"));

    // A single p2p key makes the block non-empty, so none of the other profile's p2p fields are
    // taken.
    const ConnectionProfile ownKeyOnly = decode(R"({"p2p":{"public_key":"mine"}})");
    EXPECT_EQ(ownKeyOnly.fillRemoteAccessFrom(other).p2p.publicKey, QStringLiteral("mine"));
    EXPECT_TRUE(ownKeyOnly.fillRemoteAccessFrom(other).p2p.signalKey.isEmpty());
}

TEST(ConnectionProfileTest, RemoteAccessIncompleteUntilAllThreeRoutesAreKnown)
{
    // Remote access is complete when a tunnel URL, a custom domain and a p2p signal key are all
    // present. An enabled flag alone, or a public key alone, does not count.
    EXPECT_FALSE(fullProfile().remoteAccessIncomplete());
    EXPECT_FALSE(decode(R"({"cloudflare":{"url":"https://t"},"custom_domain":{"domain":"d"},
                            "p2p":{"signal_key":"s"}})")
                     .remoteAccessIncomplete());
    EXPECT_TRUE(decode(R"({"cloudflare":{"enabled":true},"custom_domain":{"domain":"d"}})").remoteAccessIncomplete());
    EXPECT_TRUE(decode(R"({"cloudflare":{"enabled":true},"p2p":{"signal_key":"s"}})").remoteAccessIncomplete());
    EXPECT_TRUE(decode(R"({"custom_domain":{"domain":"d"},"p2p":{"public_key":"k"}})").remoteAccessIncomplete());
}

TEST(ConnectionProfileTest, HealthNotesAndExpiryAreNotNewRoutes)
{
    const ConnectionProfile before = fullProfile();
    ConnectionProfile after = before;
    after.cloudflare.healthy = false;
    after.cloudflare.portNote.clear();
    after.customDomain.healthy = false;
    after.customDomain.certExpiry.reset();
    // Health, the port note and the expiry change what is stored, but not the set of routes.
    EXPECT_FALSE(before.remoteRoutesDifferFrom(after));
    EXPECT_TRUE(before.remoteAccessDiffersFrom(after));

    // Each lambda changes one field that is part of a route: an enabled flag, the tunnel URL, the
    // domain or a p2p key.
    const std::function<void(ConnectionProfile &)> routeChanges[] = {
        [](ConnectionProfile &p) { p.cloudflare.enabled = false; },
        [](ConnectionProfile &p) { p.cloudflare.url = QStringLiteral("https://other"); },
        [](ConnectionProfile &p) { p.customDomain.enabled = false; },
        [](ConnectionProfile &p) { p.customDomain.domain = QStringLiteral("other.org"); },
        [](ConnectionProfile &p) { p.p2p.enabled = false; },
        [](ConnectionProfile &p) { p.p2p.publicKey = QStringLiteral("pk2"); },
        [](ConnectionProfile &p) { p.p2p.certFingerprint = QStringLiteral("fp2"); },
        [](ConnectionProfile &p) { p.p2p.signalKey = QStringLiteral("sk2"); },
    };
    for (std::size_t i = 0; i < std::size(routeChanges); ++i) {
        SCOPED_TRACE(i);
        ConnectionProfile changed = before;
        routeChanges[i](changed);
        EXPECT_TRUE(before.remoteRoutesDifferFrom(changed));
        EXPECT_TRUE(before.remoteAccessDiffersFrom(changed));
    }
    // The LAN block and the name are not remote access.
    ConnectionProfile moved = before.copyWithLanIps({"172.16.0.1"}, 7079, QStringLiteral("New"));
    // New addresses, a new port and a new name leave remote access equal.
    EXPECT_FALSE(before.remoteAccessDiffersFrom(moved));
}

TEST(ConnectionProfileTest, LanHintsLeaveOutTheAddressTriedFirstOnTheSamePort)
{
    // A is the address this profile tries first, on port 7070.
    const ConnectionProfile mine = decode(R"({"device_id":"nas-1","lan":{"ips":["A","B"],"port":7070}})");
    struct Case {
        const char *other;
        QStringList hints;
    };
    // A is left out whenever the other profile repeats it on the same port, whether that port is
    // explicit or the default 7070, and wherever it stands in the list. A different port keeps A.
    // B is kept because it is not tried first. Another device yields no hints.
    const Case cases[] = {
        {R"({"device_id":"nas-1","lan":{"ips":["A","C"],"port":7070}})", {"C"}},
        {R"({"device_id":"nas-1","lan":{"ips":["C","A"]}})", {"C"}},
        {R"({"device_id":"nas-1","lan":{"ips":["A","C"],"port":7071}})", {"A", "C"}},
        {R"({"device_id":"nas-1","lan":{"ips":["B","C"],"port":7070}})", {"B", "C"}},
        {R"({"device_id":"nas-2","lan":{"ips":["A","C"],"port":7070}})", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(mine.lanHintsFrom(decode(c.other)), c.hints);
    }
    // With no addresses of its own, the profile tries nothing first, so every reported address is
    // a hint.
    EXPECT_EQ(decode(R"({"device_id":"nas-1"})").lanHintsFrom(mine), (QStringList{"A", "B"}));
}

// Each test gets a Container with the in-memory secure storage installed, so the providers read
// and write that backend.
class CachedProfileTest : public ::testing::Test {
protected:
    CachedProfileTest() { storage.installIn(container); }

    // Runs the cached-profile provider to completion; an empty result means nothing readable is
    // stored.
    std::optional<ConnectionProfile> load() { return testing::runTask(container.read(connectionCachedProfileProvider)()); }
    // A reference to the backend's stored value under the cache key. Assigning to it plants raw
    // text for the loader to read.
    QString &stored() { return store->values()[QStringLiteral("cached_connection_profile")]; }

    testing::TestSecureStorage storage;
    // Declared after storage, so storage's backend already exists when this pointer is taken.
    testing::MemorySecureStorage *store = storage.backend.get();
    Container container;
};

TEST_F(CachedProfileTest, PersistLoadAndClearThroughTheProviders)
{
    EXPECT_FALSE(load());
    // Persisting writes the compact JSON under the cache key.
    testing::runTask(fullProfile().persist(container.read(secureStorageProvider)));
    EXPECT_EQ(stored(), fullProfile().toCompactJson());
    const auto loaded = load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->toCompactJson(), fullProfile().toCompactJson());

    // Clearing removes the key entirely.
    testing::runTask(container.read(connectionCacheClearProvider)());
    EXPECT_FALSE(store->values().contains(QStringLiteral("cached_connection_profile")));
    EXPECT_FALSE(load());
}

TEST_F(CachedProfileTest, UnreadableCopiesReadAsNone)
{
    // A mistyped member, a top-level array, broken JSON and a JSON string all load as none instead
    // of throwing.
    for (const char *text : {R"({"lan":{"port":"7070"}})", "[1,2]", "{not json", "\"text\""}) {
        SCOPED_TRACE(text);
        stored() = QString::fromUtf8(text);
        EXPECT_FALSE(load());
    }
}

// A cached profile nested 100,000 levels deep used to overflow the stack
// where a member was copied; it reads as no copy, one at the cap reads.
TEST_F(CachedProfileTest, CopiesNestedTooDeeplyReadAsNone)
{
    stored() = QString::fromStdString(
        testing::nestedIn(R"({"device_id":"nas-1","lan":{"port":7070,"x":)", testing::hostileJsonDepth, "}}"));
    // A copy nested hostileJsonDepth levels deep loads as none.
    EXPECT_FALSE(load());
    stored() = QString::fromStdString(
        testing::nestedIn(R"({"device_id":"nas-1","lan":{"port":7070,"x":)", json::maxDepth - 2, "}}"));
    // A copy kept below json::maxDepth still loads.
    const auto capped = load();
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->deviceId, QStringLiteral("nas-1"));
}

TEST_F(CachedProfileTest, StorageFailuresAreSwallowed)
{
    SecureStorage &wrapper = container.read(secureStorageProvider);
    stored() = fullProfile().toCompactJson();
    // The backend is made to fail with each of the two error codes in turn.
    for (int detail : {SecureStorageError::failed, SecureStorageError::interactionNotAllowed}) {
        SCOPED_TRACE(detail);
        store->failWith(detail);
        // persist, clear and loadCached each swallow the failure, and the load reports none even
        // though a profile is stored.
        EXPECT_NO_THROW(testing::runTask(decode("{}").persist(wrapper)));
        EXPECT_NO_THROW(testing::runTask(ConnectionProfile::clear(wrapper)));
        EXPECT_FALSE(testing::runTask(ConnectionProfile::loadCached(wrapper)));
        store->stopFailing();
    }
    // The failing writes and clears left the stored copy unchanged.
    EXPECT_EQ(stored(), fullProfile().toCompactJson());
}

} // namespace
} // namespace kestrova
