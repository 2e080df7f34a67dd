/*
 * Tests the account-card store against the fixture's fake cloud, in-memory secure storage and fake
 * auth, signed in as uid-1 unless a test changes that. Reads go to the cloud first and fall back
 * only to the signed-in user's own cached copy; writes read the versioned document, apply the
 * change and PUT with If-Match or If-None-Match, retrying on 412 up to three attempts. Changes
 * that miss the cloud stay in the cache marked pendingSync until a later successful write carries
 * them. The static merge helpers, the cache alone and the inert store are tested directly.
 */
#include "card_fixtures.h"

#include "core/account/noop_account_card_store.h"
#include "support/deep_json.h"
#include "support/task_outcome.h"

#include <QtGlobal>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::cardTime;
using testing::fullEntry;
using testing::lanOnlyEntry;
using testing::runTask;

// Collects the debug-console lines (qDebug) written while it lives.
class DebugConsoleCapture {
public:
    // The handler must be a plain function, so the lines live in a static list; the previous
    // handler is kept only to be restored.
    DebugConsoleCapture() { _previous = qInstallMessageHandler(&DebugConsoleCapture::handle); }
    ~DebugConsoleCapture()
    {
        qInstallMessageHandler(_previous);
        // Clearing the shared list lets the next capture start empty.
        lines().clear();
    }
    static QStringList &lines()
    {
        // One list for all instances, so two captures alive at once would share lines.
        static QStringList collected;
        return collected;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Only qDebug lines are kept; other messages are swallowed while a capture lives, since
        // they are not passed on to the previous handler.
        if (type == QtDebugMsg)
            lines().append(message);
    }
    QtMessageHandler _previous = nullptr;
};

Json badDocAnswer()
{
    // A port given as text: the whole document cannot be read.
    return Json{{"doc", Json::parse(R"({"schema":2,"nases":{"x":{"lan":{"port":"7070"}}}})")}, {"version", 1}};
}

using AccountCardStoreTest = testing::CardStoreFixture;

// --- reading ---------------------------------------------------------------

TEST_F(AccountCardStoreTest, CloudReadIsCachedWithItsOwner)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, QStringLiteral("a")), 4);
    cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("old"))}, std::nullopt), QStringLiteral("uid-9"));

    // false asks for the cloud first; true, as in PreferCacheTakesOnlyTheSameOwnersCard, lets a
    // matching cached card answer.
    const AccountCardStore::Detailed read = runTask(store.readDetailed(false));
    EXPECT_TRUE(read.authoritative);
    ASSERT_TRUE(read.card);
    ASSERT_EQ(read.card->nases().size(), 1);
    EXPECT_TRUE(read.card->nases().first().hasSameData(fullEntry(QStringLiteral("a"))));
    EXPECT_EQ(read.card->activeDeviceId(), QStringLiteral("a"));

    // The copy owned by uid-9 is replaced, and the owner now recorded is the signed-in uid-1.
    EXPECT_EQ(cachedOwner(), QStringLiteral("uid-1"));
    ASSERT_TRUE(cachedCard());
    EXPECT_EQ(json::compact(cachedCard()->toCacheJson()), json::compact(read.card->toCacheJson()));
}

TEST_F(AccountCardStoreTest, NoCloudCardIsAuthoritativeNothingAndLeavesTheCache)
{
    cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("old"))}, std::nullopt), QStringLiteral("uid-1"));
    // A snapshot of the whole storage, so any write made by the empty answer would show.
    const auto before = storage.values();

    const AccountCardStore::Detailed read = runTask(store.readDetailed(false));
    EXPECT_TRUE(read.authoritative);
    EXPECT_FALSE(read.card);
    EXPECT_EQ(storage.values(), before);
}

TEST_F(AccountCardStoreTest, FailedCloudReadFallsBackToTheUsersOwnCachedCard)
{
    DebugConsoleCapture console;
    cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("old"))}, std::nullopt), QStringLiteral("uid-1"));
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt), 1);
    // The queued 503 answers the next GET only; the card set above stays in the fake cloud.
    cloud.answerNext("GET", "/v1/account-card", 503, Json{{"code", "UNAVAILABLE"}});

    const AccountCardStore::Detailed read = runTask(store.readDetailed(false));
    EXPECT_FALSE(read.authoritative);
    ASSERT_TRUE(read.card);
    EXPECT_EQ(read.card->nases().first().deviceId, QStringLiteral("old"));
    // The line names the uid; on failure all captured lines are printed.
    EXPECT_TRUE(DebugConsoleCapture::lines().contains(
        QStringLiteral("[AccountCardStore] read: cloud fetch failed for uid-1, falling back to cache")))
        << DebugConsoleCapture::lines().join(QLatin1Char('\n')).toStdString();

    // Another user's copy (or one without an owner) is no fall-back for this user.
    for (const std::optional<QString> &owner : {std::optional<QString>(QStringLiteral("uid-9")),
                                                std::optional<QString>()}) {
        // Storage is emptied each round, so the only cached copy is the one owned by uid-9 or by
        // no one.
        storage.values().clear();
        cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("theirs"))}, std::nullopt), owner);
        cloud.answerNext("GET", "/v1/account-card", 503, Json{{"code", "UNAVAILABLE"}});
        const AccountCardStore::Detailed theirs = runTask(store.readDetailed(false));
        EXPECT_FALSE(theirs.authoritative);
        EXPECT_FALSE(theirs.card);
    }
}

