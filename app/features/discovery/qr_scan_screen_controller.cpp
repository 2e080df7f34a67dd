/*
 * Runs the QR scan for the scan screen and starts it by itself once the component is complete and
 * a container is found. While runScan awaits the scanner, a separate detached coroutine follows
 * preparation and updates the percentage shown in the status. Every outcome either sets _failure
 * or _invalid for the status text, or is stored in _result before the closed signal and the router
 * pop.
 */
#include "features/discovery/qr_scan_screen_controller.h"

#include "core/router/app_router.h"
#include "features/discovery/qr_scanner.h"
#include "platform/async/detach.h"
#include "platform/channels/platform_channel_error.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString qrScanComponent = QStringLiteral("qr-scan");

} // namespace

QrScanScreenController::QrScanScreenController(QObject *parent) : QObject(parent) {}

void QrScanScreenController::componentComplete()
{
    _container = findContainer(this);
    // Queued, so the scan starts from the event loop rather than inside componentComplete.
    if (_container)
        QMetaObject::invokeMethod(this, &QrScanScreenController::scan, Qt::QueuedConnection);
}

QString QrScanScreenController::status() const
{
    if (_failure)
        return _failure->message;
    if (_invalid)
        return QStringLiteral("That is not a Kestrova code.");
    if (_percent)
        return QStringLiteral("Getting the scanner ready (%1%)").arg(*_percent);
    return QStringLiteral("Point the camera at the code on your NAS");
}

void QrScanScreenController::scan()
{
    if (_container)
        detach(runScan(), this, qrScanComponent);
}

// A failure that is no refusal of the scanner (the desktop host has no
// scanner at all) goes to the error log; the screen keeps asking for the code.
QCoro::Task<> QrScanScreenController::runScan()
{
    QPointer self(this);
    _invalid = false;
    _failure.reset();
    emit changed();
    QrScanner &scanner = _container->read(qrScannerProvider);
    // Detached rather than awaited, so the scan request goes out while preparation is still
    // reporting progress.
    detach(followReadiness(scanner), this, qrScanComponent);
    std::optional<QString> text;
    try {
        text = co_await scanner.scan();
    } catch (const PlatformChannelError &refusal) {
        if (self) {
            _failure = ScanFailure::of(refusal.code());
            // The percentage is dropped too, as preparation may still have been reporting when the
            // scan failed.
            _percent.reset();
            emit changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    // No text closes the screen without a result.
    if (!text) {
        closeWith(std::nullopt);
        co_return;
    }
    const std::optional<QString> code = claimCodeFromQr(*text);
    // A text with no claim code keeps the screen open and marks it invalid.
    if (!code) {
        _invalid = true;
        emit changed();
        co_return;
    }
    // A bare code or a link carries nothing but the code.
    std::optional<QrClaimPayload> payload = parseQrClaimPayload(*text);
    if (!payload) {
        payload = QrClaimPayload();
        payload->claimCode = *code;
    }
    closeWith(std::move(payload));
}

QCoro::Task<> QrScanScreenController::followReadiness(QrScanner &scanner)
{
    QPointer self(this);
    // Named: GCC 12 destroys a capturing lambda inside a co_await expression twice.
    QrScanner::Readiness report = [self](int percent) {
        if (!self)
            return;
        self->_percent = percent;
        emit self->changed();
    };
    co_await scanner.prepare(std::move(report));
    // Preparation is done, so the percentage is cleared and the status falls back to the prompt.
    if (self) {
        _percent.reset();
        emit changed();
    }
}

void QrScanScreenController::openSettings()
{
    if (_container)
        detach(_container->read(qrScannerProvider).openSettings(), this, qrScanComponent);
}

void QrScanScreenController::close()
{
    closeWith(std::nullopt);
}

void QrScanScreenController::closeWith(std::optional<QrClaimPayload> result)
{
    // Without a container nothing is stored or emitted; otherwise _result is set before closed, so
    // a handler reading it sees this scan's outcome.
    if (!_container)
        return;
    _result = std::move(result);
    emit closed();
    _container->read(routerProvider).pop();
}

} // namespace kestrova
