#pragma once

#include "core/api/auth_results.h"
#include "core/http/http_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace kestrova {

class InstallIdentity;
class TokenStore;

// The client of a NAS's authentication and membership endpoints, over that
// NAS's HTTP client; the tokens it is handed go into the given token store.
// Both the token store and the install identity must outlive the repository.
//
// Failures: a refusal with an answer throws the ApiException of its body (an
// answer that is not a JSON object throws JsonDecodeError); a failure without
// an answer (time-out, unreachable) is rethrown as it came.
class AuthRepository {
public:
    AuthRepository(std::shared_ptr<HttpClient> client, TokenStore &tokenStore, InstallIdentity &installIdentity);

    // Turns a cloud ID token into a session at the NAS: POST
    // "/api/v1/auth/recognize" with "id_token" and the install identity. A
    // token pair is saved and gives `found`; a two-factor gate gives
    // `totpRequired` or `totpSetupRequired` and saves nothing; a refusal with
    // "NOT_FOUND_MEMBERSHIP" gives `notFound`.
    QCoro::Task<RecognizeResult> recognize(QString idToken);

    static constexpr const char *recognizePath = "/api/v1/auth/recognize";
    static inline const QString notMemberCode = QStringLiteral("NOT_FOUND_MEMBERSHIP");

private:
    // POSTs `body` and gives the answer's JSON, with the error mapping above.
    QCoro::Task<Json> postJson(QString path, Json body);
    // `body` with "install_id" and "install_label" added.
    QCoro::Task<Json> withInstallFields(Json body);
    // The gate an answer asks for, or its token pair, which is then saved.
    QCoro::Task<AuthGateResult> settleGate(Json answer);

    std::shared_ptr<HttpClient> _client;
    TokenStore &_tokenStore;
    InstallIdentity &_installIdentity;
};

} // namespace kestrova
