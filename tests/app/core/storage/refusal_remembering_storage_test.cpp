/*
 * Tests RefusalRememberingStorage, a wrapper over a secure store that, after the store refuses
 * access, treats every key not written in this run as absent. TestSecureStorage supplies a
 * MemorySecureStorage backend whose failures are scripted with failWith and stopFailing. It also
 * supplies a shared memory that records the refusal and this run's own keys, so wrappers from one
 * TestSecureStorage share that state. Later tests cover whenAnswering callbacks, delivered from
 * the event loop once the store answers again, and letThrough, which unblocks one earlier key.
 */
#include "support/run_task.h"
#include "support/test_secure_storage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

namespace kestrova {
namespace {

using testing::MemorySecureStorage;
using testing::runTask;

// Collects what is printed to the debug console while it lives.
class DebugConsole {
public:
    // Installs the collector and keeps the previous handler, which the destructor puts back.
    DebugConsole() { _previous = qInstallMessageHandler(&DebugConsole::collect); }
    ~DebugConsole() { qInstallMessageHandler(_previous); }
    static QStringList &lines()
    {
        // A function-local static, so it outlives each DebugConsole. Tests clear it before use.
        static QStringList printed;
        return printed;
    }

private:
    // Message type and context are ignored, and every message is appended.
    static void collect(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
    QtMessageHandler _previous;
};

class RefusalRememberingStorageTest : public ::testing::Test {
protected:
    testing::TestSecureStorage storage;
    // Declared after storage, so storage exists when makeWrapper runs. backend is bound afterwards
    // to the same backend.
    std::unique_ptr<RefusalRememberingStorage> wrapper = storage.makeWrapper();
    MemorySecureStorage &backend = *storage.backend;

    // A single read refused with userCancelled comes back as nullopt instead of throwing, and it
    // marks the store as refused. Failing then stops, so later calls reach the backend again.
    void refuseReadsOnce()
    {
        backend.failWith(SecureStorageError::userCancelled, MemorySecureStorage::Operation::read);
        EXPECT_EQ(runTask(wrapper->read(QStringLiteral("anything"))), std::nullopt);
        backend.stopFailing();
    }

    // A successful access of the store.
    void answer() { runTask(wrapper->write(QStringLiteral("this_run"), QStringLiteral("v2"))); }

