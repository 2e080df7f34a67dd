/*
 * Checks how NAS tokens live in secure storage under per-device keys, how an unassigned
 * access/refresh pair is handed to a device when it becomes active, and how renewals guarded by a
 * write epoch lose to revocations. The fixture layers a NasTokenStore over a wrapper of a test
 * secure storage, and an ActiveNasTokenStore over that. Each test plants state and reads results
 * straight from the backend's key-value map, so the exact keys written can be checked. runTask
 * drives each asynchronous call to completion before the next step starts.
 */
#include "core/api/active_nas_token_store.h"
#include "core/api/scoped_token_store.h"
#include "support/run_task.h"
#include "support/test_secure_storage.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::runTask;

class NasTokenStoreTest : public ::testing::Test {
protected:
    testing::TestSecureStorage storage;
    // Built from storage, so it must be declared after it. Members initialize in declaration
    // order, which also puts tokens after wrapper and active after tokens.
    std::unique_ptr<RefusalRememberingStorage> wrapper = storage.makeWrapper();
    NasTokenStore tokens{*wrapper};
    ActiveNasTokenStore active{tokens};
    // A reference into the backend's own map. Inserting here plants state the stores will read,
    // and every write the stores make shows up here.
    QMap<QString, QString> &stored = storage.backend->values();
};

TEST_F(NasTokenStoreTest, SetActiveMovesTheUnassignedPairToADeviceWithoutTokens)
{
    runTask(tokens.saveUnassigned(QStringLiteral("a0"), QStringLiteral("r0")));
    // dev1 has no tokens of its own, so the unassigned pair is what it receives.
    runTask(tokens.setActive(QStringLiteral("dev1")));
    EXPECT_EQ(stored.value(QStringLiteral("nas_access_token.dev1")), QStringLiteral("a0"));
    EXPECT_EQ(stored.value(QStringLiteral("nas_refresh_token.dev1")), QStringLiteral("r0"));
    EXPECT_EQ(stored.value(QStringLiteral("nas_active_device_id")), QStringLiteral("dev1"));
    // After the move, neither unassigned key remains.
    EXPECT_FALSE(stored.contains(QStringLiteral("auth_access_token")));
    EXPECT_FALSE(stored.contains(QStringLiteral("auth_refresh_token")));
}

TEST_F(NasTokenStoreTest, SetActiveKeepsADevicesOwnTokensAndDropsTheUnassignedPair)
{
    runTask(tokens.save(QStringLiteral("dev1"), QStringLiteral("own-a"), QStringLiteral("own-r")));
    // The unassigned pair is saved after dev1 already holds its own pair. setActive must neither
    // overwrite dev1's tokens nor leave the unassigned pair behind.
    runTask(tokens.saveUnassigned(QStringLiteral("a0"), QStringLiteral("r0")));
    runTask(tokens.setActive(QStringLiteral("dev1")));
    EXPECT_EQ(stored.value(QStringLiteral("nas_access_token.dev1")), QStringLiteral("own-a"));
    EXPECT_EQ(stored.value(QStringLiteral("nas_refresh_token.dev1")), QStringLiteral("own-r"));
    EXPECT_FALSE(stored.contains(QStringLiteral("auth_access_token")));
}

TEST_F(NasTokenStoreTest, SetActiveWithHalfAnUnassignedPairMovesAndDeletesNothing)
{
    // Only the access half is planted, with no refresh token. The test expects a lone half to be
    // neither moved nor deleted.
    stored.insert(QStringLiteral("auth_access_token"), QStringLiteral("a0"));
    runTask(tokens.setActive(QStringLiteral("dev1")));
    EXPECT_EQ(stored.value(QStringLiteral("auth_access_token")), QStringLiteral("a0"));
    EXPECT_FALSE(stored.contains(QStringLiteral("nas_access_token.dev1")));
}

TEST_F(NasTokenStoreTest, ActiveStoreFollowsTheActiveDevice)
{
    stored.insert(QStringLiteral("auth_access_token"), QStringLiteral("unassigned"));
    // With no active device id stored, the active store reads the unassigned key.
    EXPECT_EQ(runTask(active.access()), QStringLiteral("unassigned"));

    // Once an active device id is present, reads and saves switch to that device's keys.
    stored.insert(QStringLiteral("nas_active_device_id"), QStringLiteral("dev2"));
    stored.insert(QStringLiteral("nas_access_token.dev2"), QStringLiteral("a2"));
    EXPECT_EQ(runTask(active.access()), QStringLiteral("a2"));
    runTask(active.save(QStringLiteral("a3"), QStringLiteral("r3")));
    // The save lands under dev2's keys because dev2 is the active device.
    EXPECT_EQ(stored.value(QStringLiteral("nas_refresh_token.dev2")), QStringLiteral("r3"));
}

