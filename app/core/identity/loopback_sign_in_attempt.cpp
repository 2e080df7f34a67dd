/*
 * Runs one browser sign-in against a private loopback server. The constructor makes a fresh state
 * value and wires the server so that only a callback carrying that state, and judged complete by
 * the request, resolves the shared completer. listen must bind the server before run is called,
 * because run reads the server's port to build the login URL. run then waits on the completer for
 * at most the request's timeout, measured on the injected clock.
 */
#include "core/identity/loopback_sign_in_attempt.h"

#include "core/identity/browser_sign_in_errors.h"
#include "core/identity/sign_in_state.h"
#include "platform/async/bounded_wait.h"
#include "platform/urls/url_opener.h"

namespace kestrova {

QString webOriginOf(const QUrl &url)
{
    QString origin = url.scheme() + QStringLiteral("://") + url.host();
    if (url.port() != -1)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

LoopbackSignInAttempt::LoopbackSignInAttempt(Clock &clock, UrlOpener &opener, LoopbackSignInRequest request)
    : _clock(clock), _opener(opener), _request(std::move(request)), _state(makeSignInState())
{
    // The state check runs first, so a callback with a missing, non-string or wrong state is
    // rejected without ever reaching the request's isComplete.
    auto accepts = [state = _state, isComplete = _request.isComplete](const Json &callback) {
        const auto sent = callback.find("state");
        return sent != callback.end() && sent->is_string()
               && signInStateMatches(state, json::text(sent->get<std::string>())) && isComplete(callback);
    };
    // Holds the completer weakly and resolves it only while it is not done. A second valid
    // callback, or one that arrives after the completer was failed from outside, changes nothing.
    auto onAccepted = [completer = std::weak_ptr(_completer)](const Json &callback) {
        const auto live = completer.lock();
        if (live && !live->isDone())
            live->resolve(callback);
    };
    _server = std::make_unique<LoopbackCallbackServer>(_request.allowedOrigin, std::move(accepts),
                                                       std::move(onAccepted));
}

void LoopbackSignInAttempt::listen()
{
    _server->listen();
}

QCoro::Task<Json> LoopbackSignInAttempt::run()
{
    if (!_opener.open(_request.loginUrl(_server->port(), _state)))
        throw BrowserOpenError();
    // completesWithin yields false once the wait outlasts waitTimeout, and that becomes the
    // request's timeout error.
    const bool ended = co_await completesWithin(_clock, _request.waitTimeout, _completer->completion());
    if (!ended)
        throw SignInTimeoutError(_request.timeoutMessage.toStdString());
    co_return _completer->get();
}

} // namespace kestrova