// The cloud's card and its cached copy nested 100,000 levels deep used to
// overflow the stack where they were copied; each now reads like a document
// that is not JSON, and a card whose nesting is at the cap still reads.
TEST_F(AccountCardStoreTest, CardsNestedTooDeeplyReadLikeDocumentsThatAreNotJson)
{
    using testing::hostileJsonDepth;
    using testing::nestedIn;
    // The member "extra" of the document is nested depth levels deep inside an otherwise valid
    // answer.
    const auto cloudDoc = [](int depth) {
        return nestedIn(R"({"version":3,"doc":{"schema":2,"nases":{"a":{"lan":{"port":7070}}},"extra":)", depth, "}}");
    };
    cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("old"))}, std::nullopt), QStringLiteral("uid-1"));
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt), 1);

    // From the cloud: a failed read that falls back to the cache.
    for (const std::string &body : {std::string("{not json"), cloudDoc(hostileJsonDepth)}) {
        SCOPED_TRACE(body.substr(0, 60));
        cloud.answerNextText("GET", "/v1/account-card", 200, body);
        const AccountCardStore::Detailed read = runTask(store.readDetailed(false));
        EXPECT_FALSE(read.authoritative);
        ASSERT_TRUE(read.card);
        EXPECT_EQ(read.card->nases().first().deviceId, QStringLiteral("old"));
    }
    // At the cap: the answer, its document, then the arrays.
    cloud.answerNextText("GET", "/v1/account-card", 200, cloudDoc(json::maxDepth - 2));
    const AccountCardStore::Detailed capped = runTask(store.readDetailed(false));
    EXPECT_TRUE(capped.authoritative);
    ASSERT_TRUE(capped.card);
    EXPECT_EQ(capped.card->nases().first().deviceId, QStringLiteral("a"));

    // From the cache: no cached card.
    const AccountCardCache cache(storage);
    const QString key = QString::fromLatin1(AccountCardCache::cardKey);
    for (const std::string &text : {nestedIn(R"({"schema":2,"nases":{"a":{"lan":{"x":)", hostileJsonDepth, "}}}}"),
                                    nestedIn(R"({"device_id":"a","lan":{"ips":)", hostileJsonDepth, "}}")}) {
        // Raw text goes straight into the cache key, bypassing cacheCard and its owner key.
        storage.values().insert(key, QString::fromStdString(text));
        EXPECT_FALSE(runTask(cache.read()));
    }
    // Three enclosing objects plus maxDepth - 3 levels keep this copy at the cap, so it reads.
    storage.values().insert(key, QString::fromStdString(nestedIn(R"({"schema":2,"nases":{"a":{"x":)", json::maxDepth - 3, "}}}")));
    EXPECT_TRUE(runTask(cache.read()));
}

TEST_F(AccountCardStoreTest, RefusedCloudReadFallsBackToTheCache)
{
    cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("old"))}, std::nullopt), QStringLiteral("uid-1"));
    // The issuer yields the same token for any uid, one the cloud refuses.
    auth.setIssuer([](const QString &) { return std::optional<QString>(QStringLiteral("not-issued")); });

    const AccountCardStore::Detailed read = runTask(store.readDetailed(false));
    EXPECT_FALSE(read.authoritative);
    ASSERT_TRUE(read.card);
    // Exactly one GET: a refused read is not retried before falling back to the cache.
    EXPECT_EQ(cardRequests(), QStringList{QStringLiteral("GET")});
}

TEST_F(AccountCardStoreTest, WithoutAUserOnlyTheCacheIsRead)
{
    auth.signOutNow();
    // No user and no cache: nothing at all.
    EXPECT_FALSE(runTask(store.read()));
    cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("old"))}, std::nullopt), QStringLiteral("uid-9"));

    // With no user the copy owned by uid-9 is still returned, as a non-authoritative read, and the
    // cloud is never asked.
    const AccountCardStore::Detailed read = runTask(store.readDetailed(true));
    EXPECT_FALSE(read.authoritative);
    ASSERT_TRUE(read.card);
    EXPECT_TRUE(cloud.seen().empty());
}

TEST_F(AccountCardStoreTest, PreferCacheTakesOnlyTheSameOwnersCard)
{
    cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("theirs"))}, std::nullopt), QStringLiteral("uid-2"));
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("mine"))}, std::nullopt), 1);

    // The cached copy belongs to uid-2, so even with preferCache the cloud answers and the cache
    // takes uid-1's card.
    const std::optional<AccountCard> first = runTask(store.read(true));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nases().first().deviceId, QStringLiteral("mine"));
    EXPECT_EQ(cardRequests().size(), 1);

    // Now the cache is this user's: no cloud request.
    const AccountCardStore::Detailed second = runTask(store.readDetailed(true));
    // A cached copy owned by the same user counts as authoritative when preferCache serves it.
    EXPECT_TRUE(second.authoritative);
    ASSERT_TRUE(second.card);
    EXPECT_EQ(second.card->nases().first().deviceId, QStringLiteral("mine"));
    EXPECT_EQ(cardRequests().size(), 1);

    // Cloud first without preferCache.
    runTask(store.read());
    EXPECT_EQ(cardRequests().size(), 2);
}

TEST_F(AccountCardStoreTest, UnreadableCloudDocumentFailsTheReadAndLeavesTheCache)
{
    cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("old"))}, std::nullopt), QStringLiteral("uid-1"));
    const auto before = storage.values();
    cloud.answerNext("GET", "/v1/account-card", 200, badDocAnswer());
    // A document that parses but cannot be decoded throws instead of falling back, unlike a 503 or
    // text that is not JSON.
    EXPECT_THROW(runTask(store.readDetailed(false)), JsonDecodeError);
    EXPECT_EQ(storage.values(), before);
}

// --- writing ---------------------------------------------------------------

