/*
 * Backs the sign-in screen's QML properties by reading the auth controller, the organisation
 * sign-in info and the active address from the container that componentComplete finds, and
 * relaying each one's changed signal as its own. Browser sign-in runs as a detached coroutine
 * tagged with an attempt number, so only the newest attempt clears the busy flag and sets the
 * error. Organisation sign-in runs another detached coroutine: it asks the loopback service for
 * the NAS verdict and hands it to the auth controller. When the verdict is not applied, it keeps a
 * local message and code prompt. Until a container is found, every pointer stays null and the
 * getters fall back to their defaults.
 */
#include "features/auth/login_controller.h"

#include "core/connection/connection_manager.h"
#include "core/identity/browser_sign_in_errors.h"
#include "core/utils/web_pages.h"
#include "features/auth/auth_controller.h"
#include "features/auth/oidc_loopback_auth_service.h"
#include "features/auth/sso_login_info_notifier.h"
#include "platform/async/detach.h"
#include "platform/logging/bug_report_log.h"
#include "platform/qml/qml_container.h"
#include "platform/secure_storage/secure_storage.h"

#include <QDebug>

namespace kestrova {
namespace {

// Used instead of any NAS text when the verdict is pending; runSsoSignIn also sets
// _awaitingSsoCode then, so ssoCodeShown can turn true.
const QString pendingSsoMessage =
    QStringLiteral("Access requested — ask your admin for a confirmation code, then try signing in again.");

} // namespace

LoginController::LoginController(QObject *parent) : QObject(parent) {}

LoginController::~LoginController() = default;

void LoginController::componentComplete()
{
    // Without a container the controller stays unwired: the pointers remain null, and the sign-in
    // invokables return at once because each checks _auth first.
    _container = findContainer(this);
    if (!_container)
        return;
    _auth = &_container->read(authControllerProvider);
    connect(_auth, &AuthController::changed, this, &LoginController::changed);
    _ssoInfo = &_container->read(ssoLoginInfoProvider);
    connect(_ssoInfo, &StateNotifierBase::changed, this, &LoginController::changed);
    _activeUrl = &_container->read(activeUrlProvider);
    connect(_activeUrl, &StateNotifierBase::changed, this, &LoginController::changed);
    // Emitted once so that bindings re-read values from the sources wired just now.
    emit changed();
}

QString LoginController::browserError() const
{
    // The outcome of this controller's own last browser attempt takes precedence; otherwise the
    // auth state's signInFailure is shown, or nothing.
    if (_browserError)
        return *_browserError;
    // A sign-in the controller had to stop before it completed.
    return _auth && _auth->state().signInFailure ? *_auth->state().signInFailure : QString();
}

bool LoginController::ssoShown() const
{
    // Hidden while no NAS address is active, because runSsoSignIn takes its base URL from this
    // value.
    if (!_ssoInfo || !_activeUrl || _activeUrl->value().isEmpty())
        return false;
    const auto &info = _ssoInfo->value();
    return info && info->enabled;
}

QString LoginController::ssoLabel() const
{
    // While an organisation sign-in runs, the label reports progress, whatever the provider's
    // name.
    if (_ssoBusy)
        return QStringLiteral("Signing in…");
    const auto &info = _ssoInfo ? _ssoInfo->value() : std::nullopt;
    if (!info || info->displayName.isEmpty())
        return QStringLiteral("Sign in with your organization");
    return QStringLiteral("Sign in with ") + info->displayName;
}

QString LoginController::ssoMessage() const
{
    // runSsoSignIn resets the local message when it starts, so the auth state's message shows
    // until this attempt sets its own.
    if (_ssoMessage)
        return *_ssoMessage;
    return _auth && _auth->state().ssoMessage ? *_auth->state().ssoMessage : QString();
}

bool LoginController::ssoCodeShown() const
{
    // The code field needs both a message to explain it and a pending request, either found
    // locally by runSsoSignIn or reported by the auth state as ssoAwaitingOtp.
    return !ssoMessage().isEmpty() && (_awaitingSsoCode || (_auth && _auth->state().ssoAwaitingOtp));
}

QString LoginController::failureText()
{
    try {
        // Rethrows the exception currently being handled in order to classify it, so this may be
        // called only from inside a catch handler; with no active exception, a bare throw calls
        // std::terminate.
        throw;
    } catch (const SecureStorageError &error) {
        // An unavailable keyring and a refused one each get their own instructions; any other
        // storage error falls back to its what() text, as does any std::exception below.
        if (error.detail() == SecureStorageError::unavailable)
            return QStringLiteral("Kestrova keeps your sign-in in this computer's keyring, and none is available. "
                                  "Install one with \"sudo apt install gnome-keyring\", then try again.");
        if (error.isRefusal())
            return QStringLiteral(
                "Kestrova keeps your sign-in in this computer's keyring, and it is locked. Unlock it, then try again.");
        return QStringLiteral("Sign-in was not completed: %1. Try again.").arg(QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        return QStringLiteral("Sign-in was not completed: %1. Try again.").arg(QString::fromUtf8(error.what()));
    } catch (...) {
        return QStringLiteral("Sign-in was not completed: unknown error. Try again.");
    }
}

void LoginController::signInWithBrowser()
{
    if (!_auth)
        return;
    // Pre-increment gives this run the new attempt number, so an earlier run that is still
    // awaiting sees a mismatch when it resumes and leaves the state alone.
    detach(runBrowserSignIn(++_browserAttempt), this, QStringLiteral("LoginScreen"));
}

QCoro::Task<> LoginController::runBrowserSignIn(int attempt)
{
    // QPointer detects destruction of the controller while the coroutine is suspended; members are
    // touched after the await only once it is checked.
    QPointer self(this);
    _browserBusy = true;
    _browserError.reset();
    emit changed();
    std::optional<QString> failure;
    try {
        co_await _auth->signInWithBrowser();
    } catch (const BrowserSignInRestarted &) {
        // A newer attempt took over; it alone speaks.
    } catch (...) {
        qDebug().noquote() << "LoginScreen: browser sign-in failed";
        failure = failureText();
    }
    // A superseded run ends here and leaves _browserBusy for the newer run to clear. A restarted
    // attempt that is still the newest leaves failure empty, which clears the error.
    if (!self || attempt != _browserAttempt)
        co_return;
    _browserError = failure;
    _browserBusy = false;
    emit changed();
}

void LoginController::signInWithSso()
{
    // A click while _ssoBusy is set is ignored.
    if (_auth && !_ssoBusy)
        detach(runSsoSignIn(std::nullopt), this, QStringLiteral("LoginScreen"));
}

void LoginController::submitSsoCode(const QString &code)
{
    // Surrounding whitespace is dropped; a code that is blank after trimming does nothing, since
    // the service would send no otp item for it.
    const QString trimmed = code.trimmed();
    if (_auth && !_ssoBusy && !trimmed.isEmpty())
        detach(runSsoSignIn(trimmed), this, QStringLiteral("LoginScreen"));
}

QCoro::Task<> LoginController::runSsoSignIn(std::optional<QString> code)
{
    QPointer self(this);
    // Read before the first suspension, so the whole attempt targets the address that was active
    // when it began.
    const QString nasUrl = _activeUrl->value();
    _auth->clearSsoBootstrapMessage();
    _ssoBusy = true;
    // The local message and code prompt are reset so that the previous attempt's outcome
    // disappears while this one runs.
    _ssoMessage.reset();
    _awaitingSsoCode = false;
    emit changed();
    try {
        OIDCLoopbackAuthService &sso = _container->read(oidcLoopbackAuthServiceProvider);
        const OIDCCompletionPayload payload = co_await sso.signIn(nasUrl, code);
        // The controller may be gone after the browser wait; applySSOCompletion is then never
        // called.
        if (!self)
            co_return;
        // If the auth controller applies the verdict, no local message is set. Otherwise a pending
        // verdict gets the confirmation-code prompt, and any other gets the NAS message or a
        // generic one.
        const bool applied = co_await _auth->applySSOCompletion(payload);
        if (self && !applied) {
            const bool pending = payload.status == OIDCCompletionStatus::pending;
            _ssoMessage = pending ? pendingSsoMessage
                                  : payload.message.value_or(QStringLiteral("Sign-in failed. Please try again."));
            _awaitingSsoCode = pending;
        }
    } catch (...) {
        qDebug().noquote() << "LoginScreen: sso sign-in failed";
        if (self)
            _ssoMessage = failureText();
    }
    // A destroyed controller is left untouched; otherwise busy clears whatever the outcome, and
    // any message set above becomes visible.
    if (!self)
        co_return;
    _ssoBusy = false;
    emit changed();
}

void LoginController::openPrivacyPolicy()
{
    kestrova::openPrivacyPolicy();
}

} // namespace kestrova
