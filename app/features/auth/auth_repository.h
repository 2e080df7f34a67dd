#pragma once

#include "core/api/auth_results.h"
#include "core/http/http_client.h"
#include "platform/json/json.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kestrova {

class InstallIdentity;
class TokenStore;

// A detached session was asked for while no NAS session is stored.
class MissingRefreshTokenError : public std::logic_error {
public:
    MissingRefreshTokenError() : std::logic_error("No refresh token available for a detached session") {}
};

// The client of a NAS's authentication and membership endpoints, over that
// NAS's HTTP client; the tokens it is handed go into the given token store.
// Both the token store and the install identity must outlive the repository.
//
// Failures: a refusal with an answer throws the ApiException of its body (an
// answer that is not a JSON object throws JsonDecodeError); a failure without
// an answer (time-out, unreachable) is rethrown as it came.
class AuthRepository {
public:
    // The client to send with, asked at each call (the active NAS's changes).
    using ClientSource = std::function<std::shared_ptr<HttpClient>()>;

    AuthRepository(std::shared_ptr<HttpClient> client, TokenStore &tokenStore, InstallIdentity &installIdentity);
    AuthRepository(ClientSource client, TokenStore &tokenStore, InstallIdentity &installIdentity);

    // Turns a cloud ID token into a session at the NAS: POST
    // "/api/v1/auth/recognize" with "id_token" and the install identity. A
    // token pair is saved and gives `found`; a two-factor gate gives
    // `totpRequired` or `totpSetupRequired` and saves nothing; a refusal with
    // "NOT_FOUND_MEMBERSHIP" gives `notFound`.
    QCoro::Task<RecognizeResult> recognize(QString idToken);
    // Claims an unclaimed NAS with its claim code; the answer must be a token
    // pair, which is saved.
    QCoro::Task<TokenPair> claim(QString claimCode, QString idToken);
    // Joins with an invite code; a token pair is saved, a gate saves nothing.
    QCoro::Task<AuthGateResult> join(QString idToken, QString inviteCode);
    // Asks the NAS's administrators for access; gives the request's id.
    QCoro::Task<QString> requestAccess(QString idToken);
    // Completes an access request with the code an administrator gave.
    QCoro::Task<AuthGateResult> confirmAccess(QString idToken, QString otp);
    // Passes a two-factor gate with an authenticator code; the pair is saved.
    QCoro::Task<TokenPair> verifyTotp(QString code, QString totpToken);
    // A second session for background work, from the stored refresh token,
    // sent without a bearer; the stored pair stays as it is. Throws
    // MissingRefreshTokenError when there is no stored session.
    QCoro::Task<TokenPair> issueDetachedSession();
    // Locks the account from a security notification; the NAS's new pair is
    // saved. Gives whether account recovery was on.
    QCoro::Task<bool> lockAccount(QString notificationId, std::optional<QString> pushToken = std::nullopt);
    // Ends the session at the NAS and clears the stored pair, also when the
    // NAS cannot be told (that failure is rethrown as it came, after clearing).
    QCoro::Task<> logout(std::optional<QString> pushToken = std::nullopt);

    static constexpr const char *recognizePath = "/api/v1/auth/recognize";
    static constexpr const char *claimPath = "/api/v1/device/claim";
    static constexpr const char *joinPath = "/api/v1/device/join";
    static constexpr const char *requestAccessPath = "/api/v1/device/request-access";
    static constexpr const char *confirmAccessPath = "/api/v1/device/confirm-access";
    static constexpr const char *verifyTotpPath = "/api/v1/auth/totp/verify";
    static constexpr const char *refreshPath = "/api/v1/auth/refresh";
    static constexpr const char *lockPath = "/api/v1/auth/lock";
    static constexpr const char *logoutPath = "/api/v1/auth/logout";
    static inline const QString notMemberCode = QStringLiteral("NOT_FOUND_MEMBERSHIP");

private:
    // POSTs `body` and gives the answer's JSON, with the error mapping above.
    QCoro::Task<Json> postJson(QString path, Json body, RequestOptions options = RequestOptions());
    // `body` with "install_id" and "install_label" added.
    QCoro::Task<Json> withInstallFields(Json body);
    // The gate an answer asks for, or its token pair, which is then saved.
    QCoro::Task<AuthGateResult> settleGate(Json answer);

    // Saves the pair of an answer that must be one.
    QCoro::Task<TokenPair> savePair(Json answer);

    ClientSource _client;
    TokenStore &_tokenStore;
    InstallIdentity &_installIdentity;
};

// The client of the active NAS: its requests follow the active route, and its
// tokens go into the active NAS's token store.
extern const Provider<AuthRepository> authRepositoryProvider;

} // namespace kestrova
