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