    std::optional<QString> read(const char *key) { return runTask(wrapper->read(QString::fromLatin1(key))); }
};

void runQueued()
{
    // Runs pending events, which is where queued whenAnswering callbacks are delivered.
    QCoreApplication::processEvents();
}

TEST_F(RefusalRememberingStorageTest, BeforeARefusalEverythingTheStoreHoldsIsVisible)
{
    backend.values().insert(QStringLiteral("earlier_run"), QStringLiteral("v1"));
    runTask(wrapper->write(QStringLiteral("this_run"), QStringLiteral("v2")));
    const auto all = runTask(wrapper->readAll());
    EXPECT_EQ(all.value(QStringLiteral("earlier_run")), QStringLiteral("v1"));
    EXPECT_EQ(all.value(QStringLiteral("this_run")), QStringLiteral("v2"));
}

TEST_F(RefusalRememberingStorageTest, AfterARefusalOnlyKeysOfThisRunAreVisible)
{
    backend.values().insert(QStringLiteral("earlier_run"), QStringLiteral("v1"));
    runTask(wrapper->write(QStringLiteral("this_run"), QStringLiteral("v2")));
    // The refusal happens after "this_run" was written, so only "earlier_run" becomes blocked.
    refuseReadsOnce();

    EXPECT_EQ(runTask(wrapper->read(QStringLiteral("earlier_run"))), std::nullopt);
    EXPECT_EQ(runTask(wrapper->read(QStringLiteral("this_run"))), QStringLiteral("v2"));

    // Removing a blocked key does not reach the backend.
    runTask(wrapper->remove(QStringLiteral("earlier_run")));
    EXPECT_TRUE(backend.values().contains(QStringLiteral("earlier_run"))) << "a blocked key is left alone";

    const auto all = runTask(wrapper->readAll());
    EXPECT_EQ(all.keys(), QList<QString>{QStringLiteral("this_run")});

    // A key deleted in this run is blocked again.
    runTask(wrapper->remove(QStringLiteral("this_run")));
    // Written straight into the backend, bypassing the wrapper, to show the removed key stays
    // absent.
    backend.values().insert(QStringLiteral("this_run"), QStringLiteral("stale"));
    EXPECT_EQ(runTask(wrapper->read(QStringLiteral("this_run"))), std::nullopt);
}

TEST_F(RefusalRememberingStorageTest, RefusedWriteStillFailsAndTheLineIsPrintedOnce)
{
    DebugConsole console;
    DebugConsole::lines().clear();
    // Without an operation, every access is refused with interactionNotAllowed.
    backend.failWith(SecureStorageError::interactionNotAllowed);
    try {
        runTask(wrapper->write(QStringLiteral("k"), QStringLiteral("v")));
        FAIL() << "the refused write must fail";
    } catch (const SecureStorageError &error) {
        // The write rethrows the store's own error detail.
        EXPECT_EQ(error.detail(), SecureStorageError::interactionNotAllowed);
    }
    EXPECT_THROW(runTask(wrapper->write(QStringLiteral("k2"), QStringLiteral("v"))), SecureStorageError);
    // Two refusals happened, yet the check below finds the log line only once.
    EXPECT_TRUE(storage.memory->refused());
    // A failed write does not make its key one of this run's own.
    EXPECT_FALSE(storage.memory->isOwnKey(QStringLiteral("k")));
    EXPECT_EQ(DebugConsole::lines(), QStringList{QStringLiteral("secure storage: keychain access refused (-25308); "
                                                               "saved values are treated as absent until the app "
                                                               "restarts")});
}

TEST_F(RefusalRememberingStorageTest, OtherErrorsPropagateAndAreNotRefusals)
{
    // A plain failure is not a refusal: read, remove and readAll all throw, and the store is not
    // marked refused.
    backend.failWith(SecureStorageError::failed);
    EXPECT_THROW(runTask(wrapper->read(QStringLiteral("k"))), SecureStorageError);
    EXPECT_THROW(runTask(wrapper->remove(QStringLiteral("k"))), SecureStorageError);
    EXPECT_THROW(runTask(wrapper->readAll()), SecureStorageError);
    EXPECT_FALSE(storage.memory->refused());
}

TEST_F(RefusalRememberingStorageTest, WrappersShareOneMemory)
{
    auto other = storage.makeWrapper();
    // A key written through another wrapper counts as this run's own for every wrapper sharing the
    // memory.
    runTask(other->write(QStringLiteral("mine"), QStringLiteral("v")));
    refuseReadsOnce();
    EXPECT_EQ(runTask(wrapper->read(QStringLiteral("mine"))), QStringLiteral("v"));
}

TEST_F(RefusalRememberingStorageTest, AStoreAnsweringAgainIsToldOnceAndLetsAWantedKeyThrough)
{
    backend.values().insert(QStringLiteral("earlier_run"), QStringLiteral("v1"));
    backend.values().insert(QStringLiteral("earlier_other"), QStringLiteral("v3"));
    refuseReadsOnce();
    QObject owner;
    int told = 0;
    wrapper->whenAnswering(&owner, [&told] { ++told; });

    // Only writes are refused, so the test's write fails with userCancelled.
    backend.failWith(SecureStorageError::userCancelled, MemorySecureStorage::Operation::write);
    EXPECT_THROW(answer(), SecureStorageError);
    runQueued();
    EXPECT_EQ(told, 0) << "a refusal is no answer";

    backend.stopFailing();
    // The first successful access after the refusal queues the callback rather than calling it at
    // once.
    answer();
    EXPECT_EQ(told, 0) << "told from the event loop";
    runQueued();
    EXPECT_EQ(told, 1);
    // An answering store does not unblock earlier keys by itself.
    EXPECT_EQ(read("earlier_run"), std::nullopt) << "the answer alone lets nothing through";

    // letThrough unblocks only the named key.
    wrapper->letThrough(QStringLiteral("earlier_run"));
    EXPECT_EQ(read("earlier_run"), QStringLiteral("v1"));
    EXPECT_EQ(read("earlier_other"), std::nullopt);

    // A second answer does not call the callback again.
    answer();
    runQueued();
    EXPECT_EQ(told, 1);
}

TEST_F(RefusalRememberingStorageTest, WhoAsksWhileTheStoreAnswersIsToldSoonAndOnlyWhileAlive)
{
    refuseReadsOnce();
    // The store has already answered before anyone registers.
    answer();
    int told = 0;
    QObject owner;
    // Registering after the answer still queues the callback for the event loop.
    wrapper->whenAnswering(&owner, [&told] { ++told; });
    {
        QObject gone;
        // This owner is destroyed before the events run, so its callback never adds 10.
        wrapper->whenAnswering(&gone, [&told] { told += 10; });
    }
    runQueued();
    EXPECT_EQ(told, 1);
}

TEST_F(RefusalRememberingStorageTest, ALaterRefusalBlocksALetThroughKeyAgain)
{
    backend.values().insert(QStringLiteral("earlier_run"), QStringLiteral("v1"));
    refuseReadsOnce();
    // letThrough has no effect while the store still refuses.
    wrapper->letThrough(QStringLiteral("earlier_run"));
    EXPECT_EQ(read("earlier_run"), std::nullopt) << "nothing is let through while the store refuses";

    answer();
    wrapper->letThrough(QStringLiteral("earlier_run"));
    ASSERT_EQ(read("earlier_run"), QStringLiteral("v1"));

    // The keyring locks again.
    backend.failWith(SecureStorageError::userCancelled, MemorySecureStorage::Operation::read);
    // A new refusal blocks the let-through key again, and it stays blocked after failing stops.
    EXPECT_EQ(read("earlier_run"), std::nullopt);
    backend.stopFailing();
    EXPECT_TRUE(wrapper->isBlocked(QStringLiteral("earlier_run")));
    EXPECT_EQ(read("earlier_run"), std::nullopt);

    // The next answer is told again.
    int told = 0;
    QObject owner;
    // The callback registered after the new refusal is told on the next answer.
    wrapper->whenAnswering(&owner, [&told] { ++told; });
    answer();
    runQueued();
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace kestrova
