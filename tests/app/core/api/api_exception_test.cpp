/*
 * Tests how ApiException is built from a failed HTTP exchange or from a JSON body, how its code
 * maps to a behavior, and which codes give a plain upload message. In fromDioError the status
 * decides first, since 413 always yields the too-large code. Then a decoded JSON body is read,
 * then a byte body parsed as UTF-8 JSON. Anything else falls back to RUNTIME_NETWORK with the
 * transport's text. The last two tests run a real HttpClient against a fake NAS, covering both
 * response types and deeply nested bodies.
 */
#include "core/api/api_exception.h"
#include "core/http/http_client.h"
#include "nas/fake_nas.h"
#include "support/deep_json.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Builds a badResponse error carrying the status and body. Its text "status N" is what the
// fallback cases expect as their message.
HttpError failureWith(int status, ResponseData body)
{
    HttpResponse response;
    response.statusCode = status;
    response.data = std::move(body);
    return HttpError(HttpErrorType::badResponse, {}, QStringLiteral("status %1").arg(status), response);
}

// An empty requestId means the exception carries none.
struct Case {
    const char *name;
    HttpError failure;
    QString code;
    QString message;
    QString requestId;
};

TEST(ApiExceptionTest, FromDioErrorReadsStatusFirstThenDecodedThenByteBodies)
{
    const Json storageFull{{"error_code", "STORAGE_FULL"}, {"message", "disk 3 is full"}, {"request_id", "r-1"}};
    const QByteArray storageFullBytes = QByteArray::fromStdString(storageFull.dump());
    // Some codes replace the NAS's message with a fixed one: 413 does, and so do STORAGE_FULL and
    // RATE_LIMIT_UPLOAD_SESSIONS. Null fields take the defaults. A code that is not a string makes
    // the whole body unusable, giving RUNTIME_NETWORK with the status text. With no response at
    // all, the transport's text is used, or "Network error" when that text is empty.
    const std::vector<Case> cases{
        {"413 wins over the body", failureWith(413, storageFull), "VALIDATION_BODY_TOO_LARGE",
         "This is too large for this NAS", "r-1"},
        {"413 with text", failureWith(413, QStringLiteral("too big")), "VALIDATION_BODY_TOO_LARGE",
         "This is too large for this NAS", ""},
        {"413 with a request id that is no string", failureWith(413, Json{{"request_id", 7}}),
         "VALIDATION_BODY_TOO_LARGE", "This is too large for this NAS", ""},
        {"override of STORAGE_FULL", failureWith(507, storageFull), "STORAGE_FULL", "This NAS is full", "r-1"},
        {"override of RATE_LIMIT_UPLOAD_SESSIONS", failureWith(429, Json{{"error_code", "RATE_LIMIT_UPLOAD_SESSIONS"}}),
         "RATE_LIMIT_UPLOAD_SESSIONS", "Too many uploads are in progress on this NAS; try again when one finishes", ""},
        {"defaults", failureWith(500, Json::object()), "UNKNOWN_ERROR", "An unknown error occurred", ""},
        {"nulls take defaults", failureWith(500, Json{{"error_code", nullptr}, {"message", nullptr}}), "UNKNOWN_ERROR",
         "An unknown error occurred", ""},
        {"own code and message", failureWith(409, Json{{"error_code", "CONFLICT_NAME_EXISTS"}, {"message", "taken"}}),
         "CONFLICT_NAME_EXISTS", "taken", ""},
        {"byte body in UTF-8", failureWith(507, storageFullBytes), "STORAGE_FULL", "This NAS is full", "r-1"},
        {"byte body not UTF-8", failureWith(500, QByteArray("{\"error_code\":\"X\xff\"}")), "RUNTIME_NETWORK", "status 500", ""},
        {"byte body not JSON", failureWith(500, QByteArray("<html>")), "RUNTIME_NETWORK", "status 500", ""},
        {"byte body a list", failureWith(500, QByteArray("[1]")), "RUNTIME_NETWORK", "status 500", ""},
        {"decoded body with a number code", failureWith(500, Json{{"error_code", 5}}), "RUNTIME_NETWORK", "status 500", ""},
        {"text body", failureWith(502, QStringLiteral("Bad gateway")), "RUNTIME_NETWORK", "status 502", ""},
        {"no answer", HttpError(HttpErrorType::connectionError, {}, QStringLiteral("Connection refused")),
         "RUNTIME_NETWORK", "Connection refused", ""},
        {"no answer, no text", HttpError(HttpErrorType::receiveTimeout, {}, QString()), "RUNTIME_NETWORK",
         "Network error", ""},
    };
    for (const auto &c : cases) {
        const ApiException e = ApiException::fromDioError(c.failure);
        EXPECT_EQ(e.code(), c.code) << c.name;
        EXPECT_EQ(e.message(), c.message) << c.name;
        EXPECT_EQ(e.requestId(), c.requestId) << c.name;
    }
}

