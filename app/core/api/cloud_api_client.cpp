/*
 * Sends every call of the cloud account API through one HttpClient built in the constructor, and
 * turns each answer into a typed result or an exception. Each call first gets an ID token, from
 * token() or straight from the token source, then goes through send(). send() makes every HTTP
 * status into an Answer and lets only transport failures throw, as HttpError. Write calls share
 * write(), which turns non-success statuses into exceptions. Any answer of 401 with code
 * "ACCOUNT_DELETED" starts finishDeletion() in the background; _finishing lets only one run at a
 * time. QPointer checks stop work on a client destroyed during an await.
 */
#include "core/api/cloud_api_client.h"

#include "core/http/path_segment.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"

#include <QPointer>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Inclusive range: 204 is a success, 300 is not.
bool is2xx(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

// One answer of the cloud: its status, its body when that is a JSON object,
// and the object's text "code".
struct CloudApiClient::Answer {
    // Stays 0 until send() copies the response's status into it.
    int status = 0;
    // Set only when the body parsed as JSON and is an object; an array body leaves it empty.
    std::optional<Json> object;
    // Set only when the object's "code" is a string; a numeric code leaves it empty, so hasCode()
    // is then false.
    std::optional<QString> errorCode;

    bool ok() const { return is2xx(status); }
    bool hasCode(const char *code) const { return errorCode && *errorCode == QLatin1String(code); }
};

// Connect and receive limits are set only when options.timeLimits is true; otherwise the
// HttpClientOptions defaults stand.
CloudApiClient::CloudApiClient(Clock &clock, Options options) : _options(std::move(options))
{
    HttpClientOptions http;
    http.baseUrl = _options.baseUrl;
    if (_options.timeLimits) {
        http.connectTimeout = 10s;
        // The client's receive limit covers the whole exchange after connecting,
        // so it also bounds sending.
        http.receiveTimeout = 20s;
    }
    _http = HttpClient::create(clock, std::move(http));
}

CloudApiClient::~CloudApiClient() = default;

// A missing source, a source that yields nothing, and a source that throws all give nothing. The
// failure is logged and swallowed, so callers treat it as being signed out.
QCoro::Task<std::optional<QString>> CloudApiClient::token()
{
    if (!_options.tokenSource)
        co_return std::nullopt;
    try {
        auto fetched = _options.tokenSource();
        const std::optional<QString> value = co_await std::move(fetched);
        co_return value;
    } catch (...) {
        ignoreFailure(QStringLiteral("api"), QStringLiteral("getting the cloud sign-in token"));
        co_return std::nullopt;
    }
}

// Any HttpError from the fetch propagates to the caller; every other outcome becomes an Answer.
QCoro::Task<CloudApiClient::Answer> CloudApiClient::send(QByteArray method, QString path, QString token,
                                                         RequestBody body, HttpHeaders extraHeaders)
{
    RequestOptions request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.body = std::move(body);
    request.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    request.headers.merge(extraHeaders);
    // Accepting every status makes HTTP error statuses come back as responses instead of throws.
    request.validateStatus = [](int) { return true; };
    request.responseType = ResponseType::json;

    // Taken before the await because the client can be destroyed while the fetch is pending.
    QPointer self(this);
    auto fetched = _http->fetch(std::move(request));
    const HttpResponse response = co_await std::move(fetched);

    Answer answer;
    answer.status = response.statusCode;
    // A body that is not an object leaves the Answer with only its status.
    if (const Json *body = response.json(); body && body->is_object()) {
        answer.object = *body;
        const auto code = body->find("code");
        if (code != body->end() && code->is_string())
            answer.errorCode = json::text(code->get<std::string>());
    }
    // The finish runs detached so this answer returns now. A finish already running returns at
    // once through _finishing, and that includes the deleteAccount call the finish itself makes.
    if (self && answer.status == 401 && answer.hasCode("ACCOUNT_DELETED"))
        detach(finishDeletion(), this, QStringLiteral("api")); // the caller still gets its answer
    co_return answer;
}

// Unlike token(), a throwing source gives failed here, while no source or no token gives
// permissionDenied.
QCoro::Task<CardResult> CloudApiClient::getAccountCard()
{
    std::optional<QString> idToken;
    try {
        if (!_options.tokenSource)
            co_return CardResult{CloudReadStatus::permissionDenied, {}, std::nullopt};
        auto fetched = _options.tokenSource();
        idToken = co_await std::move(fetched);
    } catch (...) {
        co_return CardResult{CloudReadStatus::failed, {}, std::nullopt};
    }
    if (!idToken)
        co_return CardResult{CloudReadStatus::permissionDenied, {}, std::nullopt};

    Answer answer;
    try {
        auto sent = send("GET", QStringLiteral("/v1/account-card"), *idToken);
        answer = co_await std::move(sent);
    } catch (const HttpError &) {
        co_return CardResult{CloudReadStatus::failed, {}, std::nullopt};
    }
    // A 2xx answer without an object "doc" and an integer "version" counts as failed; a version
    // sent as the text "3" fails, for example.
    if (answer.ok()) {
        if (answer.object) {
            const auto doc = answer.object->find("doc");
            const auto version = answer.object->find("version");
            if (doc != answer.object->end() && doc->is_object() && version != answer.object->end()
                && version->is_number_integer())
                co_return CardResult{CloudReadStatus::ok, *doc, version->get<qint64>()};
        }
        co_return CardResult{CloudReadStatus::failed, {}, std::nullopt};
    }
    // Both 401 and 403 read as permissionDenied; any other status except 404 is failed.
    if (answer.status == 401 || answer.status == 403)
        co_return CardResult{CloudReadStatus::permissionDenied, {}, std::nullopt};
    if (answer.status == 404)
        co_return CardResult{CloudReadStatus::notFound, {}, std::nullopt};
    co_return CardResult{CloudReadStatus::failed, {}, std::nullopt};
}

// Version 7 is sent as If-Match: "7"; createOnly adds If-None-Match: *, and both headers can be
// sent together.
QCoro::Task<CardWriteResult> CloudApiClient::putAccountCard(Json card, std::optional<qint64> ifMatchVersion,
                                                            bool createOnly)
{
    const std::optional<QString> idToken = co_await token();
    if (!idToken)
        co_return CardWriteResult{CardWriteStatus::failed, std::nullopt};
    HttpHeaders headers;
    if (ifMatchVersion)
        headers.set(QStringLiteral("If-Match"), QStringLiteral("\"%1\"").arg(*ifMatchVersion));
    if (createOnly)
        headers.set(QStringLiteral("If-None-Match"), QStringLiteral("*"));

    Answer answer;
    try {
        auto sent = send("PUT", QStringLiteral("/v1/account-card"), *idToken, RequestBody::fromJson(std::move(card)),
                         std::move(headers));
        answer = co_await std::move(sent);
    } catch (const HttpError &) {
        co_return CardWriteResult{CardWriteStatus::failed, std::nullopt};
    }
    if (answer.ok()) {
        // Stays empty when the success body has no integer "version".
        std::optional<qint64> version;
        if (answer.object) {
            const auto reported = answer.object->find("version");
            if (reported != answer.object->end() && reported->is_number_integer())
                version = reported->get<qint64>();
        }
        co_return CardWriteResult{CardWriteStatus::ok, version};
    }
    // Statuses are checked before the code, so a 412 or 409 wins over an "AVATAR_TOO_LARGE" code.
    if (answer.status == 412)
        co_return CardWriteResult{CardWriteStatus::preconditionFailed, std::nullopt};
    if (answer.status == 409)
        co_return CardWriteResult{CardWriteStatus::alreadyExists, std::nullopt};
    if (answer.hasCode("AVATAR_TOO_LARGE"))
        co_return CardWriteResult{CardWriteStatus::avatarTooLarge, std::nullopt};
    co_return CardWriteResult{CardWriteStatus::failed, std::nullopt};
}

// A key that cannot be encoded fails before any token is fetched.
QCoro::Task<MembersResult> CloudApiClient::getMembers(QString registryKey)
{
    const auto key = encodePathSegment(registryKey);
    if (!key)
        co_return MembersResult{MembersStatus::failed, {}};
    const std::optional<QString> idToken = co_await token();
    if (!idToken)
        co_return MembersResult{MembersStatus::failed, {}};
    Answer answer;
    try {
        auto sent = send("GET", QStringLiteral("/v1/registry/%1/members").arg(*key), *idToken);
        answer = co_await std::move(sent);
    } catch (const HttpError &) {
        co_return MembersResult{MembersStatus::failed, {}};
    }
    // A 2xx answer whose body is not an object is failed, not ok.
    if (answer.ok() && answer.object)
        co_return MembersResult{MembersStatus::ok, *answer.object};
    if (answer.status == 403)
        co_return MembersResult{MembersStatus::forbidden, {}};
    co_return MembersResult{MembersStatus::failed, {}};
}

// A bad key, no token, a non-2xx status and a transport failure all give nothing, the same as a
// 2xx answer with no object body.
QCoro::Task<std::optional<Json>> CloudApiClient::getTombstone(QString registryKey)
{
    const auto key = encodePathSegment(registryKey);
    if (!key)
        co_return std::nullopt;
    const std::optional<QString> idToken = co_await token();
    if (!idToken)
        co_return std::nullopt;
    try {
        auto sent = send("GET", QStringLiteral("/v1/registry/%1/tombstone").arg(*key), *idToken);
        const Answer answer = co_await std::move(sent);
        if (answer.ok())
            co_return answer.object;
    } catch (const HttpError &) {
        ignoreFailure(QStringLiteral("api"), QStringLiteral("reading a tombstone"));
    }
    co_return std::nullopt;
}

// With no token it throws a CloudApiException without a status; a transport failure does the same.
QCoro::Task<> CloudApiClient::write(QByteArray method, QString path, RequestBody body, bool notFoundIsDone)
{
    const std::optional<QString> idToken = co_await token();
    if (!idToken)
        throw CloudApiException();
    Answer answer;
    try {
        auto sent = send(std::move(method), std::move(path), *idToken, std::move(body));
        answer = co_await std::move(sent);
    } catch (const HttpError &) {
        throw CloudApiException();
    }
    // notFoundIsDone lets a delete count a 404, an already missing resource, as done.
    if (answer.ok() || (notFoundIsDone && answer.status == 404))
        co_return;
    // Any other 403 falls through to the generic CloudApiException(403).
    if (answer.status == 403 && answer.hasCode("PHONE_REAUTH_REQUIRED"))
        throw PhoneReauthRequired();
    throw CloudApiException(answer.status);
}

QCoro::Task<> CloudApiClient::putRevocation(QString registryKey, Timestamp requestedAt, Timestamp expiresAt)
{
    const auto key = encodePathSegment(registryKey);
    if (!key)
        throw CloudApiException();
    // Times go out as milliseconds by integer division: 1,500,999 microseconds become 1500.
    const Json body{{"requested_at", requestedAt.microsSinceEpoch() / 1000},
                    {"expires_at", expiresAt.microsSinceEpoch() / 1000}};
    auto written = write("PUT", QStringLiteral("/v1/registry/%1/revocations/me").arg(*key),
                         RequestBody::fromJson(body), false);
    co_await std::move(written);
}

QCoro::Task<> CloudApiClient::deleteRevocation(QString registryKey, QString userId)
{
    const auto key = encodePathSegment(registryKey);
    const auto user = encodePathSegment(userId);
    if (!key || !user)
        throw CloudApiException();
    // A 404 counts as done, so deleting a revocation that is already gone succeeds.
    auto written = write("DELETE", QStringLiteral("/v1/registry/%1/revocations/%2").arg(*key, *user), {}, true);
    co_await std::move(written);
}

QCoro::Task<std::optional<RecoveryHalf>> CloudApiClient::getRecoveryHalf(QString nasDeviceId)
{
    const auto device = encodePathSegment(nasDeviceId);
    if (!device)
        throw CloudApiException();
    const std::optional<QString> idToken = co_await token();
    if (!idToken)
        throw CloudApiException();
    Answer answer;
    try {
        auto sent = send("GET", QStringLiteral("/v1/e2ee-recovery/%1").arg(*device), *idToken);
        answer = co_await std::move(sent);
    } catch (const HttpError &) {
        throw CloudApiException();
    }
    // Checked before success: a 404 means no half is stored and is not an error.
    if (answer.status == 404)
        co_return std::nullopt;
    if (answer.status == 403 && answer.hasCode("PHONE_REAUTH_REQUIRED"))
        throw PhoneReauthRequired();
    // A success body that RecoveryHalf::fromJson turns down still throws, carrying the 2xx status.
    if (answer.ok() && answer.object) {
        if (auto half = RecoveryHalf::fromJson(*answer.object))
            co_return half;
    }
    throw CloudApiException(answer.status);
}

QCoro::Task<> CloudApiClient::putRecoveryHalf(QString nasDeviceId, RecoveryHalf half)
{
    const auto device = encodePathSegment(nasDeviceId);
    if (!device)
        throw CloudApiException();
    auto written = write("PUT", QStringLiteral("/v1/e2ee-recovery/%1").arg(*device),
                         RequestBody::fromJson(half.toJson()), false);
    co_await std::move(written);
}

QCoro::Task<> CloudApiClient::deleteRecoveryHalf(QString nasDeviceId)
{
    const auto device = encodePathSegment(nasDeviceId);
    if (!device)
        throw CloudApiException();
    // Unlike deleteRevocation, a 404 here throws CloudApiException(404).
    auto written = write("DELETE", QStringLiteral("/v1/e2ee-recovery/%1").arg(*device), {}, false);
    co_await std::move(written);
}

QCoro::Task<QList<DeletionPreviewEntry>> CloudApiClient::deletionPreview()
{
    const std::optional<QString> idToken = co_await token();
    if (!idToken)
        throw CloudApiException();
    Answer answer;
    try {
        auto sent = send("GET", QStringLiteral("/v1/account/deletion-preview"), *idToken);
        answer = co_await std::move(sent);
    } catch (const HttpError &) {
        throw CloudApiException();
    }
    if (answer.ok() && answer.object) {
        const auto entries = answer.object->find("entries");
        if (entries != answer.object->end() && entries->is_array()) {
            QList<DeletionPreviewEntry> preview;
            // A malformed element throws JsonDecodeError from fromJson, which reaches the caller
            // in place of a CloudApiException.
            for (const Json &element : *entries)
                preview.append(DeletionPreviewEntry::fromJson(element));
            co_return preview;
        }
    }
    // A success answer without an "entries" array also throws, with its 2xx status.
    throw CloudApiException(answer.status);
}

QCoro::Task<> CloudApiClient::deleteAccount(std::map<QString, PoolChoice> choices)
{
    const std::optional<QString> idToken = co_await token();
    if (!idToken)
        throw CloudApiException();
    // Choices are keyed by registry key; an empty map sends {"choices": {}}.
    Json named = Json::object();
    for (const auto &[registryKey, choice] : choices)
        named[json::utf8(registryKey)] = json::utf8(poolChoiceName(choice));
    Answer answer;
    try {
        auto sent = send("DELETE", QStringLiteral("/v1/account"), *idToken,
                         RequestBody::fromJson(Json{{"choices", std::move(named)}}));
        answer = co_await std::move(sent);
    } catch (const HttpError &) {
        throw CloudApiException();
    }
    if (answer.ok())
        co_return;
    // Only 401 with this code asks for a fresh sign-in; other 401 answers are generic.
    if (answer.status == 401 && answer.hasCode("REAUTH_REQUIRED"))
        throw ReauthRequiredException();
    // hasCode() is true only when an object was decoded, so the object is there to read. Non-text
    // keys are skipped.
    if (answer.status == 400 && answer.hasCode("CHOICE_REQUIRED")) {
        QStringList keys;
        const auto listed = answer.object->find("registryKeys");
        if (listed != answer.object->end() && listed->is_array())
            for (const Json &element : *listed)
                if (element.is_string())
                    keys.append(json::text(element.get<std::string>()));
        throw ChoiceRequiredException(std::move(keys));
    }
    throw CloudApiException(answer.status);
}

QCoro::Task<> CloudApiClient::finishDeletion()
{
    // Set during the whole run, so the "ACCOUNT_DELETED" answers that arrive meanwhile start
    // nothing new.
    if (_finishing)
        co_return;
    _finishing = true;
    QPointer self(this);
    try {
        // Sends no choices; a CHOICE_REQUIRED refusal is a CloudApiException and is caught as a
        // refusal below.
        auto deleted = deleteAccount({});
        co_await std::move(deleted);
    } catch (const CloudApiException &) {
        // The cloud refused: the user stays signed in; a later answer may try again.
        ignoreFailure(QStringLiteral("api"), QStringLiteral("finishing the account deletion"));
        if (self)
            _finishing = false;
        co_return;
    } catch (const std::exception &error) {
        if (self) {
            _finishing = false;
            emit deletionFinishFailed(QString::fromUtf8(error.what()));
        }
        co_return;
    }
    // If the client was destroyed during the await, the account-deleted action is skipped.
    if (!self)
        co_return;
    if (_options.accountDeleted)
        _options.accountDeleted();
    // Checked again because the action, a sign-out, may have destroyed the client.
    if (self)
        _finishing = false;
}

} // namespace kestrova
