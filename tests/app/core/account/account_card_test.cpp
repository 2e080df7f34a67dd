#include "core/account/account_card.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// The one instant every helper entry uses; tests add microseconds or seconds to it to check how
// fractional times are written and compared.
const Timestamp seen = Timestamp::fromSecondsSinceEpoch(1'740'824'100); // 2025-03-01T10:15:00Z

Json parse(const char *text)
{
    return Json::parse(text);
}

// Every block is filled and enabled, so a test that changes any one member makes hasSameData see a
// difference. The custom domain's healthy flag is left at its default, which is written as false.
// The default IP list holds one address; CandidateUrls passes its own list or an empty one.
CardNasEntry entry(const QString &id, QStringList ips = {QStringLiteral("192.168.1.20")})
{
    CardNasEntry made;
    made.deviceId = id;
    made.name = QStringLiteral("NAS ") + id;
    made.role = QStringLiteral("admin");
    made.lan = EndpointDetails{.ips = std::move(ips), .port = 7070, .healthy = true};
    made.cloudflare = CloudflareDetails{.enabled = true, .url = QStringLiteral("https://t.example"), .healthy = true};
    made.lastSeen = seen;
    made.registryKey = QStringLiteral("reg-") + id;
    made.customDomain = CustomDomainDetails{.domain = QStringLiteral("nas.example"), .enabled = true};
    made.p2p = P2PDetails{.enabled = true, .publicKey = QStringLiteral("pk"), .certFingerprint = QStringLiteral("fp"),
                          .signalKey = QStringLiteral("sk")};
    return made;
}

TEST(AccountCardTest, EmptyCardHasNothing)
{
    const AccountCard card;
    EXPECT_FALSE(card.profile());
    EXPECT_TRUE(card.nases().isEmpty());
    EXPECT_FALSE(card.activeDeviceId());
    EXPECT_FALSE(card.activeNas());
    // An empty card still writes the schema number and an empty nases object. With no active NAS,
    // no flattened members follow.
    EXPECT_EQ(json::compact(card.toDocJson()), QStringLiteral(R"({"schema":2,"nases":{}})"));
}

TEST(AccountCardTest, CloudDocumentKeepsOrderAndFlattensTheActiveNas)
{
    // updatedAt carries 1500 extra microseconds so the written time needs a six-digit fraction.
    // The null avatarUrl is left out of the written profile, as the expected text shows.
    CardProfile profile{.displayName = QStringLiteral("Ann"),
                        .email = QStringLiteral("ann@example.com"),
                        .phone = QStringLiteral("+441234"),
                        .avatarUrl = std::nullopt,
                        .avatarB64 = QStringLiteral("AAAA"),
                        .updatedAt = seen + 1500us};
    CardNasEntry b = entry(QStringLiteral("b"));
    b.pendingSync = true;
    // Entry b comes first although a sorts earlier, so the key check below can tell card order
    // from alphabetical order.
    const AccountCard card(profile, {b, entry(QStringLiteral("a"))}, QStringLiteral("b"));

    const Json doc = card.toDocJson();
    EXPECT_EQ(doc["schema"], 2);
    std::vector<std::string> keys;
    for (const auto &[key, value] : doc.items())
        keys.push_back(key);
    // Schema, profile and nases come first, then the active NAS's members copied to the top level.
    // The cloud form has no active_device_id member.
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "profile", "nases", "device_id", "device_name", "lan",
                                              "cloudflare", "custom_domain", "p2p"}));
    EXPECT_EQ(json::compact(doc["profile"]),
              QStringLiteral(R"({"display_name":"Ann","email":"ann@example.com","phone":"+441234",)"
                             R"("avatar_b64":"AAAA","updated_at":"2025-03-01T10:15:00.001500Z"})"));
    // Card order, not key order; no pending flag in the cloud document.
    EXPECT_EQ(doc["nases"].begin().key(), "b");
    // Entry a's last_seen has no sub-second part, so it is written with a three-digit zero
    // fraction. The custom domain's unset health is written as false.
    EXPECT_EQ(json::compact(doc["nases"]["a"]),
              QStringLiteral(R"({"name":"NAS a","role":"admin",)"
                             R"("lan":{"ips":["192.168.1.20"],"port":7070,"healthy":true},)"
                             R"("cloudflare":{"enabled":true,"url":"https://t.example","healthy":true},)"
                             R"("last_seen":"2025-03-01T10:15:00.000Z","registry_key":"reg-a",)"
                             R"("custom_domain":{"domain":"nas.example","enabled":true,"healthy":false},)"
                             R"("p2p":{"enabled":true,"public_key":"pk","cert_fingerprint":"fp","signal_key":"sk"}})"));
    EXPECT_FALSE(doc["nases"]["b"].contains("pending_sync"));
    EXPECT_EQ(doc["device_id"], "b");
    EXPECT_EQ(doc["device_name"], "NAS b");
    EXPECT_FALSE(doc.contains("active_device_id"));

    // With no active_device_id member, the active id is read back from the flattened device_id.
    const AccountCard back = AccountCard::fromDocJson(doc);
    EXPECT_EQ(back.activeDeviceId(), QStringLiteral("b"));
    ASSERT_EQ(back.nases().size(), 2);
    EXPECT_EQ(back.nases()[0].deviceId, QStringLiteral("b"));
    // The pending flag is lost because the cloud form never writes it.
    EXPECT_FALSE(back.nases()[0].pendingSync);
    EXPECT_TRUE(back.nases()[1].hasSameData(entry(QStringLiteral("a"))));
    ASSERT_TRUE(back.profile());
    EXPECT_EQ(back.profile()->updatedAt, seen + 1500us);
    EXPECT_FALSE(back.profile()->avatarUrl);
    EXPECT_EQ(back.profile()->avatarB64, QStringLiteral("AAAA"));
}