TEST_F(AccountCardStoreTest, FirstWriteCreatesTheDocumentFromTheCachedCard)
{
    CardNasEntry offline = lanOnlyEntry(QStringLiteral("offline"));
    // Marked as not yet synced, so the write must carry it to the cloud.
    offline.pendingSync = true;
    cacheCard(AccountCard(std::nullopt, {offline}, std::nullopt), QStringLiteral("uid-1"));

    EXPECT_TRUE(runTask(store.upsertNas(fullEntry(QStringLiteral("a")), true)));
    // No cloud card exists, so the create uses If-None-Match:* and the new card starts at version
    // 1.
    EXPECT_EQ(cardRequests(), (QStringList{QStringLiteral("GET"), QStringLiteral("PUT If-None-Match:*")}));
    EXPECT_EQ(cloudVersion(), 1);
    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    ASSERT_EQ(written.nases().size(), 2);
    // The cached offline entry comes first and the new entry is appended; true makes the new entry
    // active.
    EXPECT_EQ(written.nases()[0].deviceId, QStringLiteral("offline"));
    EXPECT_EQ(written.nases()[1].deviceId, QStringLiteral("a"));
    EXPECT_EQ(written.activeDeviceId(), QStringLiteral("a"));
    // The pending mark stays local; the cloud document never carries pending_sync.
    EXPECT_FALSE(cloudDoc()["nases"]["offline"].contains("pending_sync"));

    const auto cached = cachedCard();
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->nases()[0].pendingSync);
    EXPECT_FALSE(cached->nases()[1].pendingSync);
    EXPECT_EQ(cached->activeDeviceId(), QStringLiteral("a"));
    EXPECT_EQ(cachedOwner(), QStringLiteral("uid-1"));
}

TEST_F(AccountCardStoreTest, DocumentCreatedMeanwhileIsReadAgainAndMatched)
{
    // Another device created the card between this device's read and write.
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("other"))}, QStringLiteral("other")), 7);
    // The queued 404 hides version 7 from the first GET, the create then fails because the card
    // exists, and the retry reads 7 and writes 8.
    cloud.answerNext("GET", "/v1/account-card", 404, Json{{"code", "NOT_FOUND"}});

    EXPECT_TRUE(runTask(store.upsertNas(fullEntry(QStringLiteral("a")), false)));
    EXPECT_EQ(cardRequests(), (QStringList{QStringLiteral("GET"), QStringLiteral("PUT If-None-Match:*"),
                                           QStringLiteral("GET"), QStringLiteral("PUT If-Match:\"7\"")}));
    EXPECT_EQ(cloudVersion(), 8);
    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    ASSERT_EQ(written.nases().size(), 2);
    EXPECT_EQ(written.nases()[0].deviceId, QStringLiteral("other"));
    EXPECT_EQ(written.nases()[1].deviceId, QStringLiteral("a"));
    // false leaves the active NAS as the cloud had it.
    EXPECT_EQ(written.activeDeviceId(), QStringLiteral("other"));
}

TEST_F(AccountCardStoreTest, ThreeConflictsLeaveTheChangePendingInTheCache)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, QStringLiteral("a")), 1);
    // Each of the three attempts reads again and gets a 412; after the third the store gives up
    // and returns false.
    for (int i = 0; i < 3; ++i)
        cloud.answerNext("PUT", "/v1/account-card", 412, Json{{"code", "PRECONDITION_FAILED"}});

    EXPECT_FALSE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b")), true)));
    const QString put = QStringLiteral("PUT If-Match:\"1\"");
    EXPECT_EQ(cardRequests(), (QStringList{QStringLiteral("GET"), put, QStringLiteral("GET"), put,
                                           QStringLiteral("GET"), put}));
    // No PUT landed, so the cloud stays at version 1.
    EXPECT_EQ(cloudVersion(), 1);

    const auto cached = cachedCard();
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->nases().size(), 2);
    EXPECT_FALSE(cached->entry(QStringLiteral("a"))->pendingSync); // unchanged
    EXPECT_TRUE(cached->entry(QStringLiteral("b"))->pendingSync);  // new
    EXPECT_EQ(cached->activeDeviceId(), QStringLiteral("b"));
}

TEST_F(AccountCardStoreTest, ConflictThenSuccessReappliesTheChangeToTheNewBase)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt), 1);
    // This device read version 1 while another one had already written version 2.
    AccountCard stale(std::nullopt, {}, std::nullopt);
    // The queued GET reports version 0 while the fake holds version 1, so the PUT with If-Match
    // "0" is refused without a queued 412.
    cloud.answerNext("GET", "/v1/account-card", 200, Json{{"doc", stale.toDocJson()}, {"version", 0}});

    EXPECT_TRUE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b")), false)));
    EXPECT_EQ(cardRequests(), (QStringList{QStringLiteral("GET"), QStringLiteral("PUT If-Match:\"0\""),
                                           QStringLiteral("GET"), QStringLiteral("PUT If-Match:\"1\"")}));
    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    ASSERT_EQ(written.nases().size(), 2);
    // The retry rebased the change on version 1, so the cloud's entry "a" survives next to "b".
    EXPECT_TRUE(written.entry(QStringLiteral("a")));
}

