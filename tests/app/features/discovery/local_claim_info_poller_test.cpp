// The poller of the NAS service on this computer, on virtual time with a
// scripted claim-info source.

#include "features/discovery/local_claim_info_poller.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_task.h"

#include <gtest/gtest.h>

#include <deque>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

// Builds an answer with the given status and a fixed name. Every other field keeps its default.
LocalClaimInfo answered(const char *status)
{
    LocalClaimInfo info;
    info.status = QString::fromLatin1(status);
    info.name = QStringLiteral("This computer");
    return info;
}

// Answers from a script (none once it runs out) and notes when it was asked.
class ScriptedClaimInfo {
public:
    explicit ScriptedClaimInfo(VirtualClock &clock) : _clock(clock) {}

    // Answers are handed out from the front. An empty optional scripts a miss, and an empty queue
    // misses on every call.
    std::deque<std::optional<LocalClaimInfo>> answers;
    // One entry per fetch: the milliseconds since this script was built, on the virtual clock.
    std::vector<qint64> askedAtMs;

    LocalClaimInfoFetch fetch()
    {
        // The coroutine captures this, so the script must outlive every fetch that the poller
        // starts. The time is recorded before the queue is checked, so misses from an empty queue
        // are counted too.
        return [this]() -> QCoro::Task<std::optional<LocalClaimInfo>> {
            askedAtMs.push_back((_clock.now().microsSinceEpoch() - _start) / 1000);
            if (answers.empty())
                co_return std::nullopt;
            std::optional<LocalClaimInfo> next = answers.front();
            answers.pop_front();
            co_return next;
        };
    }

private:
    VirtualClock &_clock;
    // Initialised from _clock, which is declared above it and so is already bound. A fetch made at
    // start is therefore recorded as 0.
    qint64 _start = _clock.now().microsSinceEpoch();
};

class LocalClaimInfoPollerTest : public ::testing::Test {
protected:
    // "none" stands for a poller that holds no value yet.
    QString status() const { return poller->value() ? poller->value()->status : QStringLiteral("none"); }
    void start()
    {
        // Builds the poller from the scripted fetch and the connection state. Settling lets its
        // first fetch run, and advancing by 0 ms fires anything due at the current time before the
        // test reads the status.
        poller = std::make_unique<LocalClaimInfoPoller>(clock, source.fetch(), connection);
        VirtualClock::settle();
        clock.advance(0ms);
    }

    // clock comes before source because the source reads the clock when it is built. poller is
    // declared last, so it is destroyed first, while the clock, source and connection it uses
    // still exist.
    VirtualClock clock;
    ScriptedClaimInfo source{clock};
    StateNotifier<NasConnectionState> connection;
    std::unique_ptr<LocalClaimInfoPoller> poller;
};

TEST_F(LocalClaimInfoPollerTest, AServiceThatDoesNotAnswerIsStartingThenUnreachableFromTheFifteenthMiss)
{
    start();
    EXPECT_EQ(status(), QStringLiteral("starting"));
    // The first miss happened at start. Misses 2 to 14 come 2 s apart, so at 26 s the status still
    // reads "starting".
    for (int miss = 2; miss <= 14; ++miss) {
        clock.advance(2s);
        EXPECT_EQ(status(), QStringLiteral("starting")) << "miss " << miss;
    }
    // The fifteenth miss comes at 28 s.
    clock.advance(2s);
    EXPECT_EQ(status(), QStringLiteral("unreachable"));
    clock.advance(2s);
    EXPECT_EQ(status(), QStringLiteral("unreachable"));
    // 1 + 13 + 1 + 1 = 16 fetches, each 2 s after the one before.
    ASSERT_EQ(source.askedAtMs.size(), 16u);
    for (std::size_t i = 1; i < source.askedAtMs.size(); ++i)
        EXPECT_EQ(source.askedAtMs[i] - source.askedAtMs[i - 1], 2000);

    // It answers: its own status, and the pace slows to 10 s.
    source.answers = {answered("unclaimed"), std::nullopt, answered("claimed")};
    // The 17th fetch reads "unclaimed". The next 9 s bring no fetch. The 18th comes at 10 s and
    // misses, and the 19th, 10 s later, reads "claimed".
    clock.advance(2s);
    EXPECT_EQ(status(), QStringLiteral("unclaimed"));
    clock.advance(9s);
    EXPECT_EQ(source.askedAtMs.size(), 17u);
    clock.advance(1s);
    EXPECT_EQ(status(), QStringLiteral("unclaimed")) << "a miss keeps what the service said";
    clock.advance(10s);
    EXPECT_EQ(status(), QStringLiteral("claimed"));
    const std::size_t asked = source.askedAtMs.size();
    clock.advance(60s);
    EXPECT_EQ(source.askedAtMs.size(), asked) << "any other answer stops the polling";
    // Once polling stops, no timer is left waiting.
    EXPECT_EQ(clock.activeTimerCount(), 0u);
}

TEST_F(LocalClaimInfoPollerTest, ARecoveryOfTheActiveNasReadsAsDegradedAndSlowsThePolls)
{
    NasConnectionState degraded;
    degraded.recovery = NasRecovery{QStringLiteral("migration_dirty"), QStringLiteral("Index damaged")};
    // The recovery is set before start, so the very first status already reads "degraded".
    connection.set(degraded);
    start();
    EXPECT_EQ(status(), QStringLiteral("degraded"));
    clock.advance(2s);
    // At the slower pace, the second fetch comes only after 10 s in total.
    EXPECT_EQ(source.askedAtMs.size(), 1u);
    clock.advance(8s);
    EXPECT_EQ(source.askedAtMs.size(), 2u);

    // With the recovery cleared, the next fetch misses because the script is empty, and the status
    // falls back to "starting".
    connection.set(NasConnectionState());
    clock.advance(10s);
    EXPECT_EQ(status(), QStringLiteral("starting"));
}

TEST_F(LocalClaimInfoPollerTest, ALoadThatEndsAfterThePollerWentChangesNothing)
{
    start();
    // The poller is destroyed before its next fetch is due. 10 s later the source has still been
    // asked only once.
    poller.reset();
    clock.advance(10s);
    EXPECT_EQ(source.askedAtMs.size(), 1u);
}

} // namespace
} // namespace kestrova
