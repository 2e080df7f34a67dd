/*
 * Talks to a NAS's sign-in and membership endpoints. Each call builds a JSON body, most add the
 * install identity's fields, and all post through postJson, except logout, which posts on its own.
 * The answer is then read either as a two-factor gate by settleGate or as a token pair by
 * savePair, and any pair obtained is stored in the token store. The HTTP client is asked of the
 * client source at every post, so calls use whichever client it gives at that moment. Refusals
 * with a body become ApiException, refusals without one pass through unchanged, and non-JSON
 * answers become JsonDecodeError.
 */
#include "features/auth/auth_repository.h"

#include "core/api/active_nas_dio.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/api_exception.h"
#include "core/api/token_store.h"
#include "core/identity/install_identity.h"

#include <string>

namespace kestrova {
namespace {

// The NAS's refusal as an ApiException; an answer whose body is not a JSON
// object is a format error.
ApiException refusalOf(const HttpResponse &answer)
{
    // A missing or non-object body throws JsonDecodeError here instead of returning, so a caller
    // that throws this result can end up throwing either kind.
    const Json *body = answer.json();
    if (!body || !body->is_object())
        throw JsonDecodeError("the NAS's error answer is not a JSON object");
    return ApiException::fromJson(*body);
}

// Reads the gate of an answer: a non-empty string "totp_token" asks for a
// two-factor step (set-up first when "totp_setup_required" is true);
// otherwise the answer must be a token pair.
AuthGateResult readGate(const Json &answer)
{
    // The gate is taken only for a non-empty string "totp_token"; an empty or non-string one falls
    // through to the token pair. A "totp_setup_required" given as the string "true" rather than a
    // boolean gives totpRequired, not set-up.
    json::requireObject(answer, "the NAS's answer");
    const auto gate = answer.find("totp_token");
    if (gate != answer.end() && gate->is_string() && !gate->get_ref<const std::string &>().empty()) {
        const QString token = json::text(gate->get<std::string>());
        const auto setup = answer.find("totp_setup_required");
        if (setup != answer.end() && setup->is_boolean() && setup->get<bool>())
            return AuthGateResult::totpSetupRequired(token);
        return AuthGateResult::totpRequired(token);
    }
    return AuthGateResult::authenticated(TokenPair::fromJson(answer));
}

} // namespace

// Wraps a fixed client in a source that always gives that same client.
AuthRepository::AuthRepository(std::shared_ptr<HttpClient> client, TokenStore &tokenStore,
                               InstallIdentity &installIdentity)
    : AuthRepository([client = std::move(client)] { return client; }, tokenStore, installIdentity)
{
}

AuthRepository::AuthRepository(ClientSource client, TokenStore &tokenStore, InstallIdentity &installIdentity)
    : _client(std::move(client)), _tokenStore(tokenStore), _installIdentity(installIdentity)
{
}

QCoro::Task<RecognizeResult> AuthRepository::recognize(QString idToken)
{
    // Built before the await: GCC 12 cannot keep a braced list with string
    // literals alive across a suspension.
    Json request{{"id_token", json::utf8(idToken)}};
    Json body = co_await withInstallFields(std::move(request));
    std::optional<Json> answer;
    try {
        // Only the not-member refusal is swallowed and leaves answer empty; any other refusal or
        // transport failure reaches the caller.
        answer = co_await postJson(QString::fromLatin1(recognizePath), std::move(body));
    } catch (const ApiException &refusal) {
        if (refusal.code() != notMemberCode)
            throw;
    }
    if (!answer)
        co_return RecognizeResult::notFound();
    // settleGate has already saved the pair when it gives authenticated, so found carries a pair
    // that is stored.
    const AuthGateResult gate = co_await settleGate(std::move(*answer));
    switch (gate.outcome) {
    case AuthGateOutcome::totpRequired:
        co_return RecognizeResult::totpRequired(*gate.totpToken);
    case AuthGateOutcome::totpSetupRequired:
        co_return RecognizeResult::totpSetupRequired(*gate.totpToken);
    case AuthGateOutcome::authenticated:
        break;
    }
    co_return RecognizeResult::found(*gate.pair);
}

QCoro::Task<TokenPair> AuthRepository::claim(QString claimCode, QString idToken)
{
    Json request{{"id_token", json::utf8(idToken)}, {"claim_code", json::utf8(claimCode)}};
    Json body = co_await withInstallFields(std::move(request));
    Json answer = co_await postJson(QString::fromLatin1(claimPath), std::move(body));
    // Unlike join, no gate is read: the answer goes straight to savePair.
    co_return co_await savePair(std::move(answer));
}

QCoro::Task<AuthGateResult> AuthRepository::join(QString idToken, QString inviteCode)
{
    Json request{{"id_token", json::utf8(idToken)}, {"invite_code", json::utf8(inviteCode)}};
    Json body = co_await withInstallFields(std::move(request));
    Json answer = co_await postJson(QString::fromLatin1(joinPath), std::move(body));
    co_return co_await settleGate(std::move(answer));
}

QCoro::Task<QString> AuthRepository::requestAccess(QString idToken)
{
    // No install fields are added here, unlike claim, join and confirmAccess.
    Json body{{"id_token", json::utf8(idToken)}};
    const Json answer = co_await postJson(QString::fromLatin1(requestAccessPath), std::move(body));
    co_return json::requireString(json::requireObject(answer, "the NAS's answer"), "request_id");
}

QCoro::Task<AuthGateResult> AuthRepository::confirmAccess(QString idToken, QString otp)
{
    Json request{{"id_token", json::utf8(idToken)}, {"otp", json::utf8(otp)}};
    Json body = co_await withInstallFields(std::move(request));
    Json answer = co_await postJson(QString::fromLatin1(confirmAccessPath), std::move(body));
    co_return co_await settleGate(std::move(answer));
}

QCoro::Task<TokenPair> AuthRepository::verifyTotp(QString code, QString totpToken)
{
    Json body{{"totp_token", json::utf8(totpToken)}, {"code", json::utf8(code)}};
    Json answer = co_await postJson(QString::fromLatin1(verifyTotpPath), std::move(body));
    co_return co_await savePair(std::move(answer));
}

QCoro::Task<TokenPair> AuthRepository::issueDetachedSession()
{
    // The refresh token is read from the store but the store is never written; the new pair goes
    // only to the caller.
    const std::optional<QString> refreshToken = co_await _tokenStore.refresh();
    if (!refreshToken)
        throw MissingRefreshTokenError();
    RequestOptions options;
    // Sent without the stored bearer, so the request rests on the refresh token in its body alone.
    options.extra.insert(requestextra::noAuth, true);
    Json body{{"refresh_token", json::utf8(*refreshToken)}};
    const Json answer = co_await postJson(QString::fromLatin1(refreshPath), std::move(body), std::move(options));
    co_return TokenPair::fromJson(answer);
}

QCoro::Task<bool> AuthRepository::lockAccount(QString notificationId, std::optional<QString> pushToken)
{
    Json body{{"notification_id", json::utf8(notificationId)}};
    if (pushToken)
        body["push_token"] = json::utf8(*pushToken);
    Json answer = co_await postJson(QString::fromLatin1(lockPath), std::move(body));
    // Read before savePair, because the answer is moved into it.
    const bool recoveryWasOn = json::readBool(json::requireObject(answer, "the NAS's answer"), "recovery_was_on");
    co_await savePair(std::move(answer));
    co_return recoveryWasOn;
}

QCoro::Task<> AuthRepository::logout(std::optional<QString> pushToken)
{
    const std::optional<QString> refreshToken = co_await _tokenStore.refresh();
    // The NAS call's failure is held so the local clear below still runs; an empty push token is
    // left out of the body.
    std::exception_ptr failure;
    if (refreshToken) {
        Json body{{"refresh_token", json::utf8(*refreshToken)}};
        if (pushToken && !pushToken->isEmpty())
            body["push_token"] = json::utf8(*pushToken);
        try {
            const std::shared_ptr<HttpClient> client = _client();
            co_await client->post(QString::fromLatin1(logoutPath), RequestBody::fromJson(std::move(body)));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Runs whether or not a refresh token was stored and whether or not the post failed.
    co_await _tokenStore.clear();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<TokenPair> AuthRepository::savePair(Json answer)
{
    const TokenPair pair = TokenPair::fromJson(answer);
    co_await _tokenStore.save(pair.accessToken, pair.refreshToken);
    co_return pair;
}

QCoro::Task<Json> AuthRepository::postJson(QString path, Json body, RequestOptions options)
{
    RequestBody request = RequestBody::fromJson(std::move(body));
    const std::shared_ptr<HttpClient> client = _client();
    std::optional<HttpResponse> answer;
    try {
        // A failure that carries a response is turned into the NAS's refusal; one without, such as
        // a time-out, is rethrown as it came.
        answer = co_await client->post(std::move(path), std::move(request), std::move(options));
    } catch (const HttpError &error) {
        if (!error.response())
            throw;
        throw refusalOf(*error.response());
    }
    // A successful answer without a JSON body is treated as a format error.
    const Json *decoded = answer->json();
    if (!decoded)
        throw JsonDecodeError("the NAS's answer is not JSON");
    co_return *decoded;
}

QCoro::Task<Json> AuthRepository::withInstallFields(Json body)
{
    // The install fields are awaited and merged into the given body before it is posted.
    const Json fields = co_await _installIdentity.bodyFields();
    body.update(fields);
    co_return body;
}

QCoro::Task<AuthGateResult> AuthRepository::settleGate(Json answer)
{
    // Only the authenticated outcome touches the token store; a gate leaves the stored pair as it
    // was.
    AuthGateResult gate = readGate(answer);
    if (gate.outcome == AuthGateOutcome::authenticated)
        co_await _tokenStore.save(gate.pair->accessToken, gate.pair->refreshToken);
    co_return gate;
}

const Provider<AuthRepository> authRepositoryProvider{"authRepository", [](Container &c) {
    // The lambda keeps a reference to the container's dio and asks it for a client on each
    // request, so the repository follows the active NAS route.
    ActiveNasDio &dio = c.read(dioProvider);
    return std::make_unique<AuthRepository>([&dio] { return dio.client(); }, c.read(tokenStoreProvider),
                                            c.read(installIdentityProvider));
}};

} // namespace kestrova