// Unlike fromDioError, fromJson keeps the NAS's own STORAGE_FULL message. A message that is not a
// string throws JsonDecodeError rather than taking a default.
TEST(ApiExceptionTest, FromJsonKeepsTheNasMessageAndRefusesNonStrings)
{
    const auto e = ApiException::fromJson(Json{{"error_code", "STORAGE_FULL"}, {"message", "disk 3 is full"}});
    EXPECT_EQ(e.message(), QStringLiteral("disk 3 is full"));
    EXPECT_THROW(ApiException::fromJson(Json{{"message", 3}}), JsonDecodeError);
    EXPECT_EQ(e.toString(), QStringLiteral("ApiException(code: STORAGE_FULL, message: disk 3 is full, requestId: )"));
}

// CONFLICT and CONFLICT_VERSION both reload, so some entries match a prefix. Yet UNKNOWN_ERROR
// backs off while UNKNOWN_ERROR_2 surfaces, and GONE_DRIVE retries while GONE_DRIVE_2 surfaces, so
// those entries must match the whole code. Lowercase and empty codes surface.
TEST(ApiExceptionTest, BehaviorFollowsThePrefixTableInOrder)
{
    const std::vector<std::pair<QString, ErrorBehavior>> cases{
        {"AUTH_TOKEN_EXPIRED", ErrorBehavior::refreshRetry}, {"CONFLICT", ErrorBehavior::reload},
        {"CONFLICT_VERSION", ErrorBehavior::reload},         {"RATE_LIMIT_UPLOADS", ErrorBehavior::backoff},
        {"NETWORK_DOWN", ErrorBehavior::backoff},            {"UNAVAILABLE_STARTING", ErrorBehavior::backoff},
        {"UNKNOWN_ERROR", ErrorBehavior::backoff},           {"UNKNOWN_ERROR_2", ErrorBehavior::surface},
        {"GONE_DRIVE", ErrorBehavior::retry},                {"GONE_DRIVE_2", ErrorBehavior::surface},
        {"GONE_FILE", ErrorBehavior::surface},               {"PERMISSION_DENIED", ErrorBehavior::surface},
        {"NOT_FOUND_FILE", ErrorBehavior::surface},          {"VALIDATION_BODY_TOO_LARGE", ErrorBehavior::surface},
        {"STORAGE_FULL", ErrorBehavior::retry},              {"RUNTIME_NETWORK", ErrorBehavior::retry},
        {"", ErrorBehavior::surface},                        {"auth_lower", ErrorBehavior::surface},
    };
    for (const auto &[code, behavior] : cases)
        EXPECT_EQ(ApiException(code, {}, {}).behavior(), behavior) << code.toStdString();
}

// Among these codes, only RUNTIME_UPLOAD_FAILED and STORAGE_FULL return their message;
// RUNTIME_NETWORK gives nullopt.
TEST(ApiExceptionTest, PlainUploadMessageOnlyForTheUploadCodes)
{
    EXPECT_EQ(ApiException("RUNTIME_UPLOAD_FAILED", "it broke", "").plainUploadMessage(), QStringLiteral("it broke"));
    EXPECT_EQ(ApiException("STORAGE_FULL", "This NAS is full", "").plainUploadMessage(), QStringLiteral("This NAS is full"));
    EXPECT_EQ(ApiException("RUNTIME_NETWORK", "down", "").plainUploadMessage(), std::nullopt);
}

