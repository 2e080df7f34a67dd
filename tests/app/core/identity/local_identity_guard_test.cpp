/*
 * Tests LocalIdentityGuard, which on sign-in compares the user with the owner recorded in secure
 * storage. When that owner is another user or cannot be read, the guard runs every local wipe
 * before recording the new owner. It then switches the per-user namespace and runs a bootstrap of
 * legacy migration, user registry update and mandate cancellation, which gates the namespace root
 * until it ends. GuardHarness builds the guard from a container whose storage, clock, namespace,
 * migration, mandates and wipes are recording or controllable fakes, so a test can hang reads,
 * fail or hang wipes and advance virtual time. A final test uses the application's real wipes to
 * show that another user's stored keys are removed.
 */
#include "core/account/secure_tombstone_notified_store.h"
#include "core/api/nas_token_store.h"
#include "core/identity/local_identity_error.h"
#include "core/identity/local_identity_guard.h"
#include "core/identity/user_namespace.h"
#include "core/identity/users_registry.h"
#include "core/nas/connection_profile.h"
#include "core/storage/refusal_remembering_storage.h"
#include "core/storage/secure_storage_provider.h"
#include "features/offline/background_mandates.h"
#include "features/offline/offline_namespace_migration.h"
#include "platform/async/shared_result.h"
#include "support/memory_secure_storage.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

// Storage key of the recorded owner, read directly to see when ownership changes.
const QString ownerKey = QStringLiteral("local_identity_owner");

// Names of all thirteen wipes, in the order the guard is expected to run them; the harness binds
// each name to one wipe slot by position.
const QStringList allWipes{"account card",        "connection profile", "active NAS tokens",
                           "NAS tokens",          "pending revocations", "offline changes",
                           "shown tombstones",    "sync pairs",          "backup checksum ledger",
                           "backup reviews",      "backup local ids",    "NAS sessions",
                           "shown activity"};

// Lets the test hold any call until it says so.
struct Hold {
    // Shared, so every copy of a Hold releases the same completion.
    std::shared_ptr<Completion> release = std::make_shared<Completion>();
    QCoro::Task<> wait() const { return Completion::wait(release); }
};

class RecordingMigration final : public OfflineNamespaceMigration {
public:
    // Records each call before holding or failing, so a hung or failed migration still shows up in
    // calls.
    QCoro::Task<> run(QString userId, std::optional<QString> previousOwner) override
    {
        calls.push_back({userId, previousOwner});
        if (hold)
            co_await hold->wait();
        if (fail)
            throw std::runtime_error("legacy data unreadable");
    }
    std::vector<std::pair<QString, std::optional<QString>>> calls;
    std::optional<Hold> hold;
    bool fail = false;
};

class RecordingMandates final : public BackgroundMandates {
public:
    // Records each user whose background mandate was cancelled.
    QCoro::Task<> cancelMandateForOwner(QString userId) override
    {
        cancelled << userId;
        co_return;
    }
    QStringList cancelled;
};

// A credential store whose reads can be made to hang.
class SlowReadStorage final : public SecureStorage {
public:
    explicit SlowReadStorage(std::shared_ptr<testing::MemorySecureStorage> store) : _store(std::move(store)) {}
    // Only reads can be held; writes, removes and readAll go straight to the memory store, so a
    // hung owner read does not block the wipes' writes.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (hold)
            co_await hold->wait();
        co_return co_await _store->read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { return _store->write(key, value); }
    QCoro::Task<> remove(QString key) override { return _store->remove(key); }
    QCoro::Task<QMap<QString, QString>> readAll() override { return _store->readAll(); }
    std::optional<Hold> hold;

private:
    std::shared_ptr<testing::MemorySecureStorage> _store;
};

// How a named wipe behaves: failsOnce throws on the first run and clears on every run after it.
enum class WipeBehaviour { clears, failsOnce, fails, hangs };

