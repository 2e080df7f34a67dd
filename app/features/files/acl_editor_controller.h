#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kestrova {

class AclMemberRow;
class Container;
class FolderAclRepository;
struct AclEntry;
struct ShareMember;

// The "Permissions" section of a folder's details: one row per member who is
// not an administrator, loaded from the folder's access list and the NAS's
// members together, and loaded again when the NAS says the folder's list
// changed. Without the right to see the list the section is not shown.
class AclEditorController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY folderIdChanged)
    // "loading", "failed", "hidden", "empty" or "rows"
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // AclMemberRow objects, in the members list's order
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit AclEditorController(QObject *parent = nullptr);
    ~AclEditorController() override;

    QString folderId() const { return _folderId; }
    void setFolderId(const QString &folderId);
    QString status() const { return _status; }
    QVariantList rows() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void folderIdChanged();
    void changed();
    void message(const QString &text);

private:
    void _load();
    void _dropRows();
    void _show(const QList<AclEntry> &entries, const QList<ShareMember> &members);
    void _onEvent(const QString &type, const QString &folderId);

    Container *_container = nullptr;
    FolderAclRepository *_repository = nullptr;
    std::shared_ptr<void> _listening;
    QString _folderId;
    QString _status = QStringLiteral("loading");
    QList<AclMemberRow *> _rows;
    quint64 _generation = 0;
};

} // namespace kestrova