TEST(ApiExceptionTest, ConvertsRealNasAnswersWhateverTheResponseType)
{
    testing::VirtualClock clock;
    testing::FakeNas nas;
    auto client = HttpClient::create(clock, {.baseUrl = nas.baseUrl()});
    // Starts the request, waits for it to finish, and converts the HttpError it failed with.
    auto failureOf = [&](RequestOptions options) {
        auto outcome = testing::startTask(client->get(QStringLiteral("/api/v1/me"), std::move(options)));
        EXPECT_TRUE(testing::waitUntil([&] { return outcome->done; }));
        return ApiException::fromDioError(*outcome->errorAs<HttpError>());
    };

    // The status wins over the body's STORAGE_FULL code, but the request id is still taken from
    // the body.
    nas.answerNext("GET", "/api/v1/me", {413, R"({"error_code":"STORAGE_FULL","request_id":"r-9"})"});
    auto tooLarge = failureOf({});
    EXPECT_EQ(tooLarge.code(), QStringLiteral("VALIDATION_BODY_TOO_LARGE"));
    EXPECT_EQ(tooLarge.requestId(), QStringLiteral("r-9"));

    RequestOptions asBytes;
    asBytes.responseType = ResponseType::bytes;
    nas.answerNext("GET", "/api/v1/me", {403, R"({"error_code":"PERMISSION_DENIED","message":"no"})"});
    EXPECT_EQ(failureOf(asBytes).code(), QStringLiteral("PERMISSION_DENIED"));

    // With a byte body that is not valid UTF-8, nothing can be read from it, so the code falls
    // back to RUNTIME_NETWORK.
    nas.answerNext("GET", "/api/v1/me", {500, "{\"error_code\":\"\xc3\x28\"}"});
    EXPECT_EQ(failureOf(asBytes).code(), QStringLiteral("RUNTIME_NETWORK"));

    EXPECT_EQ(failureOf({}).code(), QStringLiteral("AUTH_INVALID_TOKEN")) << "the fake's refusal of an unsigned call";
}

// An error body nested 100,000 levels deep used to be copied into the
// exception and overflow the stack; it now reads like a body that is not JSON,
// whether decoded by the client or read from its bytes. One at the depth cap
// is still the NAS's error.
TEST(ApiExceptionTest, AnErrorBodyNestedTooDeeplyReadsLikeOneThatIsNotJson)
{
    testing::VirtualClock clock;
    testing::FakeNas nas;
    auto client = HttpClient::create(clock, {.baseUrl = nas.baseUrl()});
    auto failureOf = [&](RequestOptions options) {
        auto outcome = testing::startTask(client->get(QStringLiteral("/api/v1/me"), std::move(options)));
        EXPECT_TRUE(testing::waitUntil([&] { return outcome->done; }));
        return ApiException::fromDioError(*outcome->errorAs<HttpError>());
    };
    RequestOptions asBytes;
    asBytes.responseType = ResponseType::bytes;
    // The first string is nested far past json::maxDepth. The second sits one level short of the
    // cap, so it still parses.
    const std::string deep = testing::nestedIn(R"({"error_code":"STORAGE_FULL","details":)", testing::hostileJsonDepth, "}");
    const std::string atCap = testing::nestedIn(R"({"error_code":"STORAGE_FULL","details":)", json::maxDepth - 1, "}");
    // Both the decoded path and the byte path are checked.
    for (const RequestOptions &options : {RequestOptions(), asBytes}) {
        nas.answerNext("GET", "/api/v1/me", {507, "not json"});
        const ApiException malformed = failureOf(options);
        nas.answerNext("GET", "/api/v1/me", {507, deep});
        const ApiException tooDeep = failureOf(options);
        // Whatever the fallback for a body that is not JSON, a body nested too deeply must produce
        // the same code and message.
        EXPECT_EQ(tooDeep.code(), malformed.code());
        EXPECT_EQ(tooDeep.message(), malformed.message());
        nas.answerNext("GET", "/api/v1/me", {507, atCap});
        EXPECT_EQ(failureOf(options).code(), QStringLiteral("STORAGE_FULL"));
    }
}

} // namespace
} // namespace kestrova
