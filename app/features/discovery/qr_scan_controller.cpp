/*
 * Runs a scan for the QR scan screen: it gets the scanner ready while reporting readiness, reads a
 * code, then either closes the screen with the claim map or sets _failure or _invalid so the
 * status and button properties say why it stopped. Each scan first clears the previous failure and
 * invalid flag. Closing emits closed and then pops the router.
 */
#include "features/discovery/qr_scan_controller.h"

#include "core/discovery/claim_qr.h"
#include "core/router/app_router.h"
#include "features/discovery/qr_scanner.h"
#include "platform/async/detach.h"
#include "platform/channels/platform_channel_error.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString qrScanComponent = QStringLiteral("discovery");

// Optional fields appear only when the payload has them; claimCode is always present.
QVariantMap claimMap(const QrClaimPayload &payload)
{
    QVariantMap claim{{QStringLiteral("claimCode"), payload.claimCode}};
    if (payload.deviceId)
        claim.insert(QStringLiteral("deviceId"), *payload.deviceId);
    if (payload.ip)
        claim.insert(QStringLiteral("ip"), *payload.ip);
    if (payload.port)
        claim.insert(QStringLiteral("port"), *payload.port);
    return claim;
}

} // namespace

QrScanController::QrScanController(QObject *parent) : QObject(parent) {}

QrScanController::~QrScanController() = default;

void QrScanController::componentComplete()
{
    _container = findContainer(this);
}

QString QrScanController::status() const
{
    // Order of precedence: a scanner failure, then a code that is not a claim, then readiness
    // while preparing, else the prompt.
    if (_failure)
        return _failure->message;
    if (_invalid)
        return QStringLiteral("That is not a Kestrova code.");
    if (_readiness)
        return QStringLiteral("Getting the scanner ready (%1%)").arg(*_readiness);
    return QStringLiteral("Point the camera at the code on your NAS");
}

bool QrScanController::cameraAccessOff() const
{
    return _failure && _failure->cameraAccessOff;
}

bool QrScanController::tryAgainShown() const
{
    // Try again is offered for a foreign code, or for a failure marked as helped by a retry.
    return _invalid || (_failure && _failure->retryHelps);
}

bool QrScanController::typeInsteadPrimary() const
{
    // A failure that a retry does not help makes typing the code the main action.
    return _failure && !_failure->retryHelps;
}

void QrScanController::scan()
{
    if (_container)
        detach(runScan(), this, qrScanComponent);
}

QCoro::Task<> QrScanController::runScan()
{
    QPointer self(this);
    _invalid = false;
    _failure.reset();
    emit changed();
    QrScanner &scanner = _container->read(qrScannerProvider);
    // The callback checks self, since it can run after the screen is gone.
    co_await scanner.prepare([self](int percent) {
        if (self) {
            self->_readiness = percent;
            emit self->changed();
        }
    });
    if (!self)
        co_return;
    // Clearing readiness turns the status back to the prompt once the scanner is ready.
    _readiness.reset();
    emit changed();
    std::optional<QString> text;
    try {
        text = co_await scanner.scan();
    } catch (const PlatformChannelError &refusal) {
        if (self) {
            _failure = std::make_unique<QrScanFailure>(QrScanFailure::of(refusal.code()));
            emit changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    // No text closes the screen with an empty claim.
    if (!text) {
        close({});
        co_return;
    }
    const std::optional<QString> code = claimCodeFromQr(*text);
    // A text with no claim code marks the code invalid and keeps the screen open for another try.
    if (!code) {
        _invalid = true;
        emit changed();
        co_return;
    }
    const std::optional<QrClaimPayload> payload = parseQrClaimPayload(*text);
    // When the full payload does not parse, the claim carries only the code, e.g. a bare code
    // closes with just {claimCode}.
    close(claimMap(payload.value_or(QrClaimPayload{*code, std::nullopt, std::nullopt, std::nullopt})));
}

void QrScanController::openSettings()
{
    if (_container)
        detach(_container->read(qrScannerProvider).openSettings(), this, qrScanComponent);
}

void QrScanController::typeInstead()
{
    close({});
}

void QrScanController::close(const QVariantMap &claim)
{
    // closed is emitted before the pop, so listeners get the claim before the route leaves the
    // stack.
    emit closed(claim);
    if (_container)
        _container->read(routerProvider).pop();
}

} // namespace kestrova