// A guard over in-memory storage, virtual time, a temporary support directory
// and wipes that record their order and can be made to fail or hang.
struct GuardHarness {
    GuardHarness()
    {
        // The guard reads and writes through the refusal-remembering wrapper over the slow store,
        // so both held reads and the memory store's injected failures reach it.
        container.override(secureStorageProvider, [this](Container &) {
            return std::make_unique<RefusalRememberingStorage>(slowStore, refusals);
        });
        container.override(clockProvider, [](Container &) { return std::make_unique<testing::VirtualClock>(); });
        container.override(userNamespaceProvider,
                           [this](Container &) { return std::make_unique<UserNamespace>(tmp.path()); });
        container.override(offlineNamespaceMigrationProvider,
                           [](Container &) { return std::make_unique<RecordingMigration>(); });
        container.override(backgroundMandatesProvider,
                           [](Container &) { return std::make_unique<RecordingMandates>(); });
        container.override(localIdentityWipesProvider, [this](Container &) {
            auto wipes = std::make_unique<LocalIdentityWipes>();
            // Pointers to the wipe slots in the same order as allWipes, so index i binds to name
            // i.
            IdentityWipeOperation *named[] = {
                &wipes->forgetAccountCard,     &wipes->forgetConnectionProfile,  &wipes->clearActiveNasTokens,
                &wipes->clearAllNasTokens,     &wipes->forgetPendingRevocations, &wipes->forgetOfflineChanges,
                &wipes->forgetShownTombstones, &wipes->removeSyncPairs,          &wipes->clearBackupChecksumLedger,
                &wipes->forgetBackupReviews,   &wipes->forgetBackupLocalIds,     &wipes->purgeNasSessions,
                &wipes->forgetShownActivity};
            for (int i = 0; i < allWipes.size(); ++i)
                *named[i] = [this, name = allWipes[i]] { return wipe(name); };
            return wipes;
        });
        // These casts match the concrete types built by the overrides above.
        clock = static_cast<testing::VirtualClock *>(&container.read(clockProvider));
        migration = static_cast<RecordingMigration *>(&container.read(offlineNamespaceMigrationProvider));
        mandates = static_cast<RecordingMandates *>(&container.read(backgroundMandatesProvider));
    }

    QCoro::Task<> wipe(QString name)
    {
        wiped << name;
        // Notes the stored owner at every wipe, so a test can check that the owner changes only
        // after all wipes.
        ownerDuringWipes << store->values().value(ownerKey);
        // behaviour[name] inserts clears for a wipe that no test configured, because a std::map
        // value-initialises the enum to its first value.
        switch (behaviour[name]) {
        case WipeBehaviour::clears:
            break;
        case WipeBehaviour::failsOnce:
            // Switched before throwing, so the guard's retry of this wipe finds it clearing.
            behaviour[name] = WipeBehaviour::clears;
            throw std::runtime_error("busy");
        case WipeBehaviour::fails:
            throw std::runtime_error("broken");
        case WipeBehaviour::hangs:
            // Waits until the test releases hang; the guard's two-second limit cuts each try off
            // first.
            co_await hang.wait();
        }
        // Only the NAS tokens wipe removes keys, those beginning with nas_, so a test can see a
        // previous user's token disappear.
        if (name == "NAS tokens") {
            // Stands in for the token store's own clearing.
            for (const QString &key : store->values().keys())
                if (key.startsWith("nas_"))
                    store->values().remove(key);
        }
    }

    LocalIdentityGuard &guard() { return container.read(localIdentityGuardProvider); }
    UserNamespace &ns() { return container.read(userNamespaceProvider); }

    // Starts `ensure` and lets everything run that does not wait for time.
    std::shared_ptr<SharedResult<void>> start(std::optional<QString> userId)
    {
        // share starts the task; advancing by zero runs everything that is ready without moving
        // time, so no time limit fires.
        auto result = share(guard().ensure(std::move(userId)));
        clock->advance(0ms);
        return result;
    }
    void signIn(const QString &userId)
    {
        auto result = start(userId);
        // A sign-in must finish without time passing, and get rethrows any error the guard raised.
        ASSERT_TRUE(result->isDone());
        result->get();
    }
    QString currentRoot()
    {
        auto root = share(ns().currentAppSupportRoot());
        clock->advance(0ms);
        // A placeholder that shows the namespace root is still held back by the bootstrap.
        return root->isDone() ? root->get() : QStringLiteral("<still waiting>");
    }
    // None when no owner key exists, which tells apart a missing owner from an empty one.
    std::optional<QString> owner() { return store->values().contains(ownerKey) ? std::optional(store->values().value(ownerKey)) : std::nullopt; }

