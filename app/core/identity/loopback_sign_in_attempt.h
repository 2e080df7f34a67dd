#pragma once

#include "core/http/loopback_callback_server.h"
#include "platform/async/shared_result.h"
#include "platform/json/json.h"
#include "platform/time/clock.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace kestrova {

class UrlOpener;

// "scheme://host[:port]" of an address: what a page's Origin header says.
QString webOriginOf(const QUrl &url);

// What one browser sign-in over a loopback callback needs to know.
struct LoopbackSignInRequest {
    QString allowedOrigin; // the page that posts the callback
    // The page to open, given the callback server's port and the state value.
    std::function<QUrl(quint16 port, const QString &state)> loginUrl;
    // Whether a callback that carries the right state is complete.
    std::function<bool(const Json &callback)> isComplete;
    std::chrono::milliseconds waitTimeout{0};
    QString timeoutMessage;
};

// One sign-in in the system browser: a callback server of its own on
// 127.0.0.1, a fresh state value, the login page opened with both, and a wait
// for the first complete callback that carries the state. The server closes
// when the attempt is destroyed; a later valid callback changes nothing.
class LoopbackSignInAttempt {
public:
    LoopbackSignInAttempt(Clock &clock, UrlOpener &opener, LoopbackSignInRequest request);

    // Binds the callback server; throws LoopbackServerError.
    void listen();
    // Completed by the callback, or failed from outside (a newer attempt).
    const std::shared_ptr<SharedResult<Json>> &completer() const { return _completer; }
    // Opens the browser and waits. Fails with BrowserOpenError, with
    // SignInTimeoutError, or with what the completer was failed with.
    QCoro::Task<Json> run();

private:
    Clock &_clock;
    UrlOpener &_opener;
    LoopbackSignInRequest _request;
    QString _state;
    std::shared_ptr<SharedResult<Json>> _completer = std::make_shared<SharedResult<Json>>();
    std::unique_ptr<LoopbackCallbackServer> _server;
};

} // namespace kestrova
