/*
 * Tests the account-card-backed device registry and its helpers. Remembering a reached NAS writes
 * its entry into the cloud card. Profile lookups read the cached or cloud card and skip tombstoned
 * entries. Candidate lists put the live active NAS first, then the most recently seen. Most tests
 * use CardStoreFixture, which seeds a cloud card through setCloudCard or a per-user cached card
 * through cacheCard, exposes the written cloud document through cloudDoc, and drives coroutines to
 * completion with runTask. The last tests wire providers through a Container, and one of them
 * swaps in its own clock and card store to capture what the registry upserts.
 */
#include "card_fixtures.h"

#include "core/account/card_device_registry.h"
#include "core/account/noop_account_card_store.h"
#include "core/account/noop_device_registry.h"
#include "core/account/registered_candidates.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

using testing::fullEntry;
using testing::lanOnlyEntry;
using testing::runTask;

using CardDeviceRegistryTest = testing::CardStoreFixture;

ConnectionProfile reachedProfile(const QString &id)
{
    ConnectionProfile profile;
    profile.deviceId = id;
    profile.deviceName = QStringLiteral("Reached ") + id;
    profile.lan = EndpointDetails{.ips = {QStringLiteral("127.0.0.1"), QStringLiteral("192.168.1.30"),
                                          QStringLiteral("::1")},
                                  .port = 7070,
                                  .healthy = true};
    return profile;
}

// The card already records nas-1 as admin, with a registry key and with tunnel, custom-domain and
// p2p data, and has nas-2 active. Remembering nas-1 must refresh the name, LAN addresses and
// lastSeen from the reached profile, keep the role and remote fields, and make nas-1 the active
// device.
TEST_F(CardDeviceRegistryTest, RememberKeepsARecordedAdminAndItsRemoteData)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("nas-1")), fullEntry(QStringLiteral("nas-2"))},
                             QStringLiteral("nas-2")),
                 1);
    CardDeviceRegistry registry(store, clock);
    runTask(registry.remember(reachedProfile(QStringLiteral("nas-1"))));

    const Json doc = cloudDoc();
    EXPECT_EQ(doc["device_id"], "nas-1");
    const CardNasEntry stored = *AccountCard::fromDocJson(doc).entry(QStringLiteral("nas-1"));
    const CardNasEntry recorded = fullEntry(QStringLiteral("nas-1"));
    EXPECT_EQ(stored.role, QStringLiteral("admin"));
    EXPECT_EQ(stored.name, QStringLiteral("Reached nas-1"));
    EXPECT_EQ(stored.lan.ips, QStringList{QStringLiteral("192.168.1.30")});
    EXPECT_EQ(stored.lastSeen, clock.now());
    // lastSeen is serialized as the UTC ISO-8601 form of the clock's time.
    EXPECT_EQ(doc["nases"]["nas-1"]["last_seen"], json::utf8(clock.now().toUtc().toIso8601()));
    EXPECT_EQ(stored.registryKey, recorded.registryKey);
    EXPECT_EQ(stored.cloudflare.url, recorded.cloudflare.url);
    EXPECT_EQ(stored.customDomain.domain, recorded.customDomain.domain);
    EXPECT_EQ(stored.p2p.signalKey, recorded.p2p.signalKey);
}

// A device missing from the card is appended after the existing entries as a member without a
// registry key, and it becomes the active device.
TEST_F(CardDeviceRegistryTest, RememberAppendsANewNasAsActiveMember)
{
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("nas-1"))}, QStringLiteral("nas-1")), 1);
    CardDeviceRegistry registry(store, clock);
    runTask(registry.remember(reachedProfile(QStringLiteral("nas-9"))));

    const AccountCard card = AccountCard::fromDocJson(cloudDoc());
    ASSERT_EQ(card.nases().size(), 2);
    EXPECT_EQ(card.nases()[1].deviceId, QStringLiteral("nas-9"));
    EXPECT_EQ(card.nases()[1].role, QStringLiteral("member"));
    EXPECT_FALSE(card.nases()[1].registryKey);
    EXPECT_EQ(card.activeDeviceId(), QStringLiteral("nas-9"));
}

