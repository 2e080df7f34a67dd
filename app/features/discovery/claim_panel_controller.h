#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kestrova {

class Container;
class LocalClaimInfoPoller;

// The login screen's panel about the NAS service on this computer. Each panel
// runs a poller of its own, from its creation to its end.
class ClaimPanelController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The service's status; "unavailable" until something is known.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    // The claim QR code's text; empty when the service gives too little.
    Q_PROPERTY(QString qrText READ qrText NOTIFY changed)
    Q_PROPERTY(QString claimCode READ claimCode NOTIFY changed)
    Q_PROPERTY(QString claimedLine READ claimedLine NOTIFY changed)

public:
    explicit ClaimPanelController(QObject *parent = nullptr);
    ~ClaimPanelController() override;

    QString status() const;
    bool shown() const;
    QString name() const;
    QString qrText() const;
    QString claimCode() const;
    QString claimedLine() const;

    Q_INVOKABLE void openRepair();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    Container *_container = nullptr;
    std::unique_ptr<LocalClaimInfoPoller> _poller;
};

} // namespace kestrova
