/*
 * Checks P2PStats and P2PConnectTiming::toLogMessage. P2PStats keeps attempt and success counts as
 * decimal text in secure storage under "p2p_attempts" and "p2p_success", reached through a wrapper
 * from TestSecureStorage. The tests read the backend's value map directly to see the stored text.
 * They also check that counters survive into new instances, bad text reads as zero, and storage
 * failures never escape.
 */
#include "core/p2p/p2p_connect_timing.h"
#include "core/p2p/p2p_stats.h"
#include "support/run_task.h"
#include "support/test_secure_storage.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::runTask;

TEST(P2PStatsTest, CountsAttemptsAndSuccessesAcrossInstances)
{
    testing::TestSecureStorage storage;
    auto wrapper = storage.makeWrapper();
    P2PStats stats(*wrapper);
    EXPECT_EQ(runTask(stats.counters()), (P2PCounters{0, 0}));

    runTask(stats.recordAttempt());
    runTask(stats.recordAttempt());
    runTask(stats.recordSuccess());
    // Two recorded attempts are stored as the text "2".
    EXPECT_EQ(storage.backend->values().value(QStringLiteral("p2p_attempts")), QStringLiteral("2"));

    auto another = storage.makeWrapper();
    // A new wrapper and a new P2PStats over the same backend read {2, 1}, so the counts live in
    // the store, not in the instance.
    EXPECT_EQ(runTask(P2PStats(*another).counters()), (P2PCounters{2, 1}));
}

TEST(P2PStatsTest, NonNumericEntryReadsAsZeroAndTheNextBumpStoresOne)
{
    testing::TestSecureStorage storage;
    // Text that is not a number reads as 0, so the next bump stores 0 + 1.
    storage.backend->values()[QStringLiteral("p2p_success")] = QStringLiteral("abc");
    auto wrapper = storage.makeWrapper();
    P2PStats stats(*wrapper);
    EXPECT_EQ(runTask(stats.counters()).successes, 0);
    runTask(stats.recordSuccess());
    EXPECT_EQ(storage.backend->values().value(QStringLiteral("p2p_success")), QStringLiteral("1"));
}

TEST(P2PStatsTest, RefusedWritesLeaveTheCountersAndNeverFail)
{
    testing::TestSecureStorage storage;
    storage.backend->values()[QStringLiteral("p2p_attempts")] = QStringLiteral("4");
    // Only writes fail here: both record calls swallow the error and the stored "4" stays.
    storage.backend->failWith(SecureStorageError::failed, testing::MemorySecureStorage::Operation::write);
    auto wrapper = storage.makeWrapper();
    P2PStats stats(*wrapper);
    EXPECT_NO_THROW(runTask(stats.recordAttempt()));
    EXPECT_NO_THROW(runTask(stats.recordSuccess()));
    EXPECT_EQ(runTask(stats.counters()), (P2PCounters{4, 0}));

    // Without an operation every access fails, and counters then reads {0, 0} instead of throwing.
    storage.backend->failWith(SecureStorageError::failed);
    EXPECT_EQ(runTask(stats.counters()), (P2PCounters{0, 0}));
}

TEST(P2PConnectTimingTest, KnownStagesFirstInConnectOrderThenTheRest)
{
    P2PConnectTiming timing;
    // "extra" is listed before "punch" but is logged after it, because the known stages gather,
    // seal and punch come first in connect order.
    timing.stages = {{QStringLiteral("gather"), 12}, {QStringLiteral("seal"), 1}, {QStringLiteral("extra"), 5},
                     {QStringLiteral("punch"), 300}};
    EXPECT_EQ(timing.toLogMessage(), QStringLiteral("connect timing: gather=12ms seal=1ms punch=300ms extra=5ms"));

    timing.failedAt = QStringLiteral("punch_timeout");
    timing.gatherDegraded = true;
    // A failure stage adds " · failed at <stage>", then a degraded gather adds the public-address
    // note, each after the stages.
    EXPECT_EQ(timing.toLogMessage(), QStringLiteral("connect timing: gather=12ms seal=1ms punch=300ms extra=5ms"
                                                    " · failed at punch_timeout · no public address for this device"));
}

} // namespace
} // namespace kestrova