TEST(AccountCardTest, CacheFormCarriesPendingFlagsAndTheActiveId)
{
    CardNasEntry a = entry(QStringLiteral("a"));
    a.pendingSync = true;
    const AccountCard card(std::nullopt, {a, entry(QStringLiteral("b"))}, QStringLiteral("a"));
    // The cache form writes pending_sync for every entry, false included, and names the active id
    // explicitly.
    const Json cache = card.toCacheJson();
    EXPECT_EQ(cache["nases"]["a"]["pending_sync"], true);
    EXPECT_EQ(cache["nases"]["b"]["pending_sync"], false);
    EXPECT_EQ(cache["active_device_id"], "a");
    // The card's cache form puts each entry's own cache JSON in its slot, so the two texts match
    // exactly.
    EXPECT_EQ(json::compact(a.toCacheEntryJson()), json::compact(cache["nases"]["a"]));

    // fromDocJson reads the cache form too, and a true pending_sync survives the trip.
    const AccountCard back = AccountCard::fromDocJson(cache);
    EXPECT_TRUE(back.nases()[0].pendingSync);
    EXPECT_FALSE(back.nases()[1].pendingSync);
}

// Each form read and written again gives the same text, byte for byte:
// member order, "…000Z" times, microseconds only when not zero.
TEST(AccountCardTest, EveryFormRoundTripsByteForByte)
{
    // The Z strings are filled blocks; the None strings are blocks written for an entry left at
    // defaults. port_note appears only in tunnelZ, so it is written only when set.
    const std::string lanZ = R"({"ips":["192.168.1.20","fe80::1"],"port":7070,"healthy":true})";
    const std::string tunnelZ = R"({"enabled":true,"url":"https://t.example","healthy":true,"port_note":"443"})";
    const std::string domainZ = R"({"domain":"nas.example","enabled":true,"healthy":false})";
    const std::string p2pZ = R"({"enabled":true,"public_key":"pk","cert_fingerprint":"fp","signal_key":"sk"})";
    const std::string lanNone = R"({"ips":[],"port":7070,"healthy":false})";
    const std::string tunnelNone = R"({"enabled":false,"url":"","healthy":false})";
    const std::string domainNone = R"({"domain":"","enabled":false,"healthy":false})";
    const std::string p2pNone = R"({"enabled":false,"public_key":"","cert_fingerprint":"","signal_key":""})";
    // Assembles one entry object in its written member order. head holds name and role, middle
    // holds last_seen and the optional keys, and tail lets cache rows append pending_sync.
    const auto entryText = [](const std::string &head, const std::string &lan, const std::string &tunnel,
                              const std::string &middle, const std::string &domain, const std::string &p2p,
                              const std::string &tail) {
        return "{" + head + R"(,"lan":)" + lan + R"(,"cloudflare":)" + tunnel + "," + middle + R"(,"custom_domain":)"
            + domain + R"(,"p2p":)" + p2p + tail + "}";
    };
    // Produces the active NAS's members as they appear at the top level of a document.
    const auto flattened = [](const std::string &id, const std::string &name, const std::string &lan,
                              const std::string &tunnel, const std::string &domain, const std::string &p2p) {
        return R"("device_id":")" + id + R"(","device_name":")" + name + R"(","lan":)" + lan + R"(,"cloudflare":)"
            + tunnel + R"(,"custom_domain":)" + domain + R"(,"p2p":)" + p2p;
    };
    const std::string profile = R"("profile":{"display_name":"Ann","email":"ann@example.com","phone":"+441234",)"
                                R"("avatar_url":"https://a.example/p.jpg","updated_at":"2025-03-01T10:15:00.000Z"})";
    const auto attic = [&](const std::string &tail) {
        return entryText(R"("name":"Attic","role":"admin")", lanZ, tunnelZ,
                         R"("last_seen":"2025-03-01T10:15:00.000Z","registry_key":"reg-z")", domainZ, p2pZ, tail);
    };
    // A tombstoned entry: empty name, member role, every block at defaults, a tombstone_kind and
    // no registry_key. Its fractional last_seen checks that microseconds survive reading and
    // writing.
    const auto gone = [&](const std::string &tail) {
        return entryText(R"("name":"","role":"member")", lanNone, tunnelNone,
                         R"("last_seen":"2025-03-01T10:15:00.001500Z","tombstone_kind":"reset")", domainNone, p2pNone,
                         tail);
    };
    const std::string atticActive = flattened("z", "Attic", lanZ, tunnelZ, domainZ, p2pZ);

    // The cloud document: card order (not key order), the active NAS flattened.
    const std::string cloudDoc = R"({"schema":2,)" + profile + R"(,"nases":{"z":)" + attic("") + R"(,"a":)" + gone("")
                               + "}," + atticActive + "}";
    // The cache form of the cloud document adds pending_sync false to each entry and puts
    // active_device_id last, after the flattened members.
    const std::string cloudAsCache = R"({"schema":2,)" + profile + R"(,"nases":{"z":)" + attic(R"(,"pending_sync":false)")
                                   + R"(,"a":)" + gone(R"(,"pending_sync":false)") + "}," + atticActive
                                   + R"(,"active_device_id":"z"})";
    // The cache form: pending marks, and an active id without an entry that only the cache keeps.
    const std::string cacheDoc = R"({"schema":2,"nases":{"a":)" + gone(R"(,"pending_sync":true)")
                               + R"(},"active_device_id":"gone"})";
    // Written as cloud, the cache document loses the pending flag and the unmatched active id.
    // With no entry to flatten, nothing is added at the top level.
    const std::string cacheAsCloud = R"({"schema":2,"nases":{"a":)" + gone("") + "}}";
    // The legacy single profile: one admin entry seen at the epoch, active, loopback dropped.
    const std::string legacyLan = R"({"ips":["10.0.0.5","::1"],"port":8080,"healthy":true})";
    // Reading the legacy form removes the loopback address from the IP list and keeps the other
    // address.
    const std::string keptLan = R"({"ips":["10.0.0.5"],"port":8080,"healthy":true})";
    // No schema member, so fromDocJson treats this as a single legacy profile.
    const std::string legacyDoc = "{" + flattened("n1", "Home", legacyLan, tunnelNone, domainNone, p2pNone) + "}";
    const std::string legacyEntry = entryText(R"("name":"Home","role":"admin")", keptLan, tunnelNone,
                                              R"("last_seen":"1970-01-01T00:00:00.000Z")", domainNone, p2pNone, "");
    const std::string legacyAsCloud = R"({"schema":2,"nases":{"n1":)" + legacyEntry + "},"
                                    + flattened("n1", "Home", keptLan, tunnelNone, domainNone, p2pNone) + "}";
    // substr cuts the closing brace off legacyEntry so pending_sync can be placed inside the entry
    // object before closing it again.
    const std::string legacyAsCache =
        R"({"schema":2,"nases":{"n1":)" + legacyEntry.substr(0, legacyEntry.size() - 1) + R"(,"pending_sync":false}},)"
        + flattened("n1", "Home", keptLan, tunnelNone, domainNone, p2pNone) + R"(,"active_device_id":"n1"})";

    struct Row {
        const char *form;
        std::string input, asCloud, asCache;
    };
    // Each row reads its input once and checks both written forms, then checks that the cache text
    // read back and written again is unchanged. Cloud input written as cloud and cache input
    // written as cache must equal their input.
    for (const Row &row : {Row{"cloud", cloudDoc, cloudDoc, cloudAsCache}, Row{"cache", cacheDoc, cacheAsCloud, cacheDoc},
                           Row{"legacy", legacyDoc, legacyAsCloud, legacyAsCache}}) {
        SCOPED_TRACE(row.form);
        const AccountCard card = AccountCard::fromDocJson(Json::parse(row.input));
        EXPECT_EQ(json::compactUtf8(card.toDocJson()), row.asCloud);
        EXPECT_EQ(json::compactUtf8(card.toCacheJson()), row.asCache);
        // What was written reads back to the same card.
        EXPECT_EQ(json::compactUtf8(AccountCard::fromDocJson(card.toCacheJson()).toCacheJson()), row.asCache);
    }
}