    QTemporaryDir tmp;
    std::shared_ptr<testing::MemorySecureStorage> store = std::make_shared<testing::MemorySecureStorage>();
    std::shared_ptr<SlowReadStorage> slowStore = std::make_shared<SlowReadStorage>(store);
    std::shared_ptr<RefusalMemory> refusals = std::make_shared<RefusalMemory>();
    Container container;
    testing::VirtualClock *clock = nullptr;
    RecordingMigration *migration = nullptr;
    RecordingMandates *mandates = nullptr;
    std::map<QString, WipeBehaviour> behaviour;
    Hold hang;
    QStringList wiped;
    QStringList ownerDuringWipes;
};

class LocalIdentityGuardTest : public ::testing::Test, public GuardHarness {};

TEST_F(LocalIdentityGuardTest, FirstSignInOnAFreshInstallTakesOwnershipWithoutWiping)
{
    // A fresh install has no owner, so nothing is wiped and the migration is told there was no
    // previous owner.
    signIn("alice");
    EXPECT_EQ(owner(), "alice");
    EXPECT_TRUE(wiped.isEmpty());
    EXPECT_EQ(ns().currentUserId(), "alice");
    EXPECT_EQ(currentRoot(), ns().dirForUid("alice"));
    const auto users = container.read(usersRegistryProvider).all();
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.first().uid, "alice");
    ASSERT_EQ(migration->calls.size(), 1u);
    EXPECT_EQ(migration->calls[0], (std::pair<QString, std::optional<QString>>{"alice", std::nullopt}));
    EXPECT_EQ(mandates->cancelled, QStringList{"alice"});
}

TEST_F(LocalIdentityGuardTest, TheSameUserAgainKeepsEverythingAndIsSeenAnew)
{
    signIn("alice");
    const QString firstSeen = container.read(usersRegistryProvider).all().first().lastSeenAt;
    // Clears the namespace's current user to stand for a sign-out; the hour of virtual time makes
    // the next lastSeenAt differ.
    ns().setCurrentUserId(std::nullopt); // signed out
    clock->advance(1h);
    signIn("alice");
    EXPECT_TRUE(wiped.isEmpty());
    EXPECT_EQ(owner(), "alice");
    EXPECT_NE(container.read(usersRegistryProvider).all().first().lastSeenAt, firstSeen);
    // The same user returning is passed to the migration as its own previous owner.
    EXPECT_EQ(migration->calls.back().second, "alice");
}

TEST_F(LocalIdentityGuardTest, AnotherUserNeverSeesThePreviousUsersTokensOrFiles)
{
    signIn("alice");
    // A token key with the nas_ prefix, which the NAS tokens wipe removes.
    store->values().insert("nas_access_token.dev-1", "alice-token");
    const QString aliceRoot = currentRoot();
    ASSERT_TRUE(QDir().mkpath(aliceRoot + "/offline"));
    QFile aliceFile(aliceRoot + "/offline/tax-return.pdf");
    ASSERT_TRUE(aliceFile.open(QIODevice::WriteOnly));
    aliceFile.close();
    ns().setCurrentUserId(std::nullopt);

    signIn("bob");
    // Every wipe ran once, in the expected order.
    EXPECT_EQ(wiped, allWipes);
    // The owner changes only after every wipe.
    EXPECT_EQ(ownerDuringWipes, QStringList(allWipes.size(), "alice"));
    EXPECT_EQ(owner(), "bob");
    EXPECT_FALSE(store->values().contains("nas_access_token.dev-1"));

    const QString bobRoot = currentRoot();
    EXPECT_EQ(bobRoot, ns().dirForUid("bob"));
    EXPECT_FALSE(QFile::exists(bobRoot + "/offline/tax-return.pdf"));
    // Files live under a directory per uid, so bob's root differs from alice's and the wipes leave
    // her files in place.
    EXPECT_TRUE(QFile::exists(aliceRoot + "/offline/tax-return.pdf")); // her namespace is left as it was
    EXPECT_EQ(migration->calls.back(), (std::pair<QString, std::optional<QString>>{"bob", "alice"}));
    // Both users remain in the registry.
    EXPECT_EQ(container.read(usersRegistryProvider).all().size(), 2);
}