TEST_F(AccountCardStoreTest, AvatarTooLargeStopsAtOnce)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt), 2);
    // A 413 with AVATAR_TOO_LARGE ends the write after one PUT, with no further read.
    cloud.answerNext("PUT", "/v1/account-card", 413, Json{{"code", "AVATAR_TOO_LARGE"}});
    const CardProfile profile{.displayName = QStringLiteral("Ann"), .avatarB64 = QStringLiteral("AAAA"),
                              .updatedAt = cardTime};

    EXPECT_FALSE(runTask(store.writeProfile(profile)));
    EXPECT_EQ(cardRequests(), (QStringList{QStringLiteral("GET"), QStringLiteral("PUT If-Match:\"2\"")}));
    const auto cached = cachedCard();
    ASSERT_TRUE(cached);
    ASSERT_TRUE(cached->profile());
    // The cache still takes the new profile even though the cloud refused it, while the untouched
    // entry "a" gets no pending mark.
    EXPECT_EQ(cached->profile()->avatarB64, QStringLiteral("AAAA"));
    EXPECT_FALSE(cached->entry(QStringLiteral("a"))->pendingSync);
}

TEST_F(AccountCardStoreTest, FailedWriteStopsAtOnce)
{
    // A 500 is not retried: one GET and one PUT, and the change stays pending in the cache.
    setCloudCard(AccountCard(), 2);
    cloud.answerNext("PUT", "/v1/account-card", 500, Json{{"code", "INTERNAL"}});
    EXPECT_FALSE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b")), true)));
    EXPECT_EQ(cardRequests().size(), 2);
    EXPECT_TRUE(cachedCard()->entry(QStringLiteral("b"))->pendingSync);
}

TEST_F(AccountCardStoreTest, UnreachableCloudUpdatesOnlyTheCache)
{
    DebugConsoleCapture console;
    CardNasEntry kept = fullEntry(QStringLiteral("kept"));
    kept.pendingSync = true;
    cacheCard(AccountCard(std::nullopt, {kept, fullEntry(QStringLiteral("a"))}, std::nullopt), QStringLiteral("uid-1"));
    cloud.answerNext("GET", "/v1/account-card", 503, Json{{"code", "UNAVAILABLE"}});

    CardNasEntry renamed = fullEntry(QStringLiteral("a"));
    renamed.name = QStringLiteral("renamed");
    // false because the cloud was not reached; the change is still recorded locally.
    EXPECT_FALSE(runTask(store.upsertNas(renamed, true)));
    EXPECT_EQ(cardRequests(), QStringList{QStringLiteral("GET")});
    EXPECT_TRUE(DebugConsoleCapture::lines().contains(
        QStringLiteral("[AccountCardStore] mutate: cloud fetch failed for uid-1, updating cache only")));

    const auto cached = cachedCard();
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->entry(QStringLiteral("kept"))->pendingSync); // unchanged keeps its mark
    EXPECT_TRUE(cached->entry(QStringLiteral("a"))->pendingSync);
    EXPECT_EQ(cached->entry(QStringLiteral("a"))->name, QStringLiteral("renamed"));
    EXPECT_EQ(cached->activeDeviceId(), QStringLiteral("a"));
    EXPECT_EQ(cachedOwner(), QStringLiteral("uid-1"));
}

TEST_F(AccountCardStoreTest, SignedOutChangesGoToTheCacheOnly)
{
    // Signed out: no request at all, and the cache keeps no owner.
    auth.signOutNow();
    EXPECT_FALSE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b")), true)));
    EXPECT_TRUE(cloud.seen().empty());
    const auto cached = cachedCard();
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->entry(QStringLiteral("b"))->pendingSync);
    EXPECT_EQ(cached->activeDeviceId(), QStringLiteral("b"));
    EXPECT_FALSE(cachedOwner());

    // Removing leaves no mark; the profile is taken from the changed card.
    EXPECT_FALSE(runTask(store.removeNas(QStringLiteral("b"))));
    // The removal applies to the cached copy and leaves no active NAS.
    EXPECT_TRUE(cachedCard()->nases().isEmpty());
    EXPECT_FALSE(cachedCard()->activeDeviceId());
}

// --- merge rules of upsertNas ----------------------------------------------

TEST_F(AccountCardStoreTest, MemberUpsertKeepsRecordedAdminKeyAndRemoteBlocks)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt), 1);
    // The given entry is a member with empty blocks, while the cloud's entry is an admin with
    // every block filled.
    EXPECT_TRUE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("a"), QStringLiteral("member")), true)));

    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    const CardNasEntry a = *written.entry(QStringLiteral("a"));
    const CardNasEntry full = fullEntry(QStringLiteral("a"));
    EXPECT_EQ(a.role, QStringLiteral("admin"));
    EXPECT_EQ(a.registryKey, full.registryKey);
    EXPECT_EQ(a.cloudflare.url, full.cloudflare.url);
    EXPECT_EQ(a.customDomain.domain, full.customDomain.domain);
    EXPECT_EQ(a.p2p.publicKey, full.p2p.publicKey);
    EXPECT_EQ(a.p2p.signalKey, full.p2p.signalKey);
    // What the given entry says of itself wins.
    EXPECT_EQ(a.name, QStringLiteral("LAN a"));
    EXPECT_EQ(a.lan.ips, QStringList{QStringLiteral("10.0.0.7")});
    EXPECT_EQ(a.lan.port, 7071);
    // lanOnlyEntry stamps lastSeen one hour after cardTime, and that newer value is stored.
    EXPECT_EQ(a.lastSeen, cardTime + 1h);
    EXPECT_EQ(written.activeDeviceId(), QStringLiteral("a"));
    // The flattened top-level device_id mirrors the active entry.
    EXPECT_EQ(cloudDoc()["device_id"], "a");
}