TEST(AccountCardTest, MissingOrOtherSchemaIsALegacySingleProfile)
{
    // No schema, schema 3, and schema as the string "2" all fall back to the legacy reading. Only
    // a numeric 2 selects the card form, and 2.0 counts too.
    for (const char *text : {R"({"device_id":"nas-1","device_name":"Home","lan":{"ips":["10.0.0.5","::1"],"port":8080}})",
                             R"({"schema":3,"device_id":"nas-1","device_name":"Home","lan":{"ips":["10.0.0.5"],"port":8080}})",
                             R"({"schema":"2","device_id":"nas-1","device_name":"Home","lan":{"ips":["10.0.0.5"],"port":8080}})"}) {
        SCOPED_TRACE(text);
        const AccountCard card = AccountCard::fromDocJson(parse(text));
        ASSERT_EQ(card.nases().size(), 1);
        const CardNasEntry &only = card.nases().first();
        EXPECT_EQ(only.deviceId, QStringLiteral("nas-1"));
        EXPECT_EQ(only.name, QStringLiteral("Home"));
        // The legacy entry is always given the admin role, unlike the card form, which leaves a
        // missing role empty.
        EXPECT_EQ(only.role, QStringLiteral("admin"));
        // A legacy entry has no seen time, so lastSeen stays the default Timestamp, which is
        // written as the epoch.
        EXPECT_EQ(only.lastSeen, Timestamp());
        EXPECT_EQ(only.toEntryJson()["last_seen"], "1970-01-01T00:00:00.000Z");
        EXPECT_EQ(only.lan.ips, QStringList{QStringLiteral("10.0.0.5")});
        EXPECT_EQ(only.lan.port, 8080);
        // The legacy form has no registry key, so it stays absent.
        EXPECT_FALSE(only.registryKey);
        EXPECT_EQ(card.activeDeviceId(), QStringLiteral("nas-1"));
        EXPECT_TRUE(card.activeNas());
        // The legacy form carries no profile block.
        EXPECT_FALSE(card.profile());
    }
}

