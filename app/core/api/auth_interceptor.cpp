/*
 * Attaches a bearer token and a request id to outgoing NAS requests. When the NAS refuses a
 * request because its token expired, renews the sign-in and replays the request once. Concurrent
 * expirations on the same token store all wait on one renewal, kept in a process-wide map keyed by
 * store. After a successful renewal the refused request is replayed. A revocation during the
 * renewal, or any other failure, returns the refused request's error. A refusal clears the tokens
 * and calls the sign-out callback, once per refusal.
 */
#include "core/api/auth_interceptor.h"

#include "platform/async/shared_result.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/error_type_name.h"
#include "platform/logging/ignore_failure.h"

#include <QRandomGenerator>

#include <unordered_map>

namespace kestrova {
namespace {

const QString expiredCode = QStringLiteral("AUTH_TOKEN_EXPIRED");
const QString authorizationHeader = QStringLiteral("Authorization");

// The NAS will not renew this sign-in, or there is no refresh token. Every
// request that waited on the renewal receives it; the first to claim it signs
// out, so that one refusal signs out once.
class RefreshRejected : public std::exception {
public:
    const char *what() const noexcept override { return "the NAS refused the sign-in renewal"; }
    // std::exchange sets the shared flag and returns its old value, so only the first caller gets
    // true.
    bool claimSignOut() const { return !std::exchange(*_signOutClaimed, true); }

private:
    // Shared by the copies the waiters may receive.
    std::shared_ptr<bool> _signOutClaimed = std::make_shared<bool>(false);
};

// The tokens were revoked (sign-out, cleared) while the renewal ran.
class RevokedDuringRefresh : public std::exception {
public:
    const char *what() const noexcept override { return "the tokens were revoked during the renewal"; }
};

// Renewals under way, by token store; an entry exists exactly while one runs.
std::unordered_map<const TokenStore *, std::shared_ptr<SharedResult<void>>> &refreshInFlight()
{
    // Keyed by the store's address, so the interceptors of clients rebuilt over the same store
    // share one renewal.
    static std::unordered_map<const TokenStore *, std::shared_ptr<SharedResult<void>>> inFlight;
    return inFlight;
}

bool isExpiredTokenRefusal(const HttpError &error)
{
    const auto &response = error.response();
    if (!response || response->statusCode != 401)
        return false;
    const Json *body = response->json();
    if (!body || !body->is_object())
        return false;
    const auto code = body->find("error_code");
    // Only a 401 whose JSON error_code is exactly AUTH_TOKEN_EXPIRED starts a renewal; other 401s
    // and other AUTH_ codes pass through.
    return code != body->end() && code->is_string() && code->get<std::string>() == expiredCode.toStdString();
}

QString typeNameOf(const std::exception &error)
{
    // HTTP errors report their own type name; other exceptions use the RTTI name.
    if (const auto *http = dynamic_cast<const HttpError *>(&error))
        return http->typeName();
    return errorTypeName(typeid(error));
}

} // namespace

QString newRequestId()
{
    // Sixteen random bytes become 32 hex characters, grouped 8-4-4-4-12.
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20, 12));
}

AuthInterceptor::AuthInterceptor(std::weak_ptr<HttpClient> client, TokenStore &tokenStore,
                                 std::function<void()> onAuthFailure)
    : _client(std::move(client)), _tokenStore(tokenStore), _onAuthFailure(std::move(onAuthFailure))
{
}

QCoro::Task<HttpInterceptor::RequestStep> AuthInterceptor::onRequest(RequestOptions options)
{
    // Requests flagged noAuth, such as the renewal call in renew(), get neither header.
    if (options.extraFlag(requestextra::noAuth))
        co_return options;
    // Without a stored token the request goes out unauthenticated, but it still gets a request id.
    if (const auto access = co_await _tokenStore.access())
        options.headers.set(authorizationHeader, QStringLiteral("Bearer ") + *access);
    // An existing id is kept. A replay copies the refused request's headers and passes through
    // here again, so it reuses the same id.
    if (!options.headers.contains(QStringLiteral("X-Request-ID")))
        options.headers.set(QStringLiteral("X-Request-ID"), newRequestId());
    co_return options;
}

