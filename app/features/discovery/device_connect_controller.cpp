/*
 * Drives the connect screen for the NAS selected in DiscoveryController. Each user action checks
 * its guards, then detaches a coroutine that raises a busy flag, awaits the discovery controller
 * and turns failures into the error text of the panel that started it. The panel property chooses
 * between the PIN form, the live access form (after a successful access request) and a one-tap
 * local claim (when a claim code was read from this computer's NAS). Every coroutine holds a
 * QPointer to the controller and touches members only while the controller still exists.
 */
#include "features/discovery/device_connect_controller.h"

#include "core/api/api_exception.h"
#include "core/discovery/claim_qr.h"
#include "core/discovery/local_nas_port_notifier.h"
#include "core/http/http_error.h"
#include "core/router/app_router.h"
#include "features/auth/auth_controller.h"
#include "features/discovery/claim_failure.h"
#include "features/discovery/discovery_controller.h"
#include "features/discovery/local_claim_info_poller.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QPointer>
#include <QScopeGuard>

namespace kestrova {
namespace {

const QString connectComponent = QStringLiteral("discovery");
const QString sixDigitsNeeded = QStringLiteral("Enter the 6-digit code");
const QString adminUnreachable = QStringLiteral("Could not reach the admin. Try again.");

} // namespace

DeviceConnectController::DeviceConnectController(QObject *parent) : QObject(parent) {}

void DeviceConnectController::componentComplete()
{
    _container = findContainer(this);
    if (!_container)
        return;
    _discovery = &_container->read(discoveryControllerProvider);
    _auth = &_container->read(authControllerProvider);
    connect(_discovery, &StateNotifierBase::changed, this, &DeviceConnectController::changed);
    const auto &selected = _discovery->state().selected;
    // Only an unclaimed NAS at the local host has its claim code read ahead. Once that code
    // arrives, the panel switches to localClaim.
    if (selected && !selected->claimed && selected->ip == QLatin1String(localNasHost))
        detach(readLocalClaimCode(), this, connectComponent);
    emit changed();
}

QCoro::Task<> DeviceConnectController::readLocalClaimCode()
{
    QPointer self(this);
    const std::optional<LocalClaimInfo> info = co_await _container->read(localClaimInfoFetcherProvider)();
    // These checks come after the await because the controller may be gone by then. An unclaimed
    // service with no code, or with an empty one, leaves the PIN panel in place.
    if (!self || !info || !info->isUnclaimed() || !info->claimCode || info->claimCode->isEmpty())
        co_return;
    _localClaimCode = info->claimCode;
    emit changed();
}

bool DeviceConnectController::hasSelection() const
{
    return _discovery && _discovery->state().selected.has_value();
}

QString DeviceConnectController::name() const
{
    return hasSelection() ? _discovery->state().selected->name : QString();
}

QString DeviceConnectController::ip() const
{
    return hasSelection() ? _discovery->state().selected->ip : QString();
}

bool DeviceConnectController::pi() const
{
    return hasSelection() && _discovery->state().selected->platform == NasPlatform::pi;
}

bool DeviceConnectController::claimed() const
{
    return hasSelection() && _discovery->state().selected->claimed;
}

QString DeviceConnectController::panel() const
{
    if (_liveAccessMode)
        return QStringLiteral("liveAccess");
    // liveAccess takes precedence over localClaim, so after a successful access request the local
    // claim panel never shows.
    return _localClaimCode ? QStringLiteral("localClaim") : QStringLiteral("pin");
}

void DeviceConnectController::submitCode(const QString &code)
{
    if (!_discovery || _busy)
        return;
    // A code that fails the six-digit check only sets the hint and never reaches the NAS. A
    // passing code is trimmed before it is sent.
    if (!isSixDigitCode(code)) {
        _error = sixDigitsNeeded;
        emit changed();
        return;
    }
    detach(runConnect(code.trimmed()), this, connectComponent);
}

QCoro::Task<> DeviceConnectController::runConnect(QString code)
{
    QPointer self(this);
    _error.reset();
    _busy = true;
    emit changed();
    // The guard clears busy on every exit: a co_return, a handled refusal, or any other exception
    // propagating out. It does so only while the controller exists.
    const auto done = qScopeGuard([&] {
        if (self) {
            _busy = false;
            emit changed();
        }
    });
    std::optional<QString> failure;
    try {
        const bool connected = co_await _discovery->connect(code);
        if (!self)
            co_return;
        if (connected) {
            goHome();
            co_return;
        }
        // connect returns false when nothing is selected; that case gets this generic retry
        // sentence.
        failure = QStringLiteral("Could not connect to the NAS. Please try again.");
    } catch (const ClaimFailureException &refused) {
        failure = claimFailureMessage(refused);
    }
    if (self)
        _error = failure;
}

void DeviceConnectController::requestAccess()
{
    if (_discovery && !_requesting)
        detach(runRequestAccess(), this, connectComponent);
}

QCoro::Task<> DeviceConnectController::runRequestAccess()
{
    QPointer self(this);
    // The mode is captured before the await so that a failure is written to the error field of the
    // panel that made the request.
    const bool fromLiveAccess = _liveAccessMode;
    (fromLiveAccess ? _liveAccessError : _error).reset();
    _requesting = true;
    emit changed();
    bool failed = false;
    try {
        co_await _discovery->requestLiveAccess();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    _requesting = false;
    if (failed)
        (fromLiveAccess ? _liveAccessError : _error) = adminUnreachable;
    else
        _liveAccessMode = true;
    emit changed();
}

void DeviceConnectController::confirmAccess(const QString &code)
{
    if (!_discovery || _confirming)
        return;
    if (!isSixDigitCode(code)) {
        _liveAccessError = sixDigitsNeeded;
        emit changed();
        return;
    }
    detach(runConfirmAccess(code.trimmed()), this, connectComponent);
}

QCoro::Task<> DeviceConnectController::runConfirmAccess(QString code)
{
    QPointer self(this);
    _liveAccessError.reset();
    _confirming = true;
    emit changed();
    const auto done = qScopeGuard([&] {
        if (self) {
            _confirming = false;
            emit changed();
        }
    });
    std::optional<QString> failure;
    try {
        co_await _discovery->confirmLiveAccess(code);
        if (self)
            goHome();
        co_return;
    } catch (const ApiException &refused) {
        // Only the NAS code AUTH_BAD_CODE gets the wrong-code sentence, and any other API refusal
        // gets a generic one. Transport errors get the unreachable sentence, while other
        // exceptions propagate past the guard.
        failure = refused.code() == QLatin1String("AUTH_BAD_CODE")
                      ? QStringLiteral("That code is wrong or has expired — ask the admin to approve you again.")
                      : QStringLiteral("Something went wrong. Try again.");
    } catch (const HttpError &) {
        failure = adminUnreachable;
    }
    if (self)
        _liveAccessError = failure;
}

void DeviceConnectController::localClaim()
{
    if (_discovery && _localClaimCode && !_busy)
        detach(runLocalClaim(), this, connectComponent);
}

QCoro::Task<> DeviceConnectController::runLocalClaim()
{
    QPointer self(this);
    _error.reset();
    _busy = true;
    emit changed();
    const auto done = qScopeGuard([&] {
        if (self) {
            _busy = false;
            emit changed();
        }
    });
    try {
        const bool connected = co_await _discovery->connect(*_localClaimCode);
        if (!self)
            co_return;
        if (connected) {
            goHome();
            co_return;
        }
        // A plain false result drops the local code, so the panel falls back to the PIN form with
        // this hint.
        _localClaimCode.reset();
        _error = QStringLiteral("Could not claim automatically. Enter the claim PIN shown on the device screen.");
    } catch (const ClaimFailureException &refused) {
        // If the controller is gone, the refusal is rethrown rather than written to members.
        if (!self)
            throw;
        // Only a rejected code discards the local code; any other refusal keeps the one-tap claim
        // available for a retry.
        if (refused.failure() == ClaimFailure::badCode)
            _localClaimCode.reset();
        _error = claimFailureMessage(refused);
    }
}

void DeviceConnectController::enterCodeInstead()
{
    // Ignored while a claim or connect runs. Clearing the code is what switches the panel back to
    // pin.
    if (_busy)
        return;
    _localClaimCode.reset();
    emit changed();
}

void DeviceConnectController::cancel()
{
    if (!_container)
        return;
    // A fully signed-in user goes back to the home route, and anyone else goes to discovery.
    const bool signedIn = _auth->state().isFullyAuthenticated();
    _container->read(routerProvider).go(signedIn ? QStringLiteral("/") : QStringLiteral("/discovery"));
}

void DeviceConnectController::clearError()
{
    // Returning early avoids emitting changed when there is nothing to clear; clearLiveAccessError
    // does the same.
    if (!_error)
        return;
    _error.reset();
    emit changed();
}

void DeviceConnectController::clearLiveAccessError()
{
    if (!_liveAccessError)
        return;
    _liveAccessError.reset();
    emit changed();
}

void DeviceConnectController::goHome()
{
    _container->read(routerProvider).go(QStringLiteral("/"));
}

} // namespace kestrova
