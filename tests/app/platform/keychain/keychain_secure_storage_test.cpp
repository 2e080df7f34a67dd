/*
 * Tests the keychain-backed secure storage against the system credential store, with a fresh
 * service name for each case. Besides the per-key entries, the storage keeps an index of keys so
 * that readAll() can list them. Writing a new key and removing one each take two store changes.
 * CrashingEntries wraps the raw entries and throws after a chosen number of changes, so a write or
 * remove can be cut off after any step. The helpers then open a later run and check two things:
 * every secret still in the store is listed by readAll(), and prefix deletion as sign-out does it
 * removes that secret.
 */
#include "platform/secure_storage/keychain_entries.h"
#include "platform/secure_storage/keychain_secure_storage.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <memory>
#include <stdexcept>

namespace kestrova {
namespace {

using testing::runTask;

// A service name of its own per test keeps runs apart within one keyring.
QString freshService()
{
    // Without braces, the service name is just the prefix and the UUID digits and dashes.
    return QStringLiteral("io.kestrova.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(KeychainSecureStorageTest, StoresReadsAndDeletesInTheSecretService)
{
    KeychainSecureStorage store(freshService());
    // A missing key reads as nullopt rather than throwing.
    EXPECT_EQ(runTask(store.read(QStringLiteral("missing"))), std::nullopt);
    runTask(store.write(QStringLiteral("nas_access_token.dev1"), QStringLiteral("täken")));
    EXPECT_EQ(runTask(store.read(QStringLiteral("nas_access_token.dev1"))), QStringLiteral("täken"));
    runTask(store.remove(QStringLiteral("nas_access_token.dev1")));
    EXPECT_EQ(runTask(store.read(QStringLiteral("nas_access_token.dev1"))), std::nullopt);
    // Removing a key that was never written must not throw.
    EXPECT_NO_THROW(runTask(store.remove(QStringLiteral("never-written"))));
}

TEST(KeychainSecureStorageTest, ReadAllListsKeysWrittenByAnEarlierInstance)
{
    const QString service = freshService();
    {
        KeychainSecureStorage earlierRun(service);
        runTask(earlierRun.write(QStringLiteral("a"), QStringLiteral("1")));
        runTask(earlierRun.write(QStringLiteral("b"), QStringLiteral("2")));
        // Overwriting a must leave one listing with the newest value. Removing b must take it out
        // of the index as well.
        runTask(earlierRun.write(QStringLiteral("a"), QStringLiteral("3")));
        runTask(earlierRun.remove(QStringLiteral("b")));
        runTask(earlierRun.write(QStringLiteral("c"), QStringLiteral("4")));
    }
    KeychainSecureStorage laterRun(service);
    const auto all = runTask(laterRun.readAll());
    EXPECT_EQ(all, (QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("3")},
                                           {QStringLiteral("c"), QStringLiteral("4")}}));
}

// The application stopped dead: no change after it reaches the store.
class SimulatedCrash : public std::runtime_error {
public:
    SimulatedCrash() : std::runtime_error("the application stopped here") {}
};

// The credential store as seen by an application that stops dead after
// `changesBeforeCrash` writes and removals: the later ones never reach it.
class CrashingEntries final : public CredentialEntries {
public:
    CrashingEntries(const QString &service, int changesBeforeCrash)
        : _store(service), _changesLeft(changesBeforeCrash)
    {
    }

    // Reads do not spend the change budget.
    QCoro::Task<std::optional<QString>> read(QString key) override { return _store.read(key); }
    QCoro::Task<> write(QString key, QString value) override
    {
        // The budget is checked before delegating, so once it is spent the store receives nothing
        // from this call.
        spendOneChange();
        return _store.write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        spendOneChange();
        return _store.remove(key);
    }

private:
    void spendOneChange()
    {
        // With N changes allowed, exactly N pass and call N+1 throws. A budget of 2 lets a
        // two-step write finish.
        if (_changesLeft == 0)
            throw SimulatedCrash();
        --_changesLeft;
    }