TEST(AccountCardChangeTest, UpsertRoles)
{
    const AccountCard memberCard(std::nullopt, {lanOnlyEntry(QStringLiteral("a"), QStringLiteral("member"))},
                                 std::nullopt);
    const AccountCard adminCard(std::nullopt, {lanOnlyEntry(QStringLiteral("a"), QStringLiteral("admin"))},
                                std::nullopt);
    // upserted is called with false, so only the role of the merged entry matters here.
    auto roleAfter = [](const AccountCard &card, const char *role) {
        return RestAccountCardStore::upserted(card, lanOnlyEntry(QStringLiteral("a"), QString::fromLatin1(role)), false)
            .entry(QStringLiteral("a"))
            ->role;
    };
    // An admin is not lowered to member or secondary, a member is raised to admin, an owner
    // replaces an admin, and a new entry keeps its given role.
    EXPECT_EQ(roleAfter(adminCard, "member"), QStringLiteral("admin"));
    EXPECT_EQ(roleAfter(adminCard, "secondary"), QStringLiteral("admin"));
    EXPECT_EQ(roleAfter(memberCard, "admin"), QStringLiteral("admin"));
    EXPECT_EQ(roleAfter(adminCard, "owner"), QStringLiteral("owner"));
    EXPECT_EQ(roleAfter(AccountCard(), "member"), QStringLiteral("member"));
}

TEST(AccountCardChangeTest, UpsertWithEmptyDomainAndP2PKeepsBoth)
{
    const AccountCard card(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt);
    CardNasEntry bare = fullEntry(QStringLiteral("a"));
    bare.customDomain = CustomDomainDetails{};
    bare.p2p = P2PDetails{};
    // healthy alone does not count as content, so the recorded cloudflare block stays.
    bare.cloudflare = CloudflareDetails{.healthy = true}; // not enabled, no URL: empty
    const CardNasEntry stored = *RestAccountCardStore::upserted(card, bare, false).entry(QStringLiteral("a"));
    EXPECT_EQ(stored.customDomain.domain, QStringLiteral("nas.example"));
    EXPECT_TRUE(stored.customDomain.enabled);
    EXPECT_EQ(stored.p2p.publicKey, QStringLiteral("pk"));
    EXPECT_TRUE(stored.cloudflare.enabled);

    // A given block with anything in it replaces the recorded one.
    CardNasEntry moved = bare;
    moved.p2p.signalKey = QStringLiteral("new-sk");
    moved.cloudflare.url = QStringLiteral("https://new.example");
    const CardNasEntry replaced = *RestAccountCardStore::upserted(card, moved, false).entry(QStringLiteral("a"));
    EXPECT_EQ(replaced.p2p.signalKey, QStringLiteral("new-sk"));
    // A given block replaces the recorded one as a whole, so the public key it lacks becomes
    // empty.
    EXPECT_EQ(replaced.p2p.publicKey, QString());
    EXPECT_EQ(replaced.cloudflare.url, QStringLiteral("https://new.example"));
}

TEST(AccountCardChangeTest, UpsertKeepsPositionAndActiveUnlessAsked)
{
    const AccountCard card(std::nullopt, {fullEntry(QStringLiteral("a")), fullEntry(QStringLiteral("b"))},
                           QStringLiteral("b"));
    CardNasEntry pendingA = lanOnlyEntry(QStringLiteral("a"));
    pendingA.pendingSync = true;
    const AccountCard next = RestAccountCardStore::upserted(card, pendingA, false);
    // The entry keeps its first place, and the stored entry loses the pendingSync of the given
    // one.
    EXPECT_EQ(next.nases()[0].deviceId, QStringLiteral("a"));
    EXPECT_FALSE(next.nases()[0].pendingSync);
    EXPECT_EQ(next.activeDeviceId(), QStringLiteral("b"));
    // Only true moves the active NAS to the upserted entry.
    EXPECT_EQ(RestAccountCardStore::upserted(card, pendingA, true).activeDeviceId(), QStringLiteral("a"));
}

TEST_F(AccountCardStoreTest, TombstoneResetIsStored)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a")), fullEntry(QStringLiteral("b"))},
                             QStringLiteral("b")),
                 1);
    const CardNasEntry gone = fullEntry(QStringLiteral("a")).copyWith(std::nullopt, QStringLiteral("reset"));
    EXPECT_TRUE(runTask(store.upsertNas(gone, false)));
    EXPECT_EQ(cloudDoc()["nases"]["a"]["tombstone_kind"], "reset");
    // A tombstoned entry stays in the document, and the active NAS stays "b" since false was
    // passed.
    EXPECT_EQ(cloudDoc()["device_id"], "b");
}

// --- cache and cloud together ------------------------------------------------

TEST_F(AccountCardStoreTest, RegistryKeyLostByTheCloudIsRestoredFromTheCache)
{
    CardNasEntry cloudA = fullEntry(QStringLiteral("a"));
    cloudA.registryKey.reset();
    cloudA.name = QStringLiteral("cloud name");
    // The cloud's copy of "a" has lost its registry key and carries a name of its own.
    setCloudCard(AccountCard(std::nullopt, {cloudA}, std::nullopt), 3);
    CardNasEntry cachedA = fullEntry(QStringLiteral("a"));
    cachedA.registryKey = QStringLiteral("reg-cached");
    cachedA.name = QStringLiteral("cached name");
    cachedA.lan.ips = {QStringLiteral("10.9.9.9")};
    cacheCard(AccountCard(std::nullopt, {cachedA}, std::nullopt), QStringLiteral("uid-1"));

    EXPECT_TRUE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b")), false)));
    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    CardNasEntry expected = cloudA;
    expected.registryKey = QStringLiteral("reg-cached");
    // Only the registry key comes from the cache; the cloud's name and addresses win over the
    // cached ones.
    EXPECT_TRUE(written.entry(QStringLiteral("a"))->hasSameData(expected));
}

