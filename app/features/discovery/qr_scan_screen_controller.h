#pragma once

#include "core/discovery/claim_qr.h"
#include "features/discovery/scan_failure.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrova {

class Container;
class QrScanner;

// The QR scan screen: reads a NAS's claim code with the camera and closes
// with what it read, or without a result when the person cancels or types
// the code instead.
class QrScanScreenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool preparing READ preparing NOTIFY changed)
    // 0 to 1 while preparing.
    Q_PROPERTY(double readiness READ readiness NOTIFY changed)
    Q_PROPERTY(bool cameraAccessOff READ cameraAccessOff NOTIFY changed)
    Q_PROPERTY(bool tryAgainShown READ tryAgainShown NOTIFY changed)
    Q_PROPERTY(bool tryAgainPrimary READ tryAgainPrimary NOTIFY changed)
    Q_PROPERTY(bool typeCodeShown READ typeCodeShown NOTIFY changed)
    Q_PROPERTY(bool typeCodePrimary READ typeCodePrimary NOTIFY changed)

public:
    explicit QrScanScreenController(QObject *parent = nullptr);

    QString status() const;
    bool preparing() const { return _percent.has_value(); }
    double readiness() const { return _percent.value_or(0) / 100.0; }
    bool cameraAccessOff() const { return _failure && _failure->cameraAccessOff; }
    bool tryAgainShown() const { return _invalid || (_failure && _failure->tryAgainHelps); }
    bool tryAgainPrimary() const { return !cameraAccessOff(); }
    bool typeCodeShown() const { return _invalid || _failure.has_value(); }
    bool typeCodePrimary() const { return _failure && !_failure->tryAgainHelps; }

    // What the screen closed with; none before it closed or when it closed
    // without a result.
    const std::optional<QrClaimPayload> &result() const { return _result; }

    // Scans (again); the screen starts one by itself.
    Q_INVOKABLE void scan();
    Q_INVOKABLE void openSettings();
    // Closes the screen without a result.
    Q_INVOKABLE void close();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    // The page has closed; `result()` holds what it closed with.
    void closed();

private:
    QCoro::Task<> runScan();
    QCoro::Task<> followReadiness(QrScanner &scanner);
    void closeWith(std::optional<QrClaimPayload> result);

    Container *_container = nullptr;
    std::optional<ScanFailure> _failure;
    std::optional<int> _percent;
    bool _invalid = false;
    std::optional<QrClaimPayload> _result;
};

} // namespace kestrova
