#include "features/auth/auth_repository.h"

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

AuthRepository::AuthRepository(std::shared_ptr<HttpClient> client, TokenStore &tokenStore,
                               InstallIdentity &installIdentity)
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
        answer = co_await postJson(QString::fromLatin1(recognizePath), std::move(body));
    } catch (const ApiException &refusal) {
        if (refusal.code() != notMemberCode)
            throw;
    }
    if (!answer)
        co_return RecognizeResult::notFound();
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

QCoro::Task<Json> AuthRepository::postJson(QString path, Json body)
{
    RequestBody request = RequestBody::fromJson(std::move(body));
    std::optional<HttpResponse> answer;
    try {
        answer = co_await _client->post(std::move(path), std::move(request));
    } catch (const HttpError &error) {
        if (!error.response())
            throw;
        throw refusalOf(*error.response());
    }
    const Json *decoded = answer->json();
    if (!decoded)
        throw JsonDecodeError("the NAS's answer is not JSON");
    co_return *decoded;
}

QCoro::Task<Json> AuthRepository::withInstallFields(Json body)
{
    const Json fields = co_await _installIdentity.bodyFields();
    body.update(fields);
    co_return body;
}

QCoro::Task<AuthGateResult> AuthRepository::settleGate(Json answer)
{
    AuthGateResult gate = readGate(answer);
    if (gate.outcome == AuthGateOutcome::authenticated)
        co_await _tokenStore.save(gate.pair->accessToken, gate.pair->refreshToken);
    co_return gate;
}

} // namespace kestrova
