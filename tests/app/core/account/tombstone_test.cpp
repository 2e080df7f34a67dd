/*
 * Tests the tombstone checker and the sweep. The checker reads a registry's tombstone through the
 * cloud client and keeps only a string kind and a text name. The sweep walks a card's entries that
 * have a registry key and no mark yet, and writes any tombstone kind found into the cloud card. It
 * notifies the caller once per device, and that memory lives in secure storage, so it carries
 * across sweep objects.
 */
#include "card_fixtures.h"

#include "core/account/secure_tombstone_notified_store.h"
#include "core/account/tombstone_sweep.h"

namespace kestrova {
namespace {

using testing::fullEntry;
using testing::lanOnlyEntry;
using testing::runTask;

class TombstoneTest : public testing::CardStoreFixture {
protected:
    // Both use the fixture's client and storage, so notices recorded by one sweep are seen by the
    // next within a test.
    TombstoneChecker checker{client};
    SecureTombstoneNotifiedStore notified{storage};
};

TEST_F(TombstoneTest, CheckReadsTheKindAndNameAndNothingElse)
{
    struct Row {
        const char *name;
        int status;
        std::string body;
        std::optional<TombstoneInfo> expected;
    };
    // Only a 200 answer with an object and a string kind gives a result, and a name that is not
    // text becomes empty. Any other status gives nullopt, even when the body looks valid.
    const std::vector<Row> rows{
        {"reset with a name", 200, R"({"kind":"reset","device_name":"Attic"})",
         TombstoneInfo{QStringLiteral("reset"), QStringLiteral("Attic")}},
        {"uninstalled, name not text", 200, R"({"kind":"uninstalled","device_name":5})",
         TombstoneInfo{QStringLiteral("uninstalled"), QString()}},
        {"no kind", 200, R"({"device_name":"Attic"})", std::nullopt},
        {"kind a number", 200, R"({"kind":3})", std::nullopt},
        {"not an object", 200, R"(["reset"])", std::nullopt},
        {"no tombstone", 404, R"({"code":"NOT_FOUND"})", std::nullopt},
        {"refused", 500, R"({"kind":"reset"})", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        cloud.answerNextText("GET", "/v1/registry/reg-a/tombstone", row.status, row.body);
        EXPECT_EQ(runTask(checker.check(QStringLiteral("reg-a"))), row.expected);
    }
    // Among these cases, isReset holds only for the kind "reset".
    EXPECT_TRUE((TombstoneInfo{QStringLiteral("reset"), QString()}.isReset()));
    EXPECT_FALSE((TombstoneInfo{QStringLiteral("uninstalled"), QString()}.isReset()));
}

TEST_F(TombstoneTest, SweepMarksGoneNasesAndTellsOncePerDevice)
{
    CardNasEntry keyless = lanOnlyEntry(QStringLiteral("keyless"));
    // The third argument sets "live" as the active device. The keyless entry has no registry key
    // and is never checked.
    const AccountCard card(std::nullopt,
                           {fullEntry(QStringLiteral("gone")), fullEntry(QStringLiteral("live")), keyless},
                           QStringLiteral("live"));
    setCloudCard(card, 1);
    cloud.setTombstone("reg-gone", Json{{"kind", "reset"}, {"device_name", "Attic"}});

    QStringList told;
    const TombstoneSweep::Notify notify = [&told](const CardNasEntry &entry, const TombstoneInfo &tombstone) {
        told.append(entry.deviceId + QLatin1Char(':') + tombstone.kind);
    };
    TombstoneSweep firstRun(store, checker, notified);
    const QList<CardNasEntry> gone = runTask(firstRun.run(card, notify));
    ASSERT_EQ(gone.size(), 1);
    EXPECT_EQ(gone.first().tombstoneKind, QStringLiteral("reset"));
    EXPECT_EQ(told, QStringList{QStringLiteral("gone:reset")});

    const AccountCard written = AccountCard::fromDocJson(cloudDoc());
    EXPECT_EQ(written.entry(QStringLiteral("gone"))->tombstoneKind, QStringLiteral("reset"));
    // Marking keeps the rest of the entry, such as the role.
    EXPECT_EQ(written.entry(QStringLiteral("gone"))->role, QStringLiteral("admin"));
    EXPECT_EQ(written.activeDeviceId(), QStringLiteral("live")); // not made active

    // Once per run: the same sweep asks nothing again.
    const auto tombstoneReads = [this] {
        const auto seen = cloud.seen();
        return std::count_if(seen.begin(), seen.end(),
                             [](const auto &request) { return request.path.ends_with("/tombstone"); });
    };
    const auto readsBefore = tombstoneReads();
    // The same sweep object remembers it has run, so a second run returns nothing and reads no
    // tombstone.
    EXPECT_TRUE(runTask(firstRun.run(card, notify)).isEmpty());
    EXPECT_EQ(tombstoneReads(), readsBefore);

    // A later run with the entry not yet marked (another device's card) marks
    // it again but does not tell the user twice.
    TombstoneSweep nextRun(store, checker, notified);
    EXPECT_EQ(runTask(nextRun.run(card, notify)).size(), 1);
    EXPECT_EQ(told, QStringList{QStringLiteral("gone:reset")});
    // Once marked, an entry is not checked at all.
    TombstoneSweep thirdRun(store, checker, notified);
    const auto readsBeforeThird = tombstoneReads();
    // In the written card "gone" is already marked and "keyless" has no key, so exactly one
    // tombstone read happens.
    EXPECT_TRUE(runTask(thirdRun.run(written, notify)).isEmpty());
    EXPECT_EQ(tombstoneReads(), readsBeforeThird + 1); // only "live"
}

} // namespace
} // namespace kestrova