QCoro::Task<HttpInterceptor::ErrorStep> AuthInterceptor::onError(HttpError error)
{
    const RequestOptions &refused = error.request();
    // renewedExtra marks a replay, so a replay refused again returns its error instead of renewing
    // in a loop.
    if (refused.extraFlag(requestextra::noAuth) || refused.extraFlag(renewedExtra) || !isExpiredTokenRefusal(error))
        co_return error;

    // The failure is carried out of the first try because co_await is not allowed in a catch
    // handler. The second try only sorts the failure by type.
    std::exception_ptr failure;
    try {
        // Only a request that carried a token checks the store first. One sent without a token
        // goes straight to the renewal.
        if (refused.headers.contains(authorizationHeader)) {
            const auto stored = co_await _tokenStore.access();
            if (!stored)
                co_return error; // signed out while it was on its way: nothing left to renew
        }
        co_await performRefresh();
        RequestOptions again = refused;
        // Reads the token anew, so the replay uses whatever pair the shared renewal stored.
        if (const auto access = co_await _tokenStore.access())
            again.headers.set(authorizationHeader, QStringLiteral("Bearer ") + *access);
        again.extra.insert(renewedExtra, true);
        // The client is held weakly; if it is gone, the refused request's error stands.
        auto client = _client.lock();
        if (!client)
            co_return error;
        // If the replay throws, the sorting below treats it like any other failure: it is logged
        // and the refused request's error is returned.
        co_return co_await client->fetch(std::move(again));
    } catch (...) {
        failure = std::current_exception();
    }

    try {
        std::rethrow_exception(failure);
    } catch (const RevokedDuringRefresh &) {
        co_return error;
    } catch (const RefreshRejected &refusal) {
        if (!refusal.claimSignOut())
            co_return error; // another request waiting on the same renewal signs out
        // handled below: clearing the tokens needs an await
    } catch (const std::exception &other) {
        bugReportLog(QStringLiteral("auth"), LogLevel::warn,
                     QStringLiteral("sign-in renewal did not complete (") + typeNameOf(other)
                         + QStringLiteral("); keeping the session"));
        co_return error;
    } catch (...) {
        ignoreFailure(QStringLiteral("auth"), QStringLiteral("renewing the sign-in"));
        co_return error;
    }
    bugReportLog(QStringLiteral("auth"), LogLevel::warn, QStringLiteral("NAS refused the sign-in renewal; signing out"));
    try {
        co_await _tokenStore.clear();
    } catch (const std::exception &) {
        // Signing out below clears every token again.
        ignoreFailure(QStringLiteral("auth"), QStringLiteral("clearing the refused sign-in"));
    }
    // Only the waiter that claimed the refusal gets here.
    if (_onAuthFailure)
        _onAuthFailure();
    co_return error;
}

QCoro::Task<> AuthInterceptor::performRefresh()
{
    auto &inFlight = refreshInFlight();
    const TokenStore *key = &_tokenStore;
    std::shared_ptr<SharedResult<void>> renewal;
    // A renewal already running for this store is joined instead of starting a second one.
    if (const auto found = inFlight.find(key); found != inFlight.end()) {
        renewal = found->second;
    } else {
        // Holds the interceptor so that the renewal finishes even if its client is replaced.
        renewal = share([](std::shared_ptr<AuthInterceptor> self, const TokenStore *store) -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                co_await self->renew();
            } catch (...) {
                failure = std::current_exception();
            }
            // The renewal erases its own entry before its result is published, so a later expiry
            // starts a fresh renewal.
            refreshInFlight().erase(store);
            if (failure)
                std::rethrow_exception(failure);
        }(shared_from_this(), key));
        // A renewal that finished synchronously has already run its erase. Storing it now would
        // leave an entry that every later expiry would join.
        if (!renewal->isDone())
            inFlight[key] = renewal;
    }
    co_await awaitShared(renewal);
}

QCoro::Task<> AuthInterceptor::renew()
{
    auto client = _client.lock();
    if (!client)
        throw std::runtime_error("the NAS client is gone");
    // Only revocable stores get epoch protection; a plain TokenStore saves the renewed pair
    // unconditionally.
    auto *revocable = dynamic_cast<RevocableTokenStore *>(&_tokenStore);
    std::optional<TokenEpoch> epoch;
    // Taken before the refresh token is read, so a revocation at any later point makes
    // saveIfCurrent refuse.
    if (revocable)
        epoch = co_await revocable->writeEpoch();

    const auto sent = co_await _tokenStore.refresh();
    // Having no refresh token counts as a refusal and leads to sign-out.
    if (!sent)
        throw RefreshRejected();

    RequestOptions options;
    options.extra.insert(requestextra::noAuth, true);
    // Built before the await: GCC 12 cannot keep a braced list with string
    // literals alive across a suspension.
    RequestBody body = RequestBody::fromJson(Json{{"refresh_token", json::utf8(*sent)}});
    std::optional<HttpResponse> answer;
    std::optional<HttpError> failure;
    try {
        answer = co_await client->post(QStringLiteral("/api/v1/auth/refresh"), std::move(body), options);
    } catch (const HttpError &error) {
        failure = error;
    }
    if (failure) {
        // If another renewal has already replaced the refresh token, this failure no longer
        // matters. Returning normally lets the caller replay with the newer pair.
        const auto stored = co_await _tokenStore.refresh();
        if (stored != sent)
            co_return; // a newer pair was stored meanwhile
        const int status = failure->response() ? failure->response()->statusCode : 0;
        // Only 400, 401 and 403 are refusals. A failure without a response (status 0), or any
        // other status, rethrows the HTTP error and keeps the session.
        if (status == 400 || status == 401 || status == 403)
            throw RefreshRejected();
        throw *failure;
    }
    // Any other status that reaches here, such as 204, is also taken as a refusal.
    if (answer->statusCode != 200)
        throw RefreshRejected();
    const Json *pair = answer->json();
    // A body that is not a JSON object aborts with a decode error rather than a refusal, so the
    // session is kept.
    if (!pair || !pair->is_object())
        throw JsonDecodeError("the renewal answer is not a JSON object");
    const QString access = json::requireString(*pair, "access_token");
    const QString refresh = json::requireString(*pair, "refresh_token");
    if (revocable) {
        // False means the epoch moved and saveIfCurrent has already removed the pair. Every waiter
        // then returns its refused request's error.
        if (!co_await revocable->saveIfCurrent(access, refresh, *epoch))
            throw RevokedDuringRefresh();
    } else {
        co_await _tokenStore.save(access, refresh);
    }
}

} // namespace kestrova

