/*
 * Runs the authenticator set-up for QML as a phase machine. load fetches the secret and moves from
 * loading to enterCode or error. confirm sends the first code and moves to backupCodes.
 * leaveBackupCodes either closes or, when sign-in forced the set-up, moves to finishLogin, where
 * finish completes the sign-in. Each network step runs detached, guarded by a QPointer, and is
 * reported through changed.
 */
#include "features/auth/totp_setup_controller.h"

#include "core/api/api_exception.h"
#include "features/auth/auth_controller.h"
#include "features/auth/form_validators.h"
#include "features/auth/totp_error_message.h"
#include "features/settings/settings_repository.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace kestrova {
namespace {

const QString setupComponent = QStringLiteral("TotpSetupScreen");

} // namespace

TotpSetupController::TotpSetupController(QObject *parent) : QObject(parent) {}

TotpSetupController::~TotpSetupController() = default;

void TotpSetupController::componentComplete()
{
    _container = findContainer(this);
    // Outside a container nothing is wired: forced stays false, and load, confirm and finish start
    // no request.
    if (!_container)
        return;
    _auth = &_container->read(authControllerProvider);
    // Forwarding the sign-in controller's changes keeps forced current, since it reads the status
    // each time.
    connect(_auth, &AuthController::changed, this, &TotpSetupController::changed);
    emit changed();
}

QString TotpSetupController::phaseName() const
{
    switch (_phase) {
    case Phase::loading:
        return QStringLiteral("loading");
    case Phase::error:
        return QStringLiteral("error");
    case Phase::enterCode:
        return QStringLiteral("enterCode");
    case Phase::backupCodes:
        return QStringLiteral("backupCodes");
    case Phase::finishLogin:
        return QStringLiteral("finishLogin");
    }
    // Reached only for a value outside the enum, which gives an empty name.
    return {};
}

bool TotpSetupController::forced() const
{
    return _auth && _auth->state().status == AuthStatus::totpSetupRequired;
}

std::optional<QString> TotpSetupController::totpToken() const
{
    // The set-up token is sent only in the forced case; a signed-in user's own set-up passes none.
    return forced() ? _auth->state().totpToken : std::nullopt;
}

void TotpSetupController::setSaved(bool saved)
{
    // An equal value emits nothing.
    if (saved == _saved)
        return;
    _saved = saved;
    emit changed();
}

void TotpSetupController::setBusy(bool busy)
{
    // Unlike setSaved, this always emits. That lets an error reset made just before it reach the
    // screen together with busy.
    _busy = busy;
    emit changed();
}

void TotpSetupController::clearError()
{
    if (!_error)
        return;
    _error.reset();
    emit changed();
}

void TotpSetupController::load()
{
    if (_container)
        detach(runLoad(), this, setupComponent);
}

QCoro::Task<> TotpSetupController::runLoad()
{
    QPointer self(this);
    // Phase and error are reset before the request, so a retry from the error phase shows loading
    // again.
    _phase = Phase::loading;
    _error.reset();
    emit changed();
    try {
        const TotpSetupResult result = co_await _container->read(settingsRepositoryProvider).setupTotp(totpToken());
        // The controller may have been destroyed during the request; in that case nothing is
        // touched.
        if (!self)
            co_return;
        _secret = result.secret;
        _otpauthUrl = result.otpauthUrl;
        _phase = Phase::enterCode;
    } catch (const ApiException &error) {
        if (!self)
            co_return;
        _error = totpErrorMessage(error);
        _phase = Phase::error;
    } catch (...) {
        if (!self)
            co_return;
        _error = QStringLiteral("Could not start setup. Check your connection.");
        _phase = Phase::error;
    }
    emit changed();
}

void TotpSetupController::confirm(const QString &code)
{
    const QString trimmed = code.trimmed();
    // A code in the wrong format sets the error without any request, even while busy.
    if (const auto refusal = validateOtp(trimmed)) {
        _error = *refusal;
        emit changed();
        return;
    }
    // One confirmation runs at a time; a request made while busy is dropped.
    if (_container && !_busy)
        detach(runConfirm(trimmed), this, setupComponent);
}

QCoro::Task<> TotpSetupController::runConfirm(QString code)
{
    QPointer self(this);
    _error.reset();
    setBusy(true);
    try {
        const QStringList codes = co_await _container->read(settingsRepositoryProvider).confirmTotp(code, totpToken());
        if (!self)
            co_return;
        // Kept so that finish can tell a reused code from a wrong one.
        _confirmedCode = code;
        _backupCodes = codes;
        _phase = Phase::backupCodes;
    } catch (const ApiException &error) {
        if (self)
            _error = totpErrorMessage(error);
    } catch (...) {
        if (self)
            _error = QStringLiteral("Could not confirm code. Check your connection.");
    }
    // A failure leaves the phase at enterCode, and its error reaches the screen through the
    // changed signal emitted by setBusy.
    if (self)
        setBusy(false);
}

void TotpSetupController::leaveBackupCodes()
{
    // Leaving needs saved to be ticked; otherwise the call is ignored.
    if (_phase != Phase::backupCodes || !_saved)
        return;
    if (forced()) {
        _phase = Phase::finishLogin;
        emit changed();
    } else {
        emit closeRequested();
    }
}

void TotpSetupController::finish(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (const auto refusal = validateOtp(trimmed)) {
        _error = *refusal;
        emit changed();
        return;
    }
    if (_auth && !_busy)
        detach(runFinish(trimmed), this, setupComponent);
}

QCoro::Task<> TotpSetupController::runFinish(QString code)
{
    QPointer self(this);
    _error.reset();
    setBusy(true);
    try {
        co_await _auth->completeTotpLogin(code);
        if (self)
            emit signedIn();
    } catch (const ApiException &error) {
        if (self) {
            // For example, if 123456 was accepted at confirmation and is entered again to finish,
            // the NAS refuses it as VALIDATION_TOTP_CODE. The screen then asks the user to wait
            // for the next code instead of calling it incorrect.
            const bool reused = error.code() == QLatin1String("VALIDATION_TOTP_CODE") && code == _confirmedCode;
            _error = reused ? QStringLiteral("That code was already used — wait for your app to show the next one.")
                            : totpErrorMessage(error);
        }
    } catch (...) {
        if (self)
            _error = QStringLiteral("Could not verify code. Check your connection.");
    }
    if (self)
        setBusy(false);
}

void TotpSetupController::copyKey()
{
    QGuiApplication::clipboard()->setText(_secret);
    emit notice(QStringLiteral("Key copied"));
}

void TotpSetupController::copyBackupCodes()
{
    QGuiApplication::clipboard()->setText(_backupCodes.join(QLatin1Char('\n')));
    emit notice(QStringLiteral("Backup codes copied"));
}

void TotpSetupController::signOut()
{
    if (_auth)
        _auth->signOut();
}

} // namespace kestrova
