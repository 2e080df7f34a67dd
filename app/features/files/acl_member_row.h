#pragma once

#include "features/files/folder_acl_repository.h"

#include <QObject>
#include <QVariantList>

#include <deque>

namespace kestrova {

// One member's View, Edit and Manage rights on a folder, as the permissions
// editor shows them. A choice shows at once and is sent; the rules keep the
// three consistent (a blocked View clears an allowed Edit and Manage, a
// blocked Edit an allowed Manage; a guest is never allowed to edit or
// manage). A row's requests go one after another, so a refusal puts back
// what the NAS last stored and never undoes a later success.
class AclMemberRow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString read READ read NOTIFY changed)
    Q_PROPERTY(QString write READ write NOTIFY changed)
    Q_PROPERTY(QString manage READ manage NOTIFY changed)
    // { value, label } in the order "allow", "deny", "inherit"
    Q_PROPERTY(QVariantList readOptions READ readOptions NOTIFY changed)
    Q_PROPERTY(QVariantList writeOptions READ writeOptions NOTIFY changed)
    Q_PROPERTY(QVariantList manageOptions READ manageOptions NOTIFY changed)

public:
    AclMemberRow(FolderAclRepository &repository, QString folderId, AclEntry entry, QString role,
                 QObject *parent = nullptr);

    QString userId() const { return _shown.userId; }
    QString displayName() const { return _shown.displayName; }
    QString read() const { return _shown.read; }
    // The value shown: a stored value that is not offered shows as "inherit".
    QString write() const;
    QString manage() const;
    QVariantList readOptions() const;
    QVariantList writeOptions() const;
    QVariantList manageOptions() const;
    const AclEntry &shown() const { return _shown; }

    Q_INVOKABLE void setRead(const QString &value);
    Q_INVOKABLE void setWrite(const QString &value);
    Q_INVOKABLE void setManage(const QString &value);

    // The entry the NAS has now (after a reload); shown unless a change is on its way.
    void takeStored(const AclEntry &entry);

signals:
    void changed();
    // A refused change: the NAS's message.
    void refused(const QString &message);

private:
    // Edit's and Manage's choices: no "allow" below a blocked right, nor for a guest.
    QVariantList _optionsFor(bool blockedAbove) const;
    void _apply(AclEntry next);
    QCoro::Task<> _sendQueued();

    FolderAclRepository &_repository;
    QString _folderId;
    QString _role;
    AclEntry _stored;
    AclEntry _shown;
    std::deque<AclEntry> _queued;
    bool _sending = false;
};

} // namespace kestrova