TEST(AccountCardChangeTest, RestoringKeysNeedsACachedCardWithEntries)
{
    CardNasEntry cloudA = fullEntry(QStringLiteral("a"));
    cloudA.registryKey.reset();
    const AccountCard cloud(std::nullopt, {cloudA}, QStringLiteral("a"));
    // Without a cached card, or with an empty one, nothing is restored.
    EXPECT_FALSE(RestAccountCardStore::withCachedRegistryKeys(cloud, std::nullopt).nases()[0].registryKey);
    EXPECT_FALSE(RestAccountCardStore::withCachedRegistryKeys(cloud, AccountCard()).nases()[0].registryKey);

    CardNasEntry notPending = lanOnlyEntry(QStringLiteral("n"));
    CardNasEntry pending = lanOnlyEntry(QStringLiteral("p"));
    pending.pendingSync = true;
    CardProfile profile{.displayName = QStringLiteral("local")};
    const AccountCard cached(profile, {pending, notPending, fullEntry(QStringLiteral("a"))}, QStringLiteral("p"));
    // The cloud's entry gets the key of the cached "a", the pending "p" is appended, the synced
    // "n" is dropped, and profile and active NAS stay the cloud's.
    const AccountCard base = RestAccountCardStore::withCachedRegistryKeys(cloud, cached);
    ASSERT_EQ(base.nases().size(), 2);
    EXPECT_EQ(base.nases()[0].registryKey, QStringLiteral("reg-a"));
    EXPECT_EQ(base.nases()[1].deviceId, QStringLiteral("p"));
    EXPECT_TRUE(base.nases()[1].pendingSync);
    EXPECT_FALSE(base.profile());
    EXPECT_EQ(base.activeDeviceId(), QStringLiteral("a"));
}

TEST_F(AccountCardStoreTest, OfflineEntryReturnsWithTheNextSuccessfulChange)
{
    cloud.answerNext("GET", "/v1/account-card", 503, Json{{"code", "UNAVAILABLE"}});
    // The failed GET leaves the entry pending in a cache owned by uid-1.
    EXPECT_FALSE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("offline")), false)));
    EXPECT_EQ(cachedOwner(), QStringLiteral("uid-1"));
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt), 5);

    const CardProfile profile{.displayName = QStringLiteral("Ann"), .updatedAt = cardTime};
    // A later successful change of any kind appends the pending entry after the cloud's entries
    // and clears its mark.
    EXPECT_TRUE(runTask(store.writeProfile(profile)));
    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    ASSERT_EQ(written.nases().size(), 2);
    EXPECT_EQ(written.nases()[0].deviceId, QStringLiteral("a"));
    EXPECT_EQ(written.nases()[1].deviceId, QStringLiteral("offline"));
    EXPECT_EQ(written.profile()->displayName, QStringLiteral("Ann"));
    EXPECT_FALSE(cachedCard()->entry(QStringLiteral("offline"))->pendingSync);
}

TEST_F(AccountCardStoreTest, PlainReadBeforeThatDropsTheOfflineEntry)
{
    cloud.answerNext("GET", "/v1/account-card", 503, Json{{"code", "UNAVAILABLE"}});
    EXPECT_FALSE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("offline")), false)));
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt), 5);

    // A plain cloud read replaces the cache, so the pending entry is gone before any write can
    // carry it.
    const std::optional<AccountCard> read = runTask(store.read());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->nases().size(), 1);
    EXPECT_FALSE(cachedCard()->entry(QStringLiteral("offline")));

    EXPECT_TRUE(runTask(store.writeProfile(CardProfile{.displayName = QStringLiteral("Ann")})));
    EXPECT_FALSE(AccountCard::fromDocJson(cloudDoc()).entry(QStringLiteral("offline")));
}

// User A's copy stays on the device when user B signs in: none of A's NASes,
// pending or not, may reach B's cloud card, whatever path builds on the copy.
TEST_F(AccountCardStoreTest, AnotherUsersCachedNasesNeverReachThisUsersCard)
{
    CardNasEntry theirs = fullEntry(QStringLiteral("a-nas"));
    theirs.pendingSync = true;
    const AccountCard usersA(std::nullopt, {theirs}, QStringLiteral("a-nas"));
    // Writes now go to uid-b's card while the cached copy belongs to uid-a.
    auth.signIn(QStringLiteral("uid-b"));

    const auto usersBCard = [this] {
        const AccountCard written = AccountCard::fromDocJson(cloudDoc());
        return written.entry(QStringLiteral("a-nas"));
    };
    // First write (no cloud card yet): the base is the empty card, not A's copy.
    cacheCard(usersA, QStringLiteral("uid-a"));
    EXPECT_TRUE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b-nas")), true)));
    EXPECT_FALSE(usersBCard());
    // An existing cloud card: A's pending entry is not put back.
    cacheCard(usersA, QStringLiteral("uid-a"));
    EXPECT_TRUE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b-2")), false)));
    EXPECT_FALSE(usersBCard());
    // Only "b-nas" and "b-2" made it to the card.
    EXPECT_EQ(AccountCard::fromDocJson(cloudDoc()).nases().size(), 2);
    // An unreachable cloud: B's change is recorded over an empty card, as B's.
    cacheCard(usersA, QStringLiteral("uid-a"));
    cloud.answerNext("GET", "/v1/account-card", 503, Json{{"code", "UNAVAILABLE"}});
    EXPECT_FALSE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b-3")), false)));
    EXPECT_EQ(cachedOwner(), QStringLiteral("uid-b"));
    ASSERT_TRUE(cachedCard());
    EXPECT_FALSE(cachedCard()->entry(QStringLiteral("a-nas")));
    EXPECT_TRUE(cachedCard()->entry(QStringLiteral("b-3"))->pendingSync);
    // A change recorded while no one was signed in belongs to no one.
    storage.values().clear();
    auth.signOutNow();
    EXPECT_FALSE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("nobodys")), false)));
    auth.signIn(QStringLiteral("uid-b"));
    EXPECT_TRUE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b-4")), false)));
    EXPECT_FALSE(AccountCard::fromDocJson(cloudDoc()).entry(QStringLiteral("nobodys")));
}

