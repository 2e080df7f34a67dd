/*
 * Tests the connection-profile fetch provider, which GETs the NAS's connection profile and decodes
 * it. Called without a client, it uses the signed-in active NAS and its access token; given a
 * client, it sends through that client instead. Refusals and transport failures come out as
 * ApiException. Bodies that do not decode as a profile come out as JsonDecodeError, and that
 * includes bodies nested beyond json::maxDepth.
 */
#include "core/api/api_exception.h"
#include "core/api/nas_dio.h"
#include "core/connection/connection_profile_fetch.h"
#include "nas/nas_fixture.h"
#include "support/deep_json.h"
#include "support/qt_printers.h"

namespace kestrova {
namespace {

using testing::FakeNas;
using testing::FakeReply;
using testing::startTask;

// The path that every fetch is expected to request on the fake NAS.
constexpr const char *profilePath = "/api/v1/device/connection-profile";

// A minimal profile with one LAN address and a tunnel, served by the fake NAS and compared with
// its own decoding.
const Json nasProfile{
    {"device_id", "nas-test-1"},
    {"device_name", "Living room"},
    {"lan", {{"ips", {"192.0.2.10"}}, {"port", 7070}}},
    {"cloudflare", {{"url", "https://tunnel.example.test"}}},
};

class ConnectionProfileFetchTest : public testing::NasFixture {
protected:
    // Starts the fetch from the provider with the given client, or with none, and runs it to
    // completion before returning its outcome.
    std::shared_ptr<testing::TaskOutcome<ConnectionProfile>> fetch(std::shared_ptr<HttpClient> client = nullptr)
    {
        auto outcome = startTask(container.read(connectionProfileFetchProvider)(std::move(client)));
        finish(outcome);
        return outcome;
    }
};

TEST_F(ConnectionProfileFetchTest, WithoutAClientTheActiveNasIsAskedWithItsTokens)
{
    signIn();
    nas.setConnectionProfile(nasProfile);
    const auto outcome = fetch();
    ASSERT_TRUE(outcome->value) << "the fetch failed";
    EXPECT_EQ(outcome->value->toCompactJson(), ConnectionProfile::fromJson(nasProfile).toCompactJson());
    EXPECT_EQ(outcome->value->deviceName, QStringLiteral("Living room"));

    // Exactly one GET reached the profile path, and it carried the issued access token as a bearer
    // header.
    const auto seen = nas.seen(profilePath);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer " + tokens.access.toStdString());
}

TEST_F(ConnectionProfileFetchTest, AGivenClientIsUsedInsteadOfTheActiveOne)
{
    FakeNas other;
    other.setConnectionProfile(Json{{"device_id", "nas-other"}, {"device_name", "Office"}});
    // A client built on the second fake NAS and signed with a token that NAS issued.
    auto client = buildBareNasDio(*clock, other.baseUrl());
    client->options().headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + other.issueTokens().access);

