#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

class AuthController;
class Container;
class DiscoveryController;

// The discovery screen: scans, lists the NASes found, connects by itself to a
// lone claimed NAS of a user who has no NAS session yet, and hands the chosen
// NAS to the connect screen.
class DiscoveryScreenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    // [{id, name, ip, pi, claimed, online, claimable, claimedBy, deviceIdLine}]
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(bool localBackendRunning READ localBackendRunning NOTIFY changed)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
    Q_PROPERTY(bool backShown READ backShown NOTIFY changed)
    Q_PROPERTY(bool deleteAccountShown READ deleteAccountShown NOTIFY changed)

public:
    explicit DiscoveryScreenController(QObject *parent = nullptr);

    bool scanning() const { return _scanning; }
    QVariantList devices() const;
    bool localBackendRunning() const;
    bool desktop() const;
    bool backShown() const;
    bool deleteAccountShown() const;

    // Does nothing while a scan runs.
    Q_INVOKABLE void performScan();
    Q_INVOKABLE void selectAndConnect(const QString &deviceId);
    Q_INVOKABLE void back();
    Q_INVOKABLE void deleteAccount();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    QCoro::Task<> runScan();
    QCoro::Task<> runSelectAndConnect(QString deviceId);
    bool firebaseOnly() const;

    Container *_container = nullptr;
    DiscoveryController *_discovery = nullptr;
    AuthController *_auth = nullptr;
    bool _scanning = false;
};

} // namespace kestrova
