#pragma once

#include "core/api/file_entry.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

class Container;

// The details panel of one entry: its metadata texts and its earlier
// versions, loaded once when the panel appears and again after a restore.
class FileDetailsController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(kestrova::FileEntry entry READ entry WRITE setEntry NOTIFY entryChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY entryChanged)
    Q_PROPERTY(QString typeText READ typeText NOTIFY entryChanged)
    Q_PROPERTY(QString modifiedText READ modifiedText NOTIFY entryChanged)
    Q_PROPERTY(bool versionsLoading READ versionsLoading NOTIFY versionsChanged)
    // { number, label } in the NAS's order
    Q_PROPERTY(QVariantList versions READ versions NOTIFY versionsChanged)

public:
    using QObject::QObject;

    FileEntry entry() const { return _entry; }
    void setEntry(const FileEntry &entry);
    QString sizeText() const;
    QString typeText() const;
    QString modifiedText() const;
    bool versionsLoading() const { return _versionsLoading; }
    QVariantList versions() const { return _versions; }

    Q_INVOKABLE void restore(qint64 versionNumber);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void entryChanged();
    void versionsChanged();
    void message(const QString &text);

private:
    void _loadVersions();

    Container *_container = nullptr;
    FileEntry _entry;
    bool _versionsLoading = false;
    QVariantList _versions;
    quint64 _generation = 0;
};

} // namespace kestrova