TEST(AccountCardTest, SchemaTwoWrittenAsFloatIsTheCardForm)
{
    // Schema 2.0 compares equal to 2, so the card path is taken. The empty role proves it, since
    // the legacy path would have set admin.
    const AccountCard card = AccountCard::fromDocJson(parse(R"({"schema":2.0,"nases":{"a":{"name":"A"}}})"));
    ASSERT_EQ(card.nases().size(), 1);
    EXPECT_EQ(card.nases().first().role, QString());
}

TEST(AccountCardTest, ActiveIdPrefersTheCacheMemberOverTheFlattenedOne)
{
    // When both members are present, the cache member active_device_id wins over the flattened
    // device_id.
    const AccountCard cached = AccountCard::fromDocJson(
        parse(R"({"schema":2,"nases":{"a":{},"b":{}},"device_id":"a","active_device_id":"b"})"));
    EXPECT_EQ(cached.activeDeviceId(), QStringLiteral("b"));
    const AccountCard cloud = AccountCard::fromDocJson(parse(R"({"schema":2,"nases":{"a":{},"b":{}},"device_id":"a"})"));
    EXPECT_EQ(cloud.activeDeviceId(), QStringLiteral("a"));
    // A non-text active_device_id is ignored, and the reading falls back to device_id.
    const AccountCard nonText =
        AccountCard::fromDocJson(parse(R"({"schema":2,"nases":{"a":{}},"active_device_id":5,"device_id":"a"})"));
    EXPECT_EQ(nonText.activeDeviceId(), QStringLiteral("a"));
}

