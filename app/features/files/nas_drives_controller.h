#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <set>

namespace kestrova {

class Container;
class NasDriveGroups;

// The drives screen's view of the drives list: every NAS of the account with
// its drives, and opening a drive in the files screen. Each list that arrives
// warms the browse cache with the first listing of the active NAS's drives.
class NasDrivesController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // { nasId, name, online, isActive, usedBytes, totalBytes, drives: [{ id, displayName,
    //   usedBytes, totalBytes, isRemovable, readOnly }] }
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool hasGroups READ hasGroups NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)

public:
    using QObject::QObject;

    QVariantList groups() const;
    bool hasGroups() const;
    bool loading() const;
    bool failed() const;

    Q_INVOKABLE void refresh();
    // Pushes the files screen of that drive; another NAS's drive carries its id.
    Q_INVOKABLE void openDrive(const QString &nasId, const QString &driveId, const QString &displayName);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    void _onGroupsChanged();
    void _prefetchActiveDrives();

    Container *_container = nullptr;
    NasDriveGroups *_groups = nullptr;
    std::set<QString> _prefetching;
};

} // namespace kestrova
