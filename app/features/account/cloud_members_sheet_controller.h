#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

class CloudMemberListNotifier;

// What the members sheet of one registry shows: "loading", "unavailable",
// "empty" or "members", with one row per member ({uid, name, joined, role,
// roleTone, status, statusTone}).
class CloudMembersSheetController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString registryKey READ registryKey WRITE setRegistryKey NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit CloudMembersSheetController(QObject *parent = nullptr);

    QString registryKey() const { return _registryKey; }
    void setRegistryKey(const QString &registryKey);
    QString phase() const;
    QVariantList rows() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    void follow();

    bool _complete = false;
    QString _registryKey;
    QPointer<CloudMemberListNotifier> _list;
};

} // namespace kestrova