TEST_F(LocalIdentityGuardTest, AnOwnerThatCannotBeReadCountsAsAnotherIdentity)
{
    const struct {
        const char *name;
        int failure; // 0: the read hangs
        std::optional<QString> ownerAfter;
    } cases[] = {
        {"store error", SecureStorageError::failed, "bob"},
        // A refused store also refuses the owner write; the next sign-in compares again.
        {"store refuses", SecureStorageError::interactionNotAllowed, "alice"},
        {"read hangs", 0, "bob"},
    };
    // Each case gets its own harness, so one case's failures and holds do not carry into the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GuardHarness fresh;
        fresh.store->values().insert(ownerKey, "alice");
        // A refusal fails the whole store, any other error code fails only reads, and 0 holds
        // reads instead.
        if (c.failure == SecureStorageError::interactionNotAllowed)
            fresh.store->failWith(c.failure); // a refusal covers the whole store
        else if (c.failure)
            fresh.store->failWith(c.failure, testing::MemorySecureStorage::Operation::read);
        else
            fresh.slowStore->hold = Hold{};

        auto result = fresh.start("bob");
        // While the read is held nothing is wiped; after 2 s of virtual time the read is cut off
        // and the owner treated as unknown.
        if (!c.failure) {
            EXPECT_FALSE(result->isDone());
            EXPECT_TRUE(fresh.wiped.isEmpty());
            fresh.clock->advance(2s);
        }
        ASSERT_TRUE(result->isDone());
        // An unreadable owner does not fail the sign-in; it causes every wipe to run.
        EXPECT_NO_THROW(result->get());
        EXPECT_EQ(fresh.wiped, allWipes);
        EXPECT_EQ(fresh.store->values().value(ownerKey), c.ownerAfter);
        // Legacy data is not handed to anyone while its owner is unknown.
        EXPECT_TRUE(fresh.migration->calls.empty());
        // Only the new user is registered.
        EXPECT_EQ(fresh.container.read(usersRegistryProvider).all().size(), 1);
        if (!c.failure) {
            // The cut-off read ends later; its answer no longer matters.
            fresh.slowStore->hold->release->complete();
            fresh.clock->advance(0ms);
            EXPECT_EQ(fresh.wiped, allWipes);
        }
    }
}

TEST_F(LocalIdentityGuardTest, AHangingWipeIsCutAtTwoSecondsRetriedAndThenFailsTheSignIn)
{
    store->values().insert(ownerKey, "alice");
    behaviour["NAS tokens"] = WipeBehaviour::hangs;
    auto result = start("bob");
    // The first four wipes run and the fourth, NAS tokens, hangs.
    EXPECT_EQ(wiped, allWipes.mid(0, 4));

    // At 1999 ms the first try is still running; at 2000 ms it is cut off and the wipe is tried
    // once more.
    clock->advance(1999ms);
    EXPECT_EQ(wiped.size(), 4);
    clock->advance(1ms);
    EXPECT_EQ(wiped.mid(4), QStringList{"NAS tokens"}); // the second try
    // The second try is cut off after another 2 s, and the remaining wipes then still run.
    clock->advance(2s);
    ASSERT_TRUE(result->isDone());
    EXPECT_EQ(wiped.mid(5), allWipes.mid(4)); // the later wipes still ran
    try {
        result->get();
        FAIL() << "the sign-in went through";
    } catch (const LocalIdentityError &error) {
        // The error names only the wipe that never finished.
        EXPECT_EQ(error.failedWipes(), QStringList{"NAS tokens"});
    }
    EXPECT_EQ(owner(), "alice");
    // A failed sign-in keeps the old owner and sets no current user.
    EXPECT_EQ(ns().currentUserId(), std::nullopt);

    // Both cut-off tries end later on their own without harm.
    hang.release->complete();
    clock->advance(0ms);
}