TEST_F(CardDeviceRegistryTest, CardProfileOfADeviceSkipsMissingAndTombstonedEntries)
{
    // No card anywhere.
    EXPECT_FALSE(runTask(cardNasProfileFrom(store, QStringLiteral("nas-1"))));

    // The entry is marked uninstalled, so a lookup for it must answer as if it were absent.
    const CardNasEntry gone = fullEntry(QStringLiteral("gone")).copyWith(std::nullopt, QStringLiteral("uninstalled"));
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("nas-1")), gone}, std::nullopt), 1);
    const std::optional<ConnectionProfile> profile = runTask(cardNasProfileFrom(store, QStringLiteral("nas-1")));
    ASSERT_TRUE(profile);
    // Compact JSON is compared so the whole profile must match the entry's own conversion.
    EXPECT_EQ(profile->toCompactJson(), fullEntry(QStringLiteral("nas-1")).toConnectionProfile().toCompactJson());
    EXPECT_FALSE(runTask(cardNasProfileFrom(store, QStringLiteral("gone"))));
    EXPECT_FALSE(runTask(cardNasProfileFrom(store, QStringLiteral("unknown"))));
}

// The cached card belonging to uid-1 answers the lookup. An empty cloud.seen() shows that the
// cloud store was never consulted. The name comes from lanOnlyEntry.
TEST_F(CardDeviceRegistryTest, CardProfileReadsTheUsersCachedCardFirst)
{
    cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("nas-1"))}, std::nullopt), QStringLiteral("uid-1"));
    const std::optional<ConnectionProfile> profile = runTask(cardNasProfileFrom(store, QStringLiteral("nas-1")));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->deviceName, QStringLiteral("LAN nas-1"));
    EXPECT_TRUE(cloud.seen().empty());
}

// lastKnown follows the cloud card's active id, nas-2, and ignores the cached copy whose active id
// is nas-1. After forget, both the entry and the active id are gone, so lastKnown finds nothing.
TEST_F(CardDeviceRegistryTest, LastKnownIsTheCloudCardsActiveNasAndForgetRemovesIt)
{
    CardDeviceRegistry registry(store, clock);
    EXPECT_FALSE(runTask(registry.lastKnown())); // no card at all
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("nas-1")), fullEntry(QStringLiteral("nas-2"))},
                             QStringLiteral("nas-2")),
                 1);
    // Cloud first, even with this user's copy cached.
    cacheCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("nas-1"))}, QStringLiteral("nas-1")),
              QStringLiteral("uid-1"));
    const std::optional<ConnectionProfile> last = runTask(registry.lastKnown());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->deviceId, QStringLiteral("nas-2"));
    EXPECT_EQ(last->cloudflare.url, QStringLiteral("https://t.example"));

    runTask(registry.forget(QStringLiteral("nas-2")));
    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    EXPECT_FALSE(written.entry(QStringLiteral("nas-2")));
    EXPECT_FALSE(written.activeDeviceId());
    EXPECT_FALSE(runTask(registry.lastKnown()));
}

// The no-op registry returns nothing from lastKnown and accepts remember and forget without
// throwing.
TEST(NoopDeviceRegistryTest, KnowsAndRecordsNothing)
{
    NoopDeviceRegistry registry;
    EXPECT_FALSE(runTask(registry.lastKnown()));
    EXPECT_NO_THROW(runTask(registry.remember(reachedProfile(QStringLiteral("nas-1")))));
    EXPECT_NO_THROW(runTask(registry.forget(QStringLiteral("nas-1"))));
}

// Flattens the candidates to device ids so a single list comparison checks both membership and
// order.
QStringList candidateIds(const AccountCard &card)
{
    QStringList ids;
    for (const ConnectionProfile &profile : registeredCandidatesFromCard(card))
        ids.append(profile.deviceId);
    return ids;
}