TEST(AccountCardTest, ActiveIdWithoutEntryIsKeptOnlyByTheCacheForm)
{
    // The active id matches no entry, so activeNas finds nothing.
    const AccountCard card(std::nullopt, {entry(QStringLiteral("a"))}, QStringLiteral("gone"));
    EXPECT_FALSE(card.activeNas());
    const Json doc = card.toDocJson();
    // The cloud form stores the active id only through flattened members, so an unmatched id
    // writes none of them and is lost on reading back.
    for (const char *flattened : {"device_id", "device_name", "lan", "cloudflare", "custom_domain", "p2p"})
        EXPECT_FALSE(doc.contains(flattened)) << flattened;
    EXPECT_FALSE(AccountCard::fromDocJson(doc).activeDeviceId());

    // The cache form writes active_device_id as given, so the unmatched id survives a cache round
    // trip.
    const Json cache = card.toCacheJson();
    EXPECT_EQ(cache["active_device_id"], "gone");
    EXPECT_EQ(AccountCard::fromDocJson(cache).activeDeviceId(), QStringLiteral("gone"));
}

TEST(AccountCardTest, EmptyRegistryKeyAndTombstoneReadAsAbsentAndAreOmitted)
{
    // Empty strings for registry_key and tombstone_kind read as absent optionals, and absent
    // values are left out when written.
    const AccountCard card = AccountCard::fromDocJson(
        parse(R"({"schema":2,"nases":{"a":{"registry_key":"","tombstone_kind":"","name":"A"}}})"));
    const CardNasEntry &a = card.nases().first();
    EXPECT_FALSE(a.registryKey);
    EXPECT_FALSE(a.tombstoneKind);
    const Json written = a.toEntryJson();
    EXPECT_FALSE(written.contains("registry_key"));
    EXPECT_FALSE(written.contains("tombstone_kind"));

    const AccountCard kept =
        AccountCard::fromDocJson(parse(R"({"schema":2,"nases":{"a":{"registry_key":"k","tombstone_kind":"reset"}}})"));
    EXPECT_EQ(kept.nases().first().registryKey, QStringLiteral("k"));
    EXPECT_EQ(kept.nases().first().tombstoneKind, QStringLiteral("reset"));
}

TEST(AccountCardTest, PendingFlagIsTrueOnlyForTheJsonTrue)
{
    // Only the JSON boolean true sets the flag. The string "true", the number 1 and a missing
    // member all read as false.
    const AccountCard card = AccountCard::fromDocJson(parse(
        R"({"schema":2,"nases":{"a":{"pending_sync":"true"},"b":{"pending_sync":1},"c":{"pending_sync":true},"d":{}}})"));
    ASSERT_EQ(card.nases().size(), 4);
    EXPECT_FALSE(card.nases()[0].pendingSync);
    EXPECT_FALSE(card.nases()[1].pendingSync);
    EXPECT_TRUE(card.nases()[2].pendingSync);
    EXPECT_FALSE(card.nases()[3].pendingSync);
}