TEST_F(LocalIdentityGuardTest, AWipeThatFailsOnceIsRetriedAndOneThatAlwaysFailsStopsTheSignIn)
{
    store->values().insert(ownerKey, "alice");
    behaviour["sync pairs"] = WipeBehaviour::failsOnce;
    signIn("bob");
    // Run twice: once failing and once on the retry.
    EXPECT_EQ(wiped.count("sync pairs"), 2);
    EXPECT_EQ(owner(), "bob");

    // Two wipes that always fail stop carol's sign-in, and the owner stays bob.
    behaviour["account card"] = WipeBehaviour::fails;
    behaviour["NAS sessions"] = WipeBehaviour::fails;
    auto result = start("carol");
    ASSERT_TRUE(result->isDone());
    EXPECT_THROW(result->get(), LocalIdentityError);
    EXPECT_EQ(owner(), "bob");
}

TEST_F(LocalIdentityGuardTest, TheGateHoldsCallersUntilTheBootstrapEndsEvenWhenItFails)
{
    // The migration is held and then fails once released.
    migration->hold = Hold{};
    migration->fail = true;
    signIn("alice"); // the bootstrap is not awaited by the sign-in itself
    // The sign-in has finished, but the namespace root stays gated until the bootstrap ends.
    EXPECT_EQ(currentRoot(), "<still waiting>");
    EXPECT_TRUE(mandates->cancelled.isEmpty());

    auto waiting = share(ns().currentAppSupportRoot());
    migration->hold->release->complete();
    clock->advance(0ms);
    ASSERT_TRUE(waiting->isDone());
    // The root is released once the failed migration ends.
    EXPECT_EQ(waiting->get(), ns().dirForUid("alice"));
    // The failed migration did not stop the later steps.
    EXPECT_EQ(container.read(usersRegistryProvider).all().size(), 1);
    EXPECT_EQ(mandates->cancelled, QStringList{"alice"});
}

TEST_F(LocalIdentityGuardTest, NoUserChangesNothing)
{
    signIn("alice");
    // No user returns at once and leaves the current user and the migration calls untouched.
    auto result = start(std::nullopt);
    ASSERT_TRUE(result->isDone());
    EXPECT_EQ(ns().currentUserId(), "alice");
    EXPECT_EQ(migration->calls.size(), 1u);
}

TEST(LocalIdentityWipesTest, TheWipesOfTheApplicationClearThePreviousUsersStoredState)
{
    QTemporaryDir tmp;
    testing::TestSecureStorage storage;
    Container container;
    storage.installIn(container);
    // Only the clock and the namespace are replaced; the wipes and stores are the application's
    // own providers.
    container.override(clockProvider, [](Container &) { return std::make_unique<testing::VirtualClock>(); });
    container.override(userNamespaceProvider, [&](Container &) { return std::make_unique<UserNamespace>(tmp.path()); });
    auto &clock = static_cast<testing::VirtualClock &>(container.read(clockProvider));
    auto signIn = [&](const QString &userId) {
        auto result = share(container.read(localIdentityGuardProvider).ensure(userId));
        clock.advance(0ms);
        ASSERT_TRUE(result->isDone());
        result->get();
    };

    signIn("alice");
    auto &tokens = container.read(nasTokenStoreProvider);
    // share starts each write; the zero advance below lets all of them finish.
    auto pending = share(tokens.save("dev-1", "alice-access", "alice-refresh"));
    auto active = share(tokens.setActive("dev-1"));
    auto unassigned = share(tokens.saveUnassigned("a", "r"));
    auto tombstone = share(container.read(tombstoneNotifiedStoreProvider).markNotified("reg-1"));
    storage.backend->values().insert("cached_connection_profile", "{}");
    clock.advance(0ms);
    const QStringList aliceKeys = storage.backend->values().keys();
    // Eight keys, the owner included, are expected before bob signs in; on failure the key names
    // are printed.
    ASSERT_EQ(aliceKeys.size(), 8) << aliceKeys.join(", ").toStdString();

    signIn("bob");
    // Only the owner key survives, now naming bob.
    EXPECT_EQ(storage.backend->values().keys(), QStringList{"local_identity_owner"});
    EXPECT_EQ(storage.backend->values().value("local_identity_owner"), "bob");
}

} // namespace
} // namespace kestrova
