/*
 * Checks how TokenPair::fromJson decodes a sign-in answer. The answer must be an object with
 * string access_token and refresh_token; unknown keys are ignored, and registry_key may be absent,
 * null or a string. Any other shape must throw JsonDecodeError rather than yield a partial pair: a
 * missing or non-string token, a non-string key, an array or a bare string.
 */
#include "core/api/token_pair.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(TokenPairTest, TwoStringTokensAndAnOptionalRegistryKey)
{
    // The "extra" key shows that unknown fields are dropped; equality covers all three members, so
    // the key must come out as nullopt.
    const TokenPair plain = TokenPair::fromJson(Json{{"access_token", "a"}, {"refresh_token", "r"}, {"extra", 1}});
    EXPECT_EQ(plain, (TokenPair{QStringLiteral("a"), QStringLiteral("r"), std::nullopt}));
    const TokenPair keyed =
        TokenPair::fromJson(Json{{"access_token", "a"}, {"refresh_token", "r"}, {"registry_key", "k"}});
    EXPECT_EQ(keyed.registryKey, QStringLiteral("k"));
    const TokenPair nullKey =
        TokenPair::fromJson(Json{{"access_token", "a"}, {"refresh_token", "r"}, {"registry_key", nullptr}});
    // A JSON null key decodes the same as an absent one.
    EXPECT_EQ(nullKey.registryKey, std::nullopt);
}

TEST(TokenPairTest, AnythingElseIsAFormatError)
{
    EXPECT_THROW(TokenPair::fromJson(Json{{"access_token", "a"}}), JsonDecodeError);
    EXPECT_THROW(TokenPair::fromJson(Json{{"refresh_token", "r"}}), JsonDecodeError);
    EXPECT_THROW(TokenPair::fromJson(Json{{"access_token", nullptr}, {"refresh_token", "r"}}), JsonDecodeError);
    EXPECT_THROW(TokenPair::fromJson(Json{{"access_token", "a"}, {"refresh_token", 2}}), JsonDecodeError);
    EXPECT_THROW(TokenPair::fromJson(Json{{"access_token", "a"}, {"refresh_token", "r"}, {"registry_key", 3}}),
                 JsonDecodeError);
    EXPECT_THROW(TokenPair::fromJson(Json::array({"a", "r"})), JsonDecodeError);
    EXPECT_THROW(TokenPair::fromJson(Json("a")), JsonDecodeError);
}

} // namespace
} // namespace kestrova