TEST(AccountCardTest, LenientMembersTakeDefaults)
{
    // Members of the wrong type at entry or profile level, and unparseable dates, take their
    // defaults instead of failing. Entries b and c are not objects, so they are skipped and only a
    // remains.
    const AccountCard card = AccountCard::fromDocJson(parse(
        R"({"schema":2,"profile":{"display_name":7,"avatar_url":"https://a","updated_at":"soon"},)"
        R"("nases":{"a":{"name":3,"role":null,"lan":"x","cloudflare":[],"last_seen":"not a date"},"b":5,"c":[]}})"));
    ASSERT_EQ(card.nases().size(), 1);
    const CardNasEntry &a = card.nases().first();
    EXPECT_EQ(a.deviceId, QStringLiteral("a"));
    EXPECT_EQ(a.name, QString());
    EXPECT_EQ(a.role, QString());
    // A lan member that is not an object leaves every lan field at its default, including
    // defaultPort.
    EXPECT_EQ(a.lan.port, EndpointDetails::defaultPort);
    EXPECT_TRUE(a.lan.ips.isEmpty());
    EXPECT_FALSE(a.cloudflare.enabled);
    EXPECT_EQ(a.lastSeen, Timestamp());
    ASSERT_TRUE(card.profile());
    EXPECT_EQ(card.profile()->displayName, QString());
    // A profile's avatar URL is read even when the other members fall back to defaults.
    EXPECT_EQ(card.profile()->avatarUrl, QStringLiteral("https://a"));
    EXPECT_FALSE(card.profile()->avatarB64);
    EXPECT_EQ(card.profile()->updatedAt, Timestamp());

    // A nases array yields no entries, and a profile that is a string yields no profile.
    EXPECT_TRUE(AccountCard::fromDocJson(parse(R"({"schema":2,"nases":[1,2],"profile":"me"})")).nases().isEmpty());
    EXPECT_FALSE(AccountCard::fromDocJson(parse(R"({"schema":2,"profile":"me"})")).profile());
}

TEST(AccountCardTest, TimesReadWithAnyOffsetAndWriteInUtc)
{
    // The +02:00 offset is applied on reading, so this is the same instant as seen, and it is
    // written back in UTC with Z.
    const AccountCard card = AccountCard::fromDocJson(
        parse(R"({"schema":2,"nases":{"a":{"last_seen":"2025-03-01T12:15:00.000+02:00"}}})"));
    const CardNasEntry &a = card.nases().first();
    EXPECT_EQ(a.lastSeen, seen);
    EXPECT_EQ(a.toEntryJson()["last_seen"], "2025-03-01T10:15:00.000Z");
}

TEST(AccountCardTest, WrongTypeInsideABlockFailsTheWholeReading)
{
    // Unlike a wrong top-level member, a wrong type inside a lan or p2p block throws
    // JsonDecodeError, and the whole card is rejected.
    EXPECT_THROW(AccountCard::fromDocJson(parse(R"({"schema":2,"nases":{"a":{"lan":{"port":"7070"}}}})")),
                 JsonDecodeError);
    EXPECT_THROW(AccountCard::fromDocJson(parse(R"({"schema":2,"nases":{"a":{"lan":{"ips":"10.0.0.1"}}}})")),
                 JsonDecodeError);
    EXPECT_THROW(AccountCard::fromDocJson(parse(R"({"schema":2,"nases":{"a":{"p2p":{"enabled":"yes"}}}})")),
                 JsonDecodeError);
    // The legacy reading applies the same rule to its lan block, and a top-level array is rejected
    // outright.
    EXPECT_THROW(AccountCard::fromDocJson(parse(R"({"lan":{"port":"7070"}})")), JsonDecodeError);
    EXPECT_THROW(AccountCard::fromDocJson(Json::array()), JsonDecodeError);
}

