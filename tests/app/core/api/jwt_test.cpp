#include "core/api/jwt.h"
#include "support/test_jwt.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

using testing::tokenExpiringAt;
using testing::tokenWithPayload;

const Timestamp now = Timestamp::fromSecondsSinceEpoch(1'800'000'000);

TEST(JwtTest, ReadsTheExpiryOfAWellFormedToken)
{
    EXPECT_EQ(jwtExpiry(tokenExpiringAt(now + 90s)), now + 90s);
    // A payload whose base64url needs its padding restored.
    EXPECT_EQ(jwtExpiry(tokenWithPayload(R"({"exp":1})")), Timestamp::fromSecondsSinceEpoch(1));
}

TEST(JwtTest, MalformedTokensHaveNoExpiryAndNeverNeedRefresh)
{
    const QString cases[] = {
        QStringLiteral("only.two"),
        tokenWithPayload("not json"),
        tokenWithPayload(R"({"exp":"1800000000"})"),
        tokenWithPayload(R"({"exp":1.5})"),
        tokenWithPayload("[1]"),
        tokenWithPayload("\xff\xfe{}"),
        QStringLiteral("a.!!!.c"),
        tokenExpiringAt(now) + QStringLiteral(".extra"),
    };
    for (const auto &token : cases) {
        EXPECT_EQ(jwtExpiry(token), std::nullopt) << token.toStdString();
        EXPECT_FALSE(jwtNeedsRefresh(token, now)) << token.toStdString();
        EXPECT_FALSE(signInIsStale(token, now)) << token.toStdString();
    }
}

// An "exp" the microsecond clock cannot hold (from about 9.22e12 s on), or
// one before the epoch, reads as the epoch: the token counts as long expired
// (renewed, stale), never as fresh for ever, and reading it overflows nothing
// (the sanitizer build checks that).
TEST(JwtTest, AnExpOutsideTheEpochToTheYear9999CountsAsLongExpired)
{
    const char *cases[] = {
        R"({"exp":10000000000000})",       // 1e13 s: the year 318857
        R"({"exp":9223372036855})",        // just above what microseconds hold
        R"({"exp":9300000000000000000})",  // 9.3e18: above INT64_MAX, read unsigned
        R"({"exp":18446744073709551615})", // UINT64_MAX
        R"({"exp":9223372036854775807})",  // INT64_MAX
        R"({"exp":-9300000000000000000})", // -9.3e18: below INT64_MIN, read as a float
        R"({"exp":-9223372036854775808})", // INT64_MIN
        R"({"exp":-10000000000000})",      // -1e13
        R"({"exp":-1})",
        R"({"exp":253402300800})",         // 10000-01-01T00:00:00Z
        R"({"exp":1e13})",
        R"({"exp":9.3e18})",
        R"({"exp":1e300})",
        R"({"exp":-1e300})",
        R"({"exp":-0.5})",
    };
    for (const char *payload : cases) {
        const QString token = tokenWithPayload(payload);
        EXPECT_EQ(jwtExpiry(token), Timestamp::fromSecondsSinceEpoch(0)) << payload;
        EXPECT_TRUE(jwtNeedsRefresh(token, now)) << payload;
        EXPECT_TRUE(signInIsStale(token, now)) << payload;
    }
    // The ends of the range are times: the epoch, and the last second of the
    // year 9999.
    EXPECT_EQ(jwtExpiry(tokenWithPayload(R"({"exp":0})")), Timestamp::fromSecondsSinceEpoch(0));
    const QString last = tokenWithPayload(R"({"exp":253402300799})");
    EXPECT_EQ(jwtExpiry(last), Timestamp::fromSecondsSinceEpoch(253'402'300'799));
    EXPECT_FALSE(jwtNeedsRefresh(last, now));
    EXPECT_FALSE(signInIsStale(last, now));
}

TEST(JwtTest, NeedsRefreshStrictlyUnderSixtySeconds)
{
    EXPECT_TRUE(jwtNeedsRefresh(tokenExpiringAt(now + 59s), now));
    EXPECT_FALSE(jwtNeedsRefresh(tokenExpiringAt(now + 60s), now));
    EXPECT_TRUE(jwtNeedsRefresh(tokenExpiringAt(now - 1h), now));
}

TEST(JwtTest, SignInIsStaleADayAfterIssue)
{
    EXPECT_TRUE(signInIsStale(tokenExpiringAt(now - 23h), now));
    EXPECT_FALSE(signInIsStale(tokenExpiringAt(now + 30min), now));
    EXPECT_TRUE(signInIsStale(tokenExpiringAt(now - 23h), now));
    EXPECT_FALSE(signInIsStale(tokenExpiringAt(now - 23h + 1s), now));
}

} // namespace
} // namespace kestrova
