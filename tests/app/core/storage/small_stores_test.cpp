/*
 * Tests three small stores that each go through a RefusalRememberingStorage wrapper around an
 * in-memory backend. The tests edit the backend's map directly, both to plant raw text and to see
 * what was written. Shake-to-report reads true unless the text is exactly "false". Offline
 * settings parse a JSON object, filling in a missing member from its default, and fall back to
 * defaults as a whole for bad JSON, a non-object or a wrongly typed member. Tombstone marks are
 * kept per key, and clearAll removes only those keys. Backend failures are swallowed, except that
 * an offline settings write throws.
 */
#include "core/account/secure_tombstone_notified_store.h"
#include "core/bugreport/secure_shake_to_report_store.h"
#include "features/offline/secure_offline_settings_store.h"
#include "support/run_task.h"
#include "support/test_secure_storage.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::MemorySecureStorage;
using testing::runTask;

class SmallStoresTest : public ::testing::Test {
protected:
    testing::TestSecureStorage storage;
    // Built from the fixture storage; each store in these tests reads and writes through this
    // wrapper rather than through the backend.
    std::unique_ptr<RefusalRememberingStorage> wrapper = storage.makeWrapper();
    // A reference into the backend's map, so clearing or inserting here changes what the stores
    // see.
    QMap<QString, QString> &stored = storage.backend->values();
};

TEST_F(SmallStoresTest, ShakeToReportIsOffOnlyForExactlyFalse)
{
    SecureShakeToReportStore store(*wrapper);
    const std::pair<std::optional<QString>, bool> cases[] = {
        {std::nullopt, true},
        {QStringLiteral("false"), false},
        {QStringLiteral("False"), true},
        {QStringLiteral("true"), true},
        {QStringLiteral("0"), true},
    };
    for (const auto &[text, expected] : cases) {
        // Each case starts from an empty map so a value from an earlier case cannot leak into it.
        stored.clear();
        if (text)
            stored.insert(QStringLiteral("shake_to_report_enabled"), *text);
        EXPECT_EQ(runTask(store.read()), expected) << text.value_or(QStringLiteral("<absent>")).toStdString();
    }
    // While the backend fails, read gives the default true, the same as an absent value.
    storage.backend->failWith(SecureStorageError::failed);
    EXPECT_TRUE(runTask(store.read()));
    EXPECT_NO_THROW(runTask(store.write(false))); // errors ignored
    storage.backend->stopFailing();
    // Writes land only once failing stops, and the value is stored as the text "false".
    runTask(store.write(false));
    EXPECT_EQ(stored.value(QStringLiteral("shake_to_report_enabled")), QStringLiteral("false"));
}

TEST_F(SmallStoresTest, OfflineSettingsFallBackPerMemberOrAsAWhole)
{
    SecureOfflineSettingsStore store(*wrapper);
    // A lone budgetBytes keeps the default metered limit of 26214400. A string where a number is
    // expected discards the whole object, not just that member, and a JSON array does the same.
    const std::pair<std::optional<QString>, OfflineSettings> cases[] = {
        {std::nullopt, {}},
        {QStringLiteral(R"({"budgetBytes": 1024})"), {1024, 26214400}},
        {QStringLiteral(R"({"budgetBytes": 1, "meteredUploadLimitBytes": 2})"), {1, 2}},
        {QStringLiteral("not json"), {}},
        {QStringLiteral(R"({"budgetBytes": "1024", "meteredUploadLimitBytes": 2})"), {}},
        {QStringLiteral("[1]"), {}},
    };
    for (const auto &[text, expected] : cases) {
        stored.clear();
        if (text)
            stored.insert(QStringLiteral("offline_settings"), *text);
        EXPECT_EQ(runTask(store.read()), expected) << text.value_or(QStringLiteral("<absent>")).toStdString();
    }

    runTask(store.write({7, 8}));
    // Written as compact JSON with keys in this order and no spaces, which must match byte for
    // byte.
    EXPECT_EQ(stored.value(QStringLiteral("offline_settings")),
              QStringLiteral(R"({"budgetBytes":7,"meteredUploadLimitBytes":8})"));

    storage.backend->failWith(SecureStorageError::failed);
    EXPECT_EQ(runTask(store.read()), OfflineSettings{});
    // Unlike the other two stores, the offline settings write passes the storage error on to the
    // caller.
    EXPECT_THROW(runTask(store.write({1, 1})), SecureStorageError);
}

TEST_F(SmallStoresTest, TombstoneMarksAndTheirClearing)
{
    SecureTombstoneNotifiedStore store(*wrapper);
    EXPECT_FALSE(runTask(store.wasNotified(QStringLiteral("reg1"))));
    runTask(store.markNotified(QStringLiteral("reg1")));
    runTask(store.markNotified(QStringLiteral("reg2")));
    // A key belonging to another store, planted to show that clearAll leaves it in place.
    stored.insert(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    EXPECT_TRUE(runTask(store.wasNotified(QStringLiteral("reg1"))));

    runTask(store.clearAll());
    EXPECT_EQ(stored.keys(), QList<QString>{QStringLiteral("theme_mode")});

    storage.backend->failWith(SecureStorageError::failed);
    // With the backend failing, a lookup reports not notified, and marking and clearing swallow
    // the error.
    EXPECT_FALSE(runTask(store.wasNotified(QStringLiteral("reg1"))));
    EXPECT_NO_THROW(runTask(store.markNotified(QStringLiteral("reg1"))));
    EXPECT_NO_THROW(runTask(store.clearAll()));
}

} // namespace
} // namespace kestrova