TEST(AccountCardTest, EntryFromProfileDropsOnlyTheTwoLoopbackAddresses)
{
    ConnectionProfile profile;
    profile.deviceId = QStringLiteral("nas-1");
    profile.deviceName = QStringLiteral("Home");
    // Only the exact IPv4 and IPv6 loopback literals are dropped. Other loopback-range addresses
    // and the name localhost are kept, in their original order.
    profile.lan = EndpointDetails{.ips = {QStringLiteral("127.0.0.1"), QStringLiteral("::1"),
                                          QStringLiteral("192.168.1.20"), QStringLiteral("127.0.0.2"),
                                          QStringLiteral("localhost")},
                                  .port = 9000,
                                  .healthy = true};
    profile.cloudflare.url = QStringLiteral("https://t.example");
    profile.customDomain.domain = QStringLiteral("nas.example");
    profile.p2p.signalKey = QStringLiteral("sk");

    // The third argument sets the role; an optional fourth sets the registry key. A freshly made
    // entry has no tombstone and is not pending.
    const CardNasEntry made = CardNasEntry::fromConnectionProfile(profile, seen, QStringLiteral("member"));
    EXPECT_EQ(made.lan.ips, (QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("127.0.0.2"),
                                         QStringLiteral("localhost")}));
    EXPECT_EQ(made.lan.port, 9000);
    EXPECT_TRUE(made.lan.healthy);
    EXPECT_EQ(made.name, QStringLiteral("Home"));
    EXPECT_EQ(made.role, QStringLiteral("member"));
    EXPECT_EQ(made.lastSeen, seen);
    EXPECT_FALSE(made.registryKey);
    EXPECT_FALSE(made.tombstoneKind);
    EXPECT_FALSE(made.pendingSync);
    EXPECT_EQ(made.cloudflare.url, QStringLiteral("https://t.example"));
    EXPECT_EQ(made.customDomain.domain, QStringLiteral("nas.example"));
    EXPECT_EQ(made.p2p.signalKey, QStringLiteral("sk"));
    EXPECT_EQ(CardNasEntry::fromConnectionProfile(profile, seen, QStringLiteral("admin"), QStringLiteral("k")).registryKey,
              QStringLiteral("k"));

    // toConnectionProfile maps the entry's name back to deviceName and keeps the filtered IP list.
    const ConnectionProfile back = made.toConnectionProfile();
    EXPECT_EQ(back.deviceId, QStringLiteral("nas-1"));
    EXPECT_EQ(back.deviceName, QStringLiteral("Home"));
    EXPECT_EQ(back.lan.ips, made.lan.ips);
    EXPECT_EQ(back.p2p.signalKey, QStringLiteral("sk"));
}

TEST(AccountCardTest, CandidateUrls)
{
    // With no IPs there is no primary address and no candidate. A given origin URL is still
    // returned alone.
    const CardNasEntry none = entry(QStringLiteral("a"), {});
    EXPECT_FALSE(none.primaryAddress());
    EXPECT_TRUE(none.candidateUrls().isEmpty());
    EXPECT_EQ(none.candidateUrls(QStringLiteral("http://127.0.0.1:7070")),
              QStringList{QStringLiteral("http://127.0.0.1:7070")});

    // IPv6 literals are bracketed, or the URL would be no URL at all.
    const CardNasEntry three = entry(QStringLiteral("a"), {QStringLiteral("10.0.0.2"), QStringLiteral("fe80::1"),
                                                           QStringLiteral("[fd00::5]")});
    EXPECT_EQ(three.primaryAddress(), QStringLiteral("10.0.0.2"));
    // The origin comes first, then one http URL per IP with the lan port. A literal that is
    // already bracketed is not bracketed a second time.
    EXPECT_EQ(three.candidateUrls(QStringLiteral("https://origin")),
              (QStringList{QStringLiteral("https://origin"), QStringLiteral("http://10.0.0.2:7070"),
                           QStringLiteral("http://[fe80::1]:7070"), QStringLiteral("http://[fd00::5]:7070")}));
    // candidateUrlsFor works on an EndpointDetails directly. Each URL must parse under strict mode
    // and keep the lan port.
    for (const QString &url : candidateUrlsFor(three.lan)) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_TRUE(QUrl(url, QUrl::StrictMode).isValid());
        EXPECT_EQ(QUrl(url).port(), 7070);
    }
}