    KeychainEntries _store;
    int _changesLeft;
};

// True when `change` ran to its end, false when the simulated crash ended it.
bool runsToTheEnd(QCoro::Task<> change)
{
    try {
        runTask(std::move(change));
        return true;
    } catch (const SimulatedCrash &) {
        // Only the simulated crash is caught. Any other exception still fails the test.
        return false;
    }
}

// Of `keys`, those whose secret is in the credential store although readAll of
// a later run does not list it.
QStringList unlistedSecrets(const QString &service, const QStringList &keys)
{
    KeychainEntries store(service);
    KeychainSecureStorage laterRun(service);
    const auto listed = runTask(laterRun.readAll());
    QStringList unlisted;
    for (const QString &key : keys)
        if (runTask(store.read(key)) && !listed.contains(key))
            unlisted.append(key);
    return unlisted;
}

// Deletion by prefix as sign-out does it, in a later run: every listed key
// that begins with `prefix`.
void deleteByPrefixInALaterRun(const QString &service, const QString &prefix)
{
    KeychainSecureStorage laterRun(service);
    // Iterates over the keys of the map that readAll() returns.
    for (const QString &key : runTask(laterRun.readAll()).keys())
        if (key.startsWith(prefix))
            runTask(laterRun.remove(key));
}

const QString token = QStringLiteral("nas_access_token.dev1");
const QString tokenPrefix = QStringLiteral("nas_access_token.");
const QString theme = QStringLiteral("theme_mode");

TEST(KeychainSecureStorageTest, AWriteStoppedAtAnyPointLeavesNoSecretThatReadAllCannotSee)
{
    // Writing a new key is two changes to the store: the index and the entry.
    for (int changesBeforeCrash : {0, 1, 2}) {
        SCOPED_TRACE(changesBeforeCrash);
        const QString service = freshService();
        // The theme key is written beforehand so the test can check that prefix deletion leaves it
        // alone.
        runTask(KeychainSecureStorage(service).write(theme, QStringLiteral("dark")));

        KeychainSecureStorage crashingRun(std::make_shared<CrashingEntries>(service, changesBeforeCrash));
        const bool written = runsToTheEnd(crashingRun.write(token, QStringLiteral("secret")));
        EXPECT_EQ(written, changesBeforeCrash == 2);

        EXPECT_EQ(unlistedSecrets(service, {token, theme}), QStringList());
        deleteByPrefixInALaterRun(service, tokenPrefix);
        // After prefix deletion the token must be gone even from the raw entries, whatever step
        // the write stopped at.
        EXPECT_EQ(runTask(KeychainEntries(service).read(token)), std::nullopt);
        EXPECT_EQ(runTask(KeychainSecureStorage(service).read(theme)), QStringLiteral("dark"));
    }
}

TEST(KeychainSecureStorageTest, AKeyListedWithoutItsEntryIsSkippedAndCanBeDeletedAndWrittenAgain)
{
    // Removing is two changes as well: the entry, then the index.
    for (int changesBeforeCrash : {0, 1, 2}) {
        SCOPED_TRACE(changesBeforeCrash);
        const QString service = freshService();
        runTask(KeychainSecureStorage(service).write(token, QStringLiteral("secret")));

        KeychainSecureStorage crashingRun(std::make_shared<CrashingEntries>(service, changesBeforeCrash));
        const bool removed = runsToTheEnd(crashingRun.remove(token));
        EXPECT_EQ(removed, changesBeforeCrash == 2);
        EXPECT_EQ(unlistedSecrets(service, {token}), QStringList());

        KeychainSecureStorage laterRun(service);
        const auto all = runTask(laterRun.readAll());
        // With a budget of 1 the entry is removed but the index still names the key. readAll()
        // skips such a key, so the key is listed only when nothing changed.
        EXPECT_EQ(all.contains(token), changesBeforeCrash == 0);
        // A key listed without its entry must be deletable, both by prefix and directly, and
        // writable again.
        EXPECT_NO_THROW(deleteByPrefixInALaterRun(service, tokenPrefix));
        EXPECT_NO_THROW(runTask(laterRun.remove(token)));
        runTask(laterRun.write(token, QStringLiteral("renewed")));
        EXPECT_EQ(runTask(KeychainSecureStorage(service).readAll()),
                  (QMap<QString, QString>{{token, QStringLiteral("renewed")}}));
    }
}

TEST(KeychainSecureStorageTest, ChangesStartedTogetherLeaveNoUnlistedSecretWhereverTheyStop)
{
    const QString a = QStringLiteral("nas_access_token.a");
    const QString b = QStringLiteral("nas_access_token.b");
    const QString c = QStringLiteral("nas_refresh_token.c");
    // Four changes of two steps each in the store; 8 lets them all finish.
    for (int changesBeforeCrash = 0; changesBeforeCrash <= 8; ++changesBeforeCrash) {
        SCOPED_TRACE(changesBeforeCrash);
        const QString service = freshService();
        KeychainSecureStorage crashingRun(std::make_shared<CrashingEntries>(service, changesBeforeCrash));
        const QList<std::shared_ptr<testing::TaskOutcome<void>>> changes{
            testing::startTask(crashingRun.write(a, QStringLiteral("1"))),
            testing::startTask(crashingRun.write(b, QStringLiteral("2"))),
            testing::startTask(crashingRun.remove(a)),
            testing::startTask(crashingRun.write(c, QStringLiteral("3"))),
        };
        // Waits until every change has either finished or hit the simulated crash.
        ASSERT_TRUE(testing::waitUntil([&] {
            return std::all_of(changes.begin(), changes.end(), [](const auto &change) { return change->done; });
        }));

        EXPECT_EQ(unlistedSecrets(service, {a, b, c}), QStringList());
        // With all eight steps done, a was written and then removed, which leaves only b and c.
        if (changesBeforeCrash == 8) {
            EXPECT_EQ(runTask(KeychainSecureStorage(service).readAll()),
                      (QMap<QString, QString>{{b, QStringLiteral("2")}, {c, QStringLiteral("3")}}));
        }
    }
}

} // namespace
} // namespace kestrova