TEST_F(NasTokenStoreTest, ClearAllRemovesEveryNasIncludingOnesThisRunNeverUsed)
{
    // These keys are planted straight into the map, not saved through the store, yet clearAll must
    // still remove them.
    stored.insert(QStringLiteral("nas_access_token.old"), QStringLiteral("x"));
    stored.insert(QStringLiteral("nas_refresh_token.old"), QStringLiteral("y"));
    stored.insert(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    runTask(tokens.save(QStringLiteral("dev1"), QStringLiteral("a"), QStringLiteral("r")));
    runTask(tokens.saveUnassigned(QStringLiteral("a0"), QStringLiteral("r0")));
    stored.insert(QStringLiteral("nas_active_device_id"), QStringLiteral("dev1"));

    runTask(tokens.clearAll());
    // theme_mode is not a NAS token key, so it is the only key expected to survive.
    EXPECT_EQ(stored.keys(), QList<QString>{QStringLiteral("theme_mode")});
}

TEST_F(NasTokenStoreTest, RenewalThatStartedBeforeARevocationStoresNothing)
{
    struct Case {
        const char *name;
        std::function<void(NasTokenStore &)> revoke;
    };
    // Each case revokes in its own way: clearing everything, or clearing just the device the
    // renewal belongs to.
    const Case cases[] = {
        {"clearAll", [](NasTokenStore &t) { runTask(t.clearAll()); }},
        {"clear of the device", [](NasTokenStore &t) { runTask(t.clear(QStringLiteral("dev1"))); }},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty map with dev1 active, so the first case leaves nothing
        // behind for the second.
        stored.clear();
        stored.insert(QStringLiteral("nas_active_device_id"), QStringLiteral("dev1"));
        // The epoch marks the start of a renewal; the revocation that follows must make it stale.
        const TokenEpoch epoch = runTask(active.writeEpoch());
        c.revoke(tokens);
        // saveIfCurrent reports false and writes nothing, and << c.name tags a failure with the
        // case that caused it.
        EXPECT_FALSE(runTask(active.saveIfCurrent(QStringLiteral("new-a"), QStringLiteral("new-r"), epoch))) << c.name;
        EXPECT_FALSE(stored.contains(QStringLiteral("nas_access_token.dev1"))) << c.name;
    }
}

TEST_F(NasTokenStoreTest, UnassignedRenewalLosesToSetActive)
{
    const TokenEpoch epoch = runTask(active.writeEpoch());
    // An epoch taken with no active device is bound to no device, so it refers to the unassigned
    // pair.
    EXPECT_EQ(epoch.deviceId, std::nullopt);
    runTask(tokens.setActive(QStringLiteral("dev1")));
    // Once dev1 becomes active, an epoch bound to the unassigned pair is stale and saving with it
    // fails.
    EXPECT_FALSE(runTask(active.saveIfCurrent(QStringLiteral("a"), QStringLiteral("r"), epoch)));
    EXPECT_FALSE(stored.contains(QStringLiteral("auth_access_token")));
}

TEST_F(NasTokenStoreTest, RenewalKeepsItsNasWhenAnotherBecameActive)
{
    stored.insert(QStringLiteral("nas_active_device_id"), QStringLiteral("dev1"));
    const TokenEpoch epoch = runTask(active.writeEpoch());
    // Another NAS becoming active does not make the epoch stale. The renewal stays bound to dev1,
    // the device it started on.
    stored.insert(QStringLiteral("nas_active_device_id"), QStringLiteral("dev2"));
    EXPECT_TRUE(runTask(active.saveIfCurrent(QStringLiteral("a"), QStringLiteral("r"), epoch)));
    EXPECT_EQ(stored.value(QStringLiteral("nas_access_token.dev1")), QStringLiteral("a"));
    // Nothing is written under the newly active device.
    EXPECT_FALSE(stored.contains(QStringLiteral("nas_access_token.dev2")));
}

TEST_F(NasTokenStoreTest, RevocationWhileThePairIsBeingWrittenTakesItBackOut)
{
    ScopedTokenStore scoped(tokens, QStringLiteral("dev1"));
    // The same race is run through both the active store and a store scoped to dev1.
    for (RevocableTokenStore *store : std::initializer_list<RevocableTokenStore *>{&active, &scoped}) {
        stored.clear();
        stored.insert(QStringLiteral("nas_active_device_id"), QStringLiteral("dev1"));
        const TokenEpoch epoch = runTask(store->writeEpoch());
        bool revoked = false;
        // The hook fires when the backend writes a key. On the first write of dev1's access key it
        // runs clearAll once, so the revocation lands while the save is still in progress.
        storage.backend->setWriteHook([&](const QString &key) -> QCoro::Task<> {
            if (!revoked && key == QStringLiteral("nas_access_token.dev1")) {
                revoked = true;
                co_await tokens.clearAll();
            }
        });
        // The save must notice the revocation that ran during its own write. It reports false and
        // leaves neither key behind.
        EXPECT_FALSE(runTask(store->saveIfCurrent(QStringLiteral("a"), QStringLiteral("r"), epoch)));
        EXPECT_TRUE(revoked);
        EXPECT_FALSE(stored.contains(QStringLiteral("nas_access_token.dev1")));
        EXPECT_FALSE(stored.contains(QStringLiteral("nas_refresh_token.dev1")));
        // The hook captures loop-local variables by reference, so it is cleared before they go out
        // of scope.
        storage.backend->setWriteHook({});
    }
}

TEST_F(NasTokenStoreTest, ScopedStoreSavesWhenTheEpochHolds)
{
    ScopedTokenStore scoped(tokens, QStringLiteral("dev9"));
    // No device is active here; the scoped store is bound to dev9 no matter what.
    const TokenEpoch epoch = runTask(scoped.writeEpoch());
    runTask(tokens.clear(QStringLiteral("other"))); // another NAS's revocation does not matter
    EXPECT_TRUE(runTask(scoped.saveIfCurrent(QStringLiteral("a"), QStringLiteral("r"), epoch)));
    EXPECT_EQ(runTask(scoped.access()), QStringLiteral("a"));
}

} // namespace
} // namespace kestrova
