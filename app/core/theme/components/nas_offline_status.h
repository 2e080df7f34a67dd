#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kestrova {

class P2PClient;
struct NasOfflineNotice;
template <class T>
class StateNotifier;

// The status of an unreachable NAS for its offline card: it follows whether
// this computer has a network, and looks up the NAS's last direct-connection
// failure each time the explanation is asked for.
class NasOfflineStatus : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY changed)
    Q_PROPERTY(bool appOnly READ appOnly WRITE setAppOnly NOTIFY changed)
    Q_PROPERTY(bool hasNetwork READ hasNetwork NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString tone READ tone NOTIFY changed)
    // Looked up again on every read: the last direct attempt has no signal of its own.
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)

public:
    explicit NasOfflineStatus(QObject *parent = nullptr);
    ~NasOfflineStatus() override;

    QString deviceId() const { return _deviceId; }
    void setDeviceId(const QString &deviceId);
    bool appOnly() const { return _appOnly; }
    void setAppOnly(bool appOnly);
    bool hasNetwork() const;
    QString status() const;
    QString tone() const;

    QString explanation() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    NasOfflineNotice notice() const;

    QString _deviceId;
    bool _appOnly = false;
    StateNotifier<bool> *_online = nullptr;
    std::shared_ptr<P2PClient> _p2p;
};

} // namespace kestrova
