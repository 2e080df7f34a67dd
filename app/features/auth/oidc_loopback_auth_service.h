#pragma once

#include "features/auth/oidc_completion_payload.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <optional>

namespace kestrova {

class Clock;
class InstallIdentity;
class UrlOpener;

// Where the organisation's identity provider sends the user back: the NAS's
// OpenID Connect callback.
QUrl buildOIDCCallbackRedirectUri(const QString &nasBaseUrl);

// Organisation sign-in through a NAS: the NAS's login address opens in the
// system browser, the NAS runs the OpenID Connect exchange, and its page posts
// the verdict to a loopback server of this attempt. Attempts are independent:
// a second one does not end the first.
class OIDCLoopbackAuthService {
public:
    OIDCLoopbackAuthService(Clock &clock, InstallIdentity &installIdentity, UrlOpener &urlOpener,
                            std::chrono::milliseconds waitTimeout = std::chrono::seconds(600));

    // `code` is the confirmation code of an approved access request. Fails
    // with BrowserOpenError, SignInTimeoutError ("SSO sign-in timed out") or,
    // for a verdict of the wrong shape, JsonDecodeError.
    QCoro::Task<OIDCCompletionPayload> signIn(QString nasBaseUrl, std::optional<QString> code = std::nullopt);

private:
    Clock &_clock;
    InstallIdentity &_installIdentity;
    UrlOpener &_urlOpener;
    std::chrono::milliseconds _waitTimeout;
};

extern const Provider<OIDCLoopbackAuthService> oidcLoopbackAuthServiceProvider;

} // namespace kestrova
