#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrova {

class Container;
struct QrScanFailure;

// The QR scan screen: gets the scanner ready, reads a code and closes with
// the claim it carries, or says why it could not.
class QrScanController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // -1 while the readiness is unknown.
    Q_PROPERTY(int readiness READ readiness NOTIFY changed)
    Q_PROPERTY(bool cameraAccessOff READ cameraAccessOff NOTIFY changed)
    Q_PROPERTY(bool tryAgainShown READ tryAgainShown NOTIFY changed)
    Q_PROPERTY(bool typeInsteadShown READ typeInsteadShown NOTIFY changed)
    Q_PROPERTY(bool typeInsteadPrimary READ typeInsteadPrimary NOTIFY changed)

public:
    explicit QrScanController(QObject *parent = nullptr);
    ~QrScanController() override;

    QString status() const;
    int readiness() const { return _readiness.value_or(-1); }
    bool cameraAccessOff() const;
    bool tryAgainShown() const;
    bool typeInsteadShown() const { return _failure || _invalid; }
    bool typeInsteadPrimary() const;

    Q_INVOKABLE void scan();
    Q_INVOKABLE void openSettings();
    // Closes without a result.
    Q_INVOKABLE void typeInstead();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    // The screen closes with this claim ({claimCode, deviceId?, ip?, port?}),
    // or with none (an empty map).
    void closed(const QVariantMap &claim);

private:
    QCoro::Task<> runScan();
    void close(const QVariantMap &claim);

    Container *_container = nullptr;
    std::unique_ptr<QrScanFailure> _failure;
    std::optional<int> _readiness;
    bool _invalid = false;
};

} // namespace kestrova
