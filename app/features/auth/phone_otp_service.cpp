/*
 * Client of the cloud SMS-code service. requestCode sends a code and confirmCode checks it; both
 * go through _post, which turns any failed, non-object or non-2xx answer into a PhoneOtpException.
 * For purposes other than signIn, bearerFor adds the signed-in user's ID token. An accepted code
 * returns a custom token that signs the identity provider in, and a failure at that step becomes
 * PhoneVerificationUnfinished instead of a code error. The provider wires in an attestation source
 * that always yields none.
 */
#include "features/auth/phone_otp_service.h"

#include "core/config/service_endpoints.h"
#include "core/identity/firebase_auth_service.h"
#include "features/auth/phone_verification_unfinished.h"
#include "platform/logging/bug_report_log.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Gives the member only when it exists and is a JSON string; a number or null under the key counts
// as absent. integerMember applies the same rule to integers, so 30.5 counts as absent.
std::optional<QString> textMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::text(found->get<std::string>());
}

std::optional<qint64> integerMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<qint64>();
}

} // namespace

PhoneOtpService::PhoneOtpService(std::shared_ptr<HttpClient> http, FirebaseAuthService &auth, QString baseUrl,
                                 AppCheckTokenSource appCheckToken)
    : _http(std::move(http)), _auth(auth), _baseUrl(std::move(baseUrl)), _appCheckToken(std::move(appCheckToken))
{
}

std::shared_ptr<HttpClient> PhoneOtpService::makeHttpClient(Clock &clock)
{
    HttpClientOptions options;
    options.connectTimeout = 10s;
    options.receiveTimeout = 20s;
    return HttpClient::create(clock, std::move(options));
}

QCoro::Task<OtpRequest> PhoneOtpService::requestCode(OtpPurpose purpose, std::optional<QString> phone)
{
    HttpHeaders headers;
    // The attestation is awaited first so that its header and the bearer end up in the one header
    // set passed to bearerFor.
    const std::optional<QString> attestation = co_await _appCheckToken();
    if (attestation)
        headers.set(QStringLiteral("X-Firebase-AppCheck"), *attestation);
    headers = co_await bearerFor(purpose, std::move(headers));

    // Without a phone, the body holds the purpose alone.
    Json body{{"purpose", json::utf8(otpPurposeText(purpose))}};
    if (phone)
        body["phone"] = json::utf8(*phone);
    const Json answer = co_await _post(QString::fromLatin1(sendPath), std::move(body), std::move(headers));

    const std::optional<QString> requestId = textMember(answer, "requestId");
    const std::optional<QString> last2 = textMember(answer, "last2");
    // resendAfterSec must be present as an integer, but its value is not kept. An answer missing
    // any of the three members is treated as malformed and shows the generic sentence.
    if (!requestId || !last2 || !integerMember(answer, "resendAfterSec"))
        throw PhoneOtpException(PhoneOtpException::badRequest);
    co_return OtpRequest{*requestId, *last2, purpose, std::move(phone)};
}

QCoro::Task<> PhoneOtpService::confirmCode(OtpRequest request, QString code)
{
    // Confirmation sends no attestation header, only the bearer for purposes other than signIn.
    HttpHeaders headers = co_await bearerFor(request.purpose, {});
    Json body{{"requestId", json::utf8(request.requestId)}, {"code", json::utf8(code)}};
    if (request.phone)
        body["phone"] = json::utf8(*request.phone);
    const Json answer = co_await _post(QString::fromLatin1(verifyPath), std::move(body), std::move(headers));

    const std::optional<QString> customToken = textMember(answer, "customToken");
    if (!customToken)
        throw PhoneOtpException(PhoneOtpException::badRequest);
    // Both the sign-in and the following ID-token fetch must succeed. An exception from either one
    // is logged and replaced, so a code the service accepted is never reported as wrong.
    try {
        co_await _auth.signInWithCustomToken(*customToken);
        co_await _auth.getIdToken();
    } catch (const std::exception &failure) {
        bugReportLog(QStringLiteral("auth"), LogLevel::warn,
                     QStringLiteral("the custom-token sign-in failed: ") + QString::fromUtf8(failure.what()));
        throw PhoneVerificationUnfinished();
    }
}

QCoro::Task<HttpHeaders> PhoneOtpService::bearerFor(OtpPurpose purpose, HttpHeaders headers)
{
    // signIn requests go without Authorization. Other purposes add a bearer only when an ID token
    // is available, and go on without one otherwise.
    if (purpose == OtpPurpose::signIn)
        co_return headers;
    const std::optional<QString> token = co_await _auth.getIdToken();
    if (token)
        headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    co_return headers;
}

QCoro::Task<Json> PhoneOtpService::_post(QString path, Json body, HttpHeaders headers)
{
    RequestOptions options;
    options.baseUrl = _baseUrl;
    options.headers = std::move(headers);
    // Every status is let through, so a refusal arrives as an answer whose body can be read below;
    // only an HttpError is turned into badRequest here.
    options.validateStatus = [](int) { return true; };
    std::optional<HttpResponse> answer;
    try {
        answer = co_await _http->post(std::move(path), RequestBody::fromJson(std::move(body)), std::move(options));
    } catch (const HttpError &) {
        throw PhoneOtpException(PhoneOtpException::badRequest);
    }
    const Json *object = answer->json();
    const bool isObject = object && object->is_object();
    if (isObject && answer->statusCode >= 200 && answer->statusCode < 300)
        co_return *object;
    if (!isObject)
        throw PhoneOtpException(PhoneOtpException::badRequest);
    // A refusal object without a string code falls back to badRequest. retryAfterSec feeds the
    // minutes shown for RATE_LIMITED.
    throw PhoneOtpException(textMember(*object, "code").value_or(PhoneOtpException::badRequest),
                            integerMember(*object, "retryAfterSec"));
}

const Provider<PhoneOtpService> phoneOtpServiceProvider{"phoneOtpService", [](Container &c) {
    return std::make_unique<PhoneOtpService>(
        PhoneOtpService::makeHttpClient(c.read(clockProvider)), c.read(firebaseAuthServiceProvider),
        cloudApiBaseUrl(), []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
}};

} // namespace kestrova
