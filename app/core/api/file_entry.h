#pragma once

#include "platform/time/timestamp.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

enum class EntryType { file, folder };

// One NAS file or folder as the files API returns it. Controls read it in QML
// as a `fileEntry` value. Absent texts are empty.
struct FileEntry {
    Q_GADGET
    QML_VALUE_TYPE(fileEntry)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString type READ typeName CONSTANT)
    Q_PROPERTY(qint64 sizeBytes MEMBER sizeBytes CONSTANT)
    Q_PROPERTY(QString mimeType MEMBER mimeType CONSTANT)
    Q_PROPERTY(QString storageKind MEMBER storageKind CONSTANT)
    Q_PROPERTY(bool thumbReady READ thumbReady CONSTANT)
    Q_PROPERTY(QString cacheRevision READ cacheRevision CONSTANT)

public:
    QString id;
    QString name;
    EntryType type = EntryType::file;
    qint64 sizeBytes = 0;
    Timestamp updatedAt;
    QString mimeType;
    QString storageKind; // "e2ee" for items of encrypted folders
    QString checksum;
    qint64 version = 0;

    bool isFolder() const { return type == EntryType::folder; }
    // "file" or "folder".
    QString typeName() const;
    bool encrypted() const { return storageKind == QLatin1String("e2ee"); }
    // The NAS can have a thumbnail ready: the entry has a checksum.
    bool thumbReady() const { return !checksum.isEmpty(); }
    // Version, change time in microseconds and size joined by "-": any change
    // of the content gives another revision.
    QString cacheRevision() const;

    bool operator==(const FileEntry &) const = default;
};

} // namespace kestrova
