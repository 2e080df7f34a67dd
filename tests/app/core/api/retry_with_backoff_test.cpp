/*
 * Tests retryWithBackoff against a virtual clock. An action that throws scripted failures is
 * retried only while the predicate accepts the failure: first after 300 ms, then 600 ms later, for
 * at most three attempts. Refused failures and programming errors pass straight out. The fixture
 * counts attempts and records when each one started relative to the test's start. A separate test
 * covers the release page and API addresses built from environment variables.
 */
#include "core/api/release_addresses.h"
#include "core/api/retry_with_backoff.h"
#include "support/task_outcome.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

struct Passing : std::runtime_error {
    Passing() : std::runtime_error("passing") {}
};
struct Final : std::runtime_error {
    Final() : std::runtime_error("final") {}
};

class RetryWithBackoffTest : public ::testing::Test {
protected:
    // An action that fails with the given failures in turn, then answers its attempt number.
    std::function<QCoro::Task<int>()> failing(std::vector<std::function<void()>> failures)
    {
        return [this, failures]() -> QCoro::Task<int> {
            // Attempts count from 1, and each of the first n attempts runs its scripted failure.
            // With two failures, the third attempt returns 3.
            const int attempt = ++attempts;
            startedAt.push_back(clock.now() - start);
            if (attempt <= static_cast<int>(failures.size()))
                failures[attempt - 1]();
            co_return attempt;
        };
    }
    // Only Passing is accepted for a retry; Final and everything else pass on.
    static bool acceptPassing(const std::exception &e) { return dynamic_cast<const Passing *>(&e) != nullptr; }

    testing::VirtualClock clock;
    Timestamp start = clock.now();
    int attempts = 0;
    std::vector<Microseconds> startedAt;
};

TEST_F(RetryWithBackoffTest, RetriesAcceptedFailuresAfter300ThenAnother600Ms)
{
    auto outcome = testing::startTask(retryWithBackoff<int>(clock, failing({[] { throw Passing(); }, [] { throw Passing(); }}),
                                                            acceptPassing));
    clock.advance(299ms);
    EXPECT_EQ(attempts, 1);
    clock.advance(1ms);
    EXPECT_EQ(attempts, 2);
    clock.advance(600ms);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, 3);
    // The second attempt starts at 300 ms and the third 600 ms later, at 900 ms.
    EXPECT_EQ(startedAt, (std::vector<Microseconds>{0ms, 300ms, 900ms}));
}

TEST_F(RetryWithBackoffTest, RefusedFailuresProgrammingErrorsAndTheThirdFailurePassOn)
{
    auto refused = testing::startTask(retryWithBackoff<int>(clock, failing({[] { throw Final(); }}), acceptPassing));
    clock.advance(0ms);
    EXPECT_TRUE(refused->errorAs<Final>());
    EXPECT_EQ(attempts, 1);

    attempts = 0;
    auto bug = testing::startTask(retryWithBackoff<int>(clock, failing({[] { throw std::logic_error("bug"); }}),
                                                        [](const std::exception &) { return true; }));
    clock.advance(0ms);
    EXPECT_TRUE(bug->errorAs<std::logic_error>());
    EXPECT_EQ(attempts, 1);

    attempts = 0;
    auto exhausted = testing::startTask(retryWithBackoff<int>(
        clock, failing({[] { throw Passing(); }, [] { throw Passing(); }, [] { throw Passing(); }, [] {}}), acceptPassing));
    clock.advance(10s);
    ASSERT_TRUE(exhausted->done);
    EXPECT_TRUE(exhausted->errorAs<Passing>());
    EXPECT_EQ(attempts, 3);
}

TEST(ReleaseAddressesTest, EndInReleasesLatestOnTheDownloadSite)
{
    qputenv("KESTROVA_DOWNLOAD_URL", "https://dl.example.test/");
    qputenv("KESTROVA_RELEASE_REPO_PATH", "repos/acme/app/");
    EXPECT_EQ(latestReleasePageUri().toString(), QStringLiteral("https://dl.example.test/releases/latest"));
    EXPECT_EQ(latestReleaseApiUri().toString(), QStringLiteral("https://dl.example.test/repos/acme/app/releases/latest"));
    // The variables are unset so later tests see the built-in addresses, which still end in the
    // same path.
    qunsetenv("KESTROVA_DOWNLOAD_URL");
    qunsetenv("KESTROVA_RELEASE_REPO_PATH");
    EXPECT_TRUE(latestReleasePageUri().toString().endsWith(QStringLiteral("/releases/latest")));
}

} // namespace
} // namespace kestrova