// A read answered before a write landed must not replace the write's cached
// result when it arrives afterwards: both the read's card and the change stand.
TEST_F(AccountCardStoreTest, ReadOvertakenByAWriteKeepsBoth)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, QStringLiteral("a")), 1);
    // The fake holds the next GET unanswered; the read runs in the background and waitUntil pumps
    // events until the fake has it.
    cloud.holdNextCardRead();
    auto reading = testing::startTask(store.readDetailed(false));
    ASSERT_TRUE(testing::waitUntil([this] { return cloud.cardReadHeld(); }));

    // The change fails to reach the cloud, so it lives only in the cache.
    cloud.answerNext("PUT", "/v1/account-card", 500, Json{{"code", "INTERNAL"}});
    // The write's own GET is not held; its PUT fails, so "b" stays pending in the cache.
    EXPECT_FALSE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b")), true)));
    // Releasing lets the older read finish with the version-1 card, after the write has updated
    // the cache.
    cloud.releaseCardRead();
    ASSERT_TRUE(testing::waitUntil([&] { return reading->done; }));

    ASSERT_TRUE(reading->value && reading->value->card);
    EXPECT_EQ(reading->value->card->nases().size(), 1); // what the cloud said
    const auto cached = cachedCard();
    ASSERT_TRUE(cached);
    ASSERT_TRUE(cached->entry(QStringLiteral("b")));
    EXPECT_TRUE(cached->entry(QStringLiteral("b"))->pendingSync);
    EXPECT_TRUE(cached->entry(QStringLiteral("a")));

    // The next successful change still carries the pending entry to the cloud.
    EXPECT_TRUE(runTask(store.writeProfile(CardProfile{.displayName = QStringLiteral("Ann")})));
    EXPECT_TRUE(AccountCard::fromDocJson(cloudDoc()).entry(QStringLiteral("b")));
}

// The cloud refuses the version twice (another device keeps writing), then
// takes the third attempt, each on a fresh read.
TEST_F(AccountCardStoreTest, TwoConflictsThenTheThirdAttemptLands)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, QStringLiteral("a")), 4);
    // The first two PUTs get 412 and the third lands, taking the card from version 4 to 5.
    for (int i = 0; i < 2; ++i)
        cloud.answerNext("PUT", "/v1/account-card", 412, Json{{"code", "PRECONDITION_FAILED"}});

    EXPECT_TRUE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b")), false)));
    const QString put = QStringLiteral("PUT If-Match:\"4\"");
    EXPECT_EQ(cardRequests(), (QStringList{QStringLiteral("GET"), put, QStringLiteral("GET"), put,
                                           QStringLiteral("GET"), put}));
    EXPECT_EQ(cloudVersion(), 5);
    // The landed write clears the pending mark it set.
    EXPECT_FALSE(cachedCard()->entry(QStringLiteral("b"))->pendingSync);
}

TEST_F(AccountCardStoreTest, RemovingTheActiveNasDropsTheFlattenedMembers)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a")), fullEntry(QStringLiteral("b"))},
                             QStringLiteral("a")),
                 1);
    ASSERT_TRUE(cloudDoc().contains("device_id"));
    EXPECT_TRUE(runTask(store.removeNas(QStringLiteral("a"))));
    const Json doc = cloudDoc();
    // With the active NAS gone no flattened top-level member remains.
    for (const char *flattened : {"device_id", "device_name", "lan", "cloudflare", "custom_domain", "p2p"})
        EXPECT_FALSE(doc.contains(flattened)) << flattened;
    EXPECT_FALSE(doc["nases"].contains("a"));
    EXPECT_FALSE(cachedCard()->activeDeviceId());

    // Removing another NAS keeps the active one.
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a")), fullEntry(QStringLiteral("b"))},
                             QStringLiteral("a")),
                 9);
    // Removing a NAS that is not active keeps device_id on "a".
    EXPECT_TRUE(runTask(store.removeNas(QStringLiteral("b"))));
    EXPECT_EQ(cloudDoc()["device_id"], "a");
}

// --- the write queue ----------------------------------------------------------

TEST_F(AccountCardStoreTest, MutationsRunOneAfterAnotherInCallOrder)
{
    setCloudCard(AccountCard(), 1);
    // The three tasks are created in this order and awaited out of order; the requests still
    // follow call order, each GET seeing the version the previous PUT wrote.
    auto first = store.upsertNas(lanOnlyEntry(QStringLiteral("a")), true);
    auto second = store.upsertNas(lanOnlyEntry(QStringLiteral("b")), true);
    auto third = store.removeNas(QStringLiteral("a"));
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(third)));
    EXPECT_EQ(cardRequests(), (QStringList{QStringLiteral("GET"), QStringLiteral("PUT If-Match:\"1\""),
                                           QStringLiteral("GET"), QStringLiteral("PUT If-Match:\"2\""),
                                           QStringLiteral("GET"), QStringLiteral("PUT If-Match:\"3\"")}));
    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    ASSERT_EQ(written.nases().size(), 1);
    EXPECT_EQ(written.nases()[0].deviceId, QStringLiteral("b"));
    // "a" was added and then removed, so only "b" remains and stays active.
    EXPECT_EQ(written.activeDeviceId(), QStringLiteral("b"));
}

