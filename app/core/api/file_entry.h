#pragma once

#include "core/api/file_capabilities.h"
#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrova {

enum class EntryType { file, folder };

// An item object of the files API that cannot be an entry.
class FileEntryFormatError : public JsonDecodeError {
public:
    FileEntryFormatError(const std::string &message, std::string source)
        : JsonDecodeError(message), _source(std::move(source))
    {
    }
    // The compact text of the object that was refused.
    const std::string &source() const { return _source; }

private:
    std::string _source;
};

// One NAS file or folder as the files API returns it: an immutable value,
// made from JSON or by copying. Controls read it in QML as a `fileEntry`
// value. Optional texts are empty when absent.
struct FileEntry {
    Q_GADGET
    QML_VALUE_TYPE(fileEntry)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString parentId MEMBER parentId CONSTANT)
    Q_PROPERTY(QString type READ typeName CONSTANT)
    Q_PROPERTY(qint64 sizeBytes MEMBER sizeBytes CONSTANT)
    Q_PROPERTY(QString mimeType MEMBER mimeType CONSTANT)
    Q_PROPERTY(qint64 version MEMBER version CONSTANT)
    Q_PROPERTY(FileCapabilities capabilities MEMBER capabilities CONSTANT)
    Q_PROPERTY(QString storageKind MEMBER storageKind CONSTANT)
    Q_PROPERTY(bool favourite MEMBER favourite CONSTANT)
    Q_PROPERTY(bool thumbReady READ thumbReady CONSTANT)
    Q_PROPERTY(QString cacheRevision READ cacheRevision CONSTANT)

public:
    QString id;
    QString name;
    QString parentId;
    EntryType type = EntryType::file;
    qint64 sizeBytes = 0;
    Timestamp updatedAt;
    QString mimeType;
    qint64 version = 1;
    QString driveId;
    QString indexState;
    FileCapabilities capabilities;
    QString checksum;    // hex SHA-256 of the content
    QString storageKind; // "e2ee" for items of encrypted folders
    QByteArray e2eeMeta;
    bool favourite = false;

    // Throws FileEntryFormatError for an object without a usable "id" or
    // with "e2ee_meta" that is not base64, JsonDecodeError for a member of
    // the wrong type. A missing or unreadable "updated_at" is the time of
    // parsing.
    static FileEntry fromJson(const Json &object);

    // A copy with the given fields replaced; absent arguments keep theirs.
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> parentId;
        std::optional<bool> favourite;
    };
    FileEntry copyWith(const Changes &changes) const;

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
