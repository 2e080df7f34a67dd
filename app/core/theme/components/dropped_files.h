#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// A local file dropped on the application: where it is and how big. Nothing of
// its content is read here; an upload streams it later, off the UI thread.
struct DroppedFile {
    QString path;
    // Bytes of a regular file; 0 for anything else (a folder, say).
    qint64 size = 0;

    bool operator==(const DroppedFile &) const = default;
};

// The local files among the dropped URLs, in order; other URLs (web links)
// are not files of this computer and are left out.
QList<DroppedFile> droppedFilesOf(const QList<QUrl> &urls);

// The same for QML: a list of { path, size }.
class DroppedFiles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QVariantList describe(const QList<QUrl> &urls) const;
};

} // namespace kestrova