TEST_F(AccountCardStoreTest, QueueGoesOnAfterAFailedMutation)
{
    setCloudCard(AccountCard(), 1);
    // Only the first GET gets the undecodable document; later reads see the stored empty card.
    cloud.answerNext("GET", "/v1/account-card", 200, badDocAnswer());
    auto failing = store.upsertNas(lanOnlyEntry(QStringLiteral("a")), true);
    auto next = store.upsertNas(lanOnlyEntry(QStringLiteral("b")), true);
    // The failure reaches the caller and the queued mutation after it still runs.
    EXPECT_THROW(runTask(std::move(failing)), JsonDecodeError);
    EXPECT_FALSE(cachedCard()); // the failed mutation left the cache alone
    EXPECT_TRUE(runTask(std::move(next)));
    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    ASSERT_EQ(written.nases().size(), 1);
    EXPECT_EQ(written.nases()[0].deviceId, QStringLiteral("b"));
}

TEST_F(AccountCardStoreTest, ClearLocalDeletesBothKeys)
{
    cacheCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt), QStringLiteral("uid-1"));
    storage.values().insert(QStringLiteral("unrelated"), QStringLiteral("stays"));
    runTask(store.clearLocal());
    // Only the store's own keys are removed; other keys in the same storage stay.
    EXPECT_EQ(storage.values().keys(), QStringList{QStringLiteral("unrelated")});
}

// --- the cache on its own ------------------------------------------------------

TEST_F(AccountCardStoreTest, CacheReadChecksTheOwnerOnlyWhenAsked)
{
    const AccountCardCache cache(storage);
    // An empty storage yields no card.
    EXPECT_FALSE(runTask(cache.read()));
    runTask(cache.write(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt)));
    EXPECT_TRUE(runTask(cache.read()));
    EXPECT_FALSE(runTask(cache.read(QStringLiteral("uid-1")))); // no owner stored

    runTask(cache.write(AccountCard(std::nullopt, {fullEntry(QStringLiteral("a"))}, std::nullopt),
                        QStringLiteral("uid-1")));
    EXPECT_TRUE(runTask(cache.read(QStringLiteral("uid-1"))));
    // A stored owner that differs yields nothing, while a read without an owner ignores the owner
    // key.
    EXPECT_FALSE(runTask(cache.read(QStringLiteral("uid-2"))));
    EXPECT_TRUE(runTask(cache.read()));
}

TEST_F(AccountCardStoreTest, CacheThatCannotBeReadIsNoCache)
{
    const AccountCardCache cache(storage);
    const QString key = QString::fromLatin1(AccountCardCache::cardKey);
    // Text that is not JSON, a JSON array and a wrongly typed port all read as no card; an entry
    // with no fields still reads.
    storage.values().insert(key, QStringLiteral("not json"));
    EXPECT_FALSE(runTask(cache.read()));
    storage.values().insert(key, QStringLiteral("[1,2]"));
    EXPECT_FALSE(runTask(cache.read()));
    storage.values().insert(key, QStringLiteral(R"({"schema":2,"nases":{"a":{"lan":{"port":"x"}}}})"));
    EXPECT_FALSE(runTask(cache.read()));
    storage.values().insert(key, QStringLiteral(R"({"schema":2,"nases":{"a":{}}})"));
    EXPECT_TRUE(runTask(cache.read()));

    // While storage fails, reading yields no card and writing and clearing swallow the error.
    storage.failWith(SecureStorageError::failed);
    EXPECT_FALSE(runTask(cache.read()));
    EXPECT_NO_THROW(runTask(cache.write(AccountCard(), QStringLiteral("uid-1"))));
    EXPECT_NO_THROW(runTask(cache.clear()));
    storage.stopFailing();
    // Nothing written during the failure reached storage, so the earlier value is unchanged.
    EXPECT_EQ(storage.values().value(key), QStringLiteral(R"({"schema":2,"nases":{"a":{}}})"));
}

TEST_F(AccountCardStoreTest, MutationSurvivesACacheThatFailsEverything)
{
    setCloudCard(AccountCard(), 1);
    // The cache fails every call, yet both writes land, taking the cloud from version 1 to 3.
    storage.failWith(SecureStorageError::unavailable);
    EXPECT_TRUE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("a")), true)));
    EXPECT_TRUE(runTask(store.upsertNas(lanOnlyEntry(QStringLiteral("b")), true)));
    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    EXPECT_EQ(written.nases().size(), 2);
    EXPECT_EQ(cloudVersion(), 3);
}

// --- the inert store ------------------------------------------------------------

TEST(NoopAccountCardStoreTest, KeepsNothing)
{
    // The inert store reads nothing, reports every change as not written and clears without error.
    NoopAccountCardStore store;
    const AccountCardStore::Detailed read = runTask(store.readDetailed(true));
    EXPECT_FALSE(read.authoritative);
    EXPECT_FALSE(read.card);
    EXPECT_FALSE(runTask(store.read()));
    EXPECT_FALSE(runTask(store.upsertNas(fullEntry(QStringLiteral("a")), true)));
    EXPECT_FALSE(runTask(store.removeNas(QStringLiteral("a"))));
    EXPECT_FALSE(runTask(store.writeProfile(CardProfile{})));
    EXPECT_NO_THROW(runTask(store.clearLocal()));
}

} // namespace
} // namespace kestrova