// Ages relative to cardTime are old 48h, active 72h, gone 0h (tombstoned) and new 1h. A live
// active entry leads, and the rest follow newest first: new, old, active. "gone" never appears,
// even when it is named active or is the most recent. An active id with no entry is ignored, and
// an empty card yields no candidates.
TEST(RegisteredCandidatesTest, ActiveFirstThenNewestSeenWithoutTombstones)
{
    using namespace std::chrono_literals;
    // Sets lastSeen as an exact offset back from the fixture's fixed card time, so the ordering
    // does not depend on the wall clock.
    const auto seenAt = [](const QString &id, std::chrono::hours age, std::optional<QString> tombstone = {}) {
        CardNasEntry entry = fullEntry(id);
        entry.lastSeen = testing::cardTime - age;
        entry.tombstoneKind = std::move(tombstone);
        return entry;
    };
    const QList<CardNasEntry> entries{seenAt(QStringLiteral("old"), 48h), seenAt(QStringLiteral("active"), 72h),
                                      seenAt(QStringLiteral("gone"), 0h, QStringLiteral("reset")),
                                      seenAt(QStringLiteral("new"), 1h)};
    struct Row {
        const char *name;
        std::optional<QString> active;
        QStringList expected;
    };
    for (const Row &row : {Row{"live active", QStringLiteral("active"), {"active", "new", "old"}},
                           Row{"tombstoned active", QStringLiteral("gone"), {"new", "old", "active"}},
                           Row{"active without entry", QStringLiteral("missing"), {"new", "old", "active"}},
                           Row{"no active", std::nullopt, {"new", "old", "active"}}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(candidateIds(AccountCard(std::nullopt, entries, row.active)), row.expected);
    }
    EXPECT_TRUE(registeredCandidatesFromCard(AccountCard()).isEmpty());
}

TEST_F(CardDeviceRegistryTest, RegisteredCandidatesReadTheCloudCard)
{
    EXPECT_TRUE(runTask(registeredCandidatesFrom(store)).isEmpty());
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("nas-1"))}, QStringLiteral("nas-1")), 1);
    const QList<ConnectionProfile> candidates = runTask(registeredCandidatesFrom(store));
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.first().deviceId, QStringLiteral("nas-1"));
}

// Under the UI test harness, the provided lookup returns an already-finished task with no profile,
// and the registered-profiles provider returns an empty list. The assertion keeps this test from
// passing outside that harness.
TEST(CardNasProfileProviderTest, AnswersNothingAtOnceUnderTheUiTestHarness)
{
    ASSERT_EQ(qEnvironmentVariable("KESTROVA_UI_TEST"), QStringLiteral("1"));
    Container container;
    CardNasProfileLookup &lookup = container.read(cardNasProfileProvider);
    auto answer = lookup(QStringLiteral("nas-1"));
    // Being ready before it is awaited shows that the answer needs no I/O.
    EXPECT_TRUE(answer.isReady());
    EXPECT_FALSE(runTask(std::move(answer)));
    EXPECT_TRUE(runTask(container.read(registeredNasProfilesProvider)()).isEmpty());
}

// Records what reaches the store; otherwise inert.
class RecordingStore final : public AccountCardStore {
public:
    QCoro::Task<Detailed> readDetailed(bool) override { co_return Detailed{}; }
    // Records the entry and its makeActive flag, and reports success so the registry treats the
    // write as done.
    QCoro::Task<bool> upsertNas(CardNasEntry entry, bool makeActive) override
    {
        upserts.emplace_back(std::move(entry), makeActive);
        co_return true;
    }
    QCoro::Task<bool> removeNas(QString) override { co_return false; }
    QCoro::Task<bool> writeProfile(CardProfile) override { co_return false; }
    QCoro::Task<> clearLocal() override { co_return; }

    // Each upsert in call order, paired with whether the entry was to become active.
    std::vector<std::pair<CardNasEntry, bool>> upserts;
};

TEST(DeviceRegistryProviderTest, GivesTheCardRegistryOverTheContainersStore)
{
    Container container;
    container.override(clockProvider, [](Container &) { return std::make_unique<testing::VirtualClock>(); });
    // Set only when the container builds the store, which happens while deviceRegistryProvider is
    // being resolved. The ASSERT_TRUE below proves the override was used.
    RecordingStore *recording = nullptr;
    container.override(accountCardStoreProvider, [&recording](Container &) {
        auto made = std::make_unique<RecordingStore>();
        recording = made.get();
        return std::unique_ptr<AccountCardStore>(std::move(made));
    });

    runTask(container.read(deviceRegistryProvider).remember(reachedProfile(QStringLiteral("nas-1"))));
    ASSERT_TRUE(recording);
    ASSERT_EQ(recording->upserts.size(), 1u);
    const auto &[entry, makeActive] = recording->upserts.front();
    // A newly remembered device is always upserted as the active one.
    EXPECT_TRUE(makeActive);
    EXPECT_EQ(entry.deviceId, QStringLiteral("nas-1"));
    EXPECT_EQ(entry.role, QStringLiteral("member"));
    // lastSeen must come from the overridden VirtualClock the container holds, in UTC, which
    // confirms that the registry shares the container's clock.
    EXPECT_EQ(entry.lastSeen, container.read(clockProvider).now());
    EXPECT_TRUE(entry.lastSeen.isUtc());
    EXPECT_EQ(entry.lan.ips, QStringList{QStringLiteral("192.168.1.30")});
}

} // namespace
} // namespace kestrova