TEST(AccountCardTest, SameDataIgnoresPendingPortNoteAndExpiry)
{
    const CardNasEntry a = entry(QStringLiteral("a"));
    // The pending flag, the tunnel's port note and the domain's certificate expiry are the three
    // members that hasSameData ignores.
    CardNasEntry b = a;
    b.pendingSync = true;
    b.cloudflare.portNote = QStringLiteral("port 443 blocked");
    b.customDomain.certExpiry = seen + 24h;
    EXPECT_TRUE(a.hasSameData(b));

    // Copies a, applies one change, and reports whether hasSameData notices it.
    auto differs = [&a](auto change) {
        CardNasEntry other = a;
        change(other);
        return !a.hasSameData(other);
    };
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.name = QStringLiteral("other"); }));
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.role = QStringLiteral("member"); }));
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.lastSeen = e.lastSeen + 1us; }));
    // Moving the time to its local form counts as a change, so comparison does not look at the
    // instant alone.
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.lastSeen = e.lastSeen.toLocal(); }));
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.registryKey.reset(); }));
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.tombstoneKind = QStringLiteral("reset"); }));
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.lan.ips.append(QStringLiteral("10.0.0.9")); }));
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.lan.healthy = false; }));
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.cloudflare.healthy = false; }));
    // The helper leaves domain health false, so setting it true is a change.
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.customDomain.healthy = true; }));
    EXPECT_TRUE(differs([](CardNasEntry &e) { e.p2p.certFingerprint.clear(); }));
}

TEST(AccountCardTest, CopyWithKeepsWhatIsNotGiven)
{
    CardNasEntry a = entry(QStringLiteral("a"));
    a.tombstoneKind = QStringLiteral("uninstalled");
    // The first argument sets the pending flag and the second the tombstone kind. Each nullopt or
    // omitted argument keeps the entry's current value.
    EXPECT_TRUE(a.copyWith(true).pendingSync);
    EXPECT_EQ(a.copyWith(true).tombstoneKind, QStringLiteral("uninstalled"));
    EXPECT_EQ(a.copyWith(std::nullopt, QStringLiteral("reset")).tombstoneKind, QStringLiteral("reset"));
    EXPECT_FALSE(a.copyWith(std::nullopt, QStringLiteral("reset")).pendingSync);

    const CardProfile profile{.displayName = QStringLiteral("Ann"),
                              .email = QStringLiteral("a@example.com"),
                              .phone = QStringLiteral("+1"),
                              .avatarUrl = QStringLiteral("https://a"),
                              .avatarB64 = QStringLiteral("AAAA"),
                              .updatedAt = seen};
    // Arguments passed as nullopt or left out keep their values. Here only the update time, the
    // display name and the base64 avatar change.
    const CardProfile changed = profile.copyWith(seen + 1s, QStringLiteral("Bea"), std::nullopt, QStringLiteral("BBBB"));
    EXPECT_EQ(changed.updatedAt, seen + 1s);
    EXPECT_EQ(changed.displayName, QStringLiteral("Bea"));
    EXPECT_EQ(changed.email, QStringLiteral("a@example.com"));
    EXPECT_EQ(changed.phone, QStringLiteral("+1"));
    EXPECT_EQ(changed.avatarUrl, QStringLiteral("https://a"));
    EXPECT_EQ(changed.avatarB64, QStringLiteral("BBBB"));
}

TEST(AccountCardTest, ChangesBuildNewCardsAndKeepPositions)
{
    const AccountCard card(std::nullopt, {entry(QStringLiteral("a")), entry(QStringLiteral("b"))}, std::nullopt);
    CardNasEntry renamed = entry(QStringLiteral("a"));
    renamed.name = QStringLiteral("renamed");
    // withEntry replaces an entry with the same deviceId in its position and appends an unknown id
    // at the end. It returns a new card and leaves the source card unchanged.
    const AccountCard replaced = card.withEntry(renamed).withEntry(entry(QStringLiteral("c")));
    ASSERT_EQ(replaced.nases().size(), 3);
    EXPECT_EQ(replaced.nases()[0].name, QStringLiteral("renamed"));
    EXPECT_EQ(replaced.nases()[2].deviceId, QStringLiteral("c"));
    EXPECT_EQ(card.nases()[0].name, QStringLiteral("NAS a"));
    // withoutEntry returns a card without the given id, so three entries become two.
    EXPECT_EQ(replaced.withoutEntry(QStringLiteral("a")).nases().size(), 2);
    // withActiveDeviceId returns a new card whose activeNas resolves to the entry with that id.
    EXPECT_EQ(card.withActiveDeviceId(QStringLiteral("b")).activeNas()->deviceId, QStringLiteral("b"));
}

} // namespace
} // namespace kestrova
