/*
 * Runs the phone confirmation panel. On componentComplete it reads the auth and OTP services from
 * the container. Each QML action goes through run, which sets busy, clears the error and turns
 * exceptions into an error line. Browser mode reauthenticates the current user in the browser.
 * Code mode first requests an OTP, kept in _request, then confirms the typed code. Success emits
 * confirmed and leaves busy set.
 */
#include "features/account/phone_reauth_controller.h"

#include "core/identity/browser_loopback_auth_service.h"
#include "core/identity/browser_sign_in_errors.h"
#include "features/auth/phone_otp_service.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

namespace kestrova {

PhoneReauthController::PhoneReauthController(QObject *parent) : QObject(parent) {}

PhoneReauthController::~PhoneReauthController() = default;

void PhoneReauthController::componentComplete()
{
    Container *container = findContainer(this);
    if (!container)
        return;
    _auth = &container->read(firebaseAuthServiceProvider);
    _otp = &container->read(phoneOtpServiceProvider);
    emit changed();
}

// The desktop's browser identity confirms in the browser; the stand-alone
// identity has no browser and confirms with a texted code.
bool PhoneReauthController::browserMode() const
{
    // With no auth service read yet, browser mode is assumed.
    return !_auth || dynamic_cast<const BrowserLoopbackAuthService *>(_auth) != nullptr;
}

void PhoneReauthController::continueInBrowser()
{
    // The busy flag keeps a second action from starting while one runs.
    if (_auth && !_busy)
        detach(run([this] { return browserConfirmation(); }), this, QStringLiteral("PhoneReauthPanel"));
}

void PhoneReauthController::sendCode()
{
    if (_otp && !_busy)
        detach(run([this] { return requestCode(); }), this, QStringLiteral("PhoneReauthPanel"));
}

void PhoneReauthController::confirmCode(const QString &code)
{
    // A code can be checked only after one was sent; it is trimmed first.
    if (_otp && _request && !_busy)
        detach(run([this, code = code.trimmed()] { return checkCode(code); }), this,
               QStringLiteral("PhoneReauthPanel"));
}

QCoro::Task<> PhoneReauthController::run(std::function<QCoro::Task<>()> action)
{
    QPointer self(this);
    _busy = true;
    _error.clear();
    emit changed();
    QString failure;
    try {
        co_await action();
        // Success returns without clearing busy; requestCode clears it on its own.
        co_return;
    } catch (const PhoneOtpException &refusal) {
        failure = refusal.message();
    } catch (const PhoneReauthException &) {
        failure = QStringLiteral(
            "That phone belongs to a different Kestrova account. Use the phone number on this account.");
    } catch (...) {
        failure = QStringLiteral("We couldn't confirm your phone. Try again.");
    }
    // The panel may have been destroyed while the action ran.
    if (!self)
        co_return;
    _busy = false;
    _error = failure;
    emit changed();
}

// A confirmation leaves the panel busy: it closes.
QCoro::Task<> PhoneReauthController::browserConfirmation()
{
    QPointer self(this);
    const std::optional<FirebaseAuthUser> user = co_await _auth->getCurrentUser();
    if (!self)
        co_return;
    // With no current user, an empty uid is passed on.
    const QString uid = user ? user->uid : QString();
    co_await _auth->reauthenticateWithBrowserPhone(uid);
    if (self)
        emit confirmed();
}

QCoro::Task<> PhoneReauthController::requestCode()
{
    QPointer self(this);
    OtpRequest request = co_await _otp->requestCode(OtpPurpose::reauth);
    if (!self)
        co_return;
    // A later sendCode replaces this request.
    _request = std::move(request);
    _busy = false;
    emit changed();
}

QCoro::Task<> PhoneReauthController::checkCode(QString code)
{
    QPointer self(this);
    co_await _otp->confirmCode(*_request, code);
    if (self)
        emit confirmed();
}

} // namespace kestrova