    const auto outcome = fetch(client);
    ASSERT_TRUE(outcome->value) << "the fetch failed";
    EXPECT_EQ(outcome->value->deviceId, QStringLiteral("nas-other"));
    EXPECT_EQ(outcome->value->deviceName, QStringLiteral("Office"));
    EXPECT_EQ(other.seen(profilePath).size(), 1u);
    // The active NAS received no request.
    EXPECT_TRUE(nas.seen(profilePath).empty());
}

TEST_F(ConnectionProfileFetchTest, ARefusalBecomesTheApiExceptionOfTheNas)
{
    // A client without an Authorization header is refused by the fake NAS.
    auto unsignedClient = buildBareNasDio(*clock, nas.baseUrl());
    const auto refused = fetch(unsignedClient);
    ASSERT_TRUE(refused->errorAs<ApiException>()) << "not an ApiException";
    EXPECT_EQ(refused->errorAs<ApiException>()->code(), QStringLiteral("AUTH_INVALID_TOKEN"));
    EXPECT_EQ(refused->errorAs<ApiException>()->requestId(), QStringLiteral("req-fake"));

    signIn();
    // The next profile request gets a 503 whose body supplies the error code.
    nas.answerNext("GET", profilePath, FakeReply{503, R"({"error_code":"UNAVAILABLE_STARTING","message":"Starting"})"});
    const auto unavailable = fetch();
    ASSERT_TRUE(unavailable->errorAs<ApiException>());
    EXPECT_EQ(unavailable->errorAs<ApiException>()->code(), QStringLiteral("UNAVAILABLE_STARTING"));
}

TEST_F(ConnectionProfileFetchTest, ATransportFailureIsAnApiExceptionToo)
{
    // The fake NAS is destroyed after the client is built, so the request finds nothing at that
    // address.
    auto gone = std::make_unique<FakeNas>();
    auto client = buildBareNasDio(*clock, gone->baseUrl());
    gone.reset();
    const auto outcome = fetch(client);
    ASSERT_TRUE(outcome->errorAs<ApiException>()) << "not an ApiException";
    EXPECT_EQ(outcome->errorAs<ApiException>()->code(), QStringLiteral("RUNTIME_NETWORK"));
}

TEST_F(ConnectionProfileFetchTest, AnAnswerThatIsNoProfilePassesItsFormatErrorUnchanged)
{
    signIn();
    // The three bodies are an array, a profile with a numeric device_id, and text that is not
    // JSON.
    for (const std::string body : {R"(["nas-test-1"])", R"({"device_id":42})", "not json"}) {
        nas.answerNext("GET", profilePath, FakeReply{200, body});
        const auto outcome = fetch();
        EXPECT_TRUE(outcome->errorAs<JsonDecodeError>()) << body;
    }
}

// A profile, or a refusal, nested 100,000 levels deep used to overflow the
// stack where it was copied; it fails like an answer that is not JSON.
TEST_F(ConnectionProfileFetchTest, AnAnswerNestedTooDeeplyFailsLikeOneThatIsNotJson)
{
    using testing::hostileJsonDepth;
    using testing::nestedIn;
    signIn();
    // A 200 body nested hostileJsonDepth levels deep inside the lan block.
    nas.answerNext("GET", profilePath,
                   FakeReply{200, nestedIn(R"({"device_id":"nas-test-1","lan":{"port":7070,"x":)", hostileJsonDepth, "}}")});
    EXPECT_TRUE(fetch()->errorAs<JsonDecodeError>());

    // Both error bodies must get the same code, so a body that is too deep is treated like one
    // that is not JSON.
    nas.answerNext("GET", profilePath, FakeReply{503, "not json"});
    const auto malformed = fetch();
    nas.answerNext("GET", profilePath,
                   FakeReply{503, nestedIn(R"({"error_code":"UNAVAILABLE_STARTING","x":)", hostileJsonDepth, "}")});
    const auto tooDeep = fetch();
    ASSERT_TRUE(malformed->errorAs<ApiException>());
    ASSERT_TRUE(tooDeep->errorAs<ApiException>());
    EXPECT_EQ(tooDeep->errorAs<ApiException>()->code(), malformed->errorAs<ApiException>()->code());

    // A nesting kept below json::maxDepth still decodes.
    nas.answerNext("GET", profilePath,
                   FakeReply{200, nestedIn(R"({"device_id":"nas-test-1","lan":{"port":7070,"x":)", json::maxDepth - 2, "}}")});
    const auto capped = fetch();
    ASSERT_TRUE(capped->value);
    EXPECT_EQ(capped->value->deviceId, QStringLiteral("nas-test-1"));
}

TEST_F(ConnectionProfileFetchTest, WithoutAProfileSetTheFakeNasNamesItself)
{
    signIn();
    const auto outcome = fetch();
    ASSERT_TRUE(outcome->value);
    // With no profile set, the fake NAS serves its own default id and name.
    EXPECT_EQ(outcome->value->deviceId, QStringLiteral("nas-test-1"));
    EXPECT_EQ(outcome->value->deviceName, QStringLiteral("Test NAS"));
}

} // namespace
} // namespace kestrova
