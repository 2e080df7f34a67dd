/*
 * Runs an organisation sign-in against one NAS. It fetches the install's id and label, then builds
 * a loopback attempt whose login address carries them together with the port and state the attempt
 * supplies. It then awaits the JSON that the NAS page posts back. The attempt treats the sign-in
 * as complete once that JSON holds a string status, and the verdict is then decoded into an
 * OIDCCompletionPayload.
 */
#include "features/auth/oidc_loopback_auth_service.h"

#include "core/identity/install_identity.h"
#include "core/identity/loopback_sign_in_attempt.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"
#include "platform/urls/url_opener.h"

#include <QUrlQuery>

namespace kestrova {
namespace {

// Keeps the scheme, host and port of the base address but replaces its path and drops any query
// and fragment. A base with a path, a query and a fragment, given the callback path, becomes the
// same origin with that path only.
QUrl withPath(const QString &baseUrl, const QString &path)
{
    QUrl url(baseUrl);
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

bool hasStatusText(const Json &callback)
{
    const auto status = callback.find("status");
    // A missing status, or one that is not a string, makes this false.
    return status != callback.end() && status->is_string();
}

} // namespace

QUrl buildOIDCCallbackRedirectUri(const QString &nasBaseUrl)
{
    return withPath(nasBaseUrl, QStringLiteral("/api/v1/auth/oidc/callback"));
}

OIDCLoopbackAuthService::OIDCLoopbackAuthService(Clock &clock, InstallIdentity &installIdentity, UrlOpener &urlOpener,
                                                 std::chrono::milliseconds waitTimeout)
    : _clock(clock), _installIdentity(installIdentity), _urlOpener(urlOpener), _waitTimeout(waitTimeout)
{
}

QCoro::Task<OIDCCompletionPayload> OIDCLoopbackAuthService::signIn(QString nasBaseUrl, std::optional<QString> code)
{
    const QString installId = co_await _installIdentity.id();
    const QString installLabel = co_await _installIdentity.label();

    LoopbackSignInRequest request;
    request.allowedOrigin = webOriginOf(QUrl(nasBaseUrl));
    // Captures by value so the builder owns what it needs; the attempt supplies the loopback port
    // and the state value when it builds the address.
    request.loginUrl = [nasBaseUrl, installId, installLabel, code](quint16 port, const QString &state) {
        QUrl url = withPath(nasBaseUrl, QStringLiteral("/api/v1/auth/oidc/login"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("redirect_uri"), buildOIDCCallbackRedirectUri(nasBaseUrl).toString());
        query.addQueryItem(QStringLiteral("port"), QString::number(port));
        query.addQueryItem(QStringLiteral("state"), state);
        query.addQueryItem(QStringLiteral("install_id"), installId);
        query.addQueryItem(QStringLiteral("install_label"), installLabel);
        // An empty code is treated like none, so no otp item is sent.
        if (code && !code->isEmpty())
            query.addQueryItem(QStringLiteral("otp"), *code);
        url.setQuery(query);
        return url;
    };
    request.isComplete = hasStatusText;
    request.waitTimeout = _waitTimeout;
    request.timeoutMessage = QStringLiteral("SSO sign-in timed out");

    LoopbackSignInAttempt attempt(_clock, _urlOpener, std::move(request));
    attempt.listen();
    const Json verdict = co_await attempt.run();
    // A verdict of the wrong shape throws JsonDecodeError here, after the loopback attempt has
    // already finished.
    co_return OIDCCompletionPayload::fromJson(verdict);
}

// The container builds the service from its clock, install identity and URL opener, leaving the
// wait at its 600-second default.
const Provider<OIDCLoopbackAuthService> oidcLoopbackAuthServiceProvider{"oidcLoopbackAuthService", [](Container &c) {
    return std::make_unique<OIDCLoopbackAuthService>(c.read(clockProvider), c.read(installIdentityProvider),
                                                     c.read(urlOpenerProvider));
}};

} // namespace kestrova
