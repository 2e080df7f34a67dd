/*
 * Decodes a NAS file entry into FileEntry and derives edited copies, a type name and a cache key
 * from it. Only a missing, non-text or empty id, bad base64, or a mistyped is_dir or capability
 * flag throws; other fields fall back to defaults.
 */
#include "core/api/file_entry.h"

#include "core/api/files_json.h"

namespace kestrova {
namespace {

// An empty or missing string gives empty bytes; invalid base64 throws FileEntryFormatError with
// the compact object.
QByteArray readBase64(const Json &object, std::string_view key)
{
    const QString text = json::readString(object, key);
    if (text.isEmpty())
        return {};
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FileEntryFormatError(std::string(key) + " is not base64", json::compactUtf8(object));
    return std::move(*decoded);
}

} // namespace

FileEntry FileEntry::fromJson(const Json &object)
{
    json::requireObject(object, "file entry");
    const auto id = object.find("id");
    if (id == object.end() || !id->is_string() || id->get_ref<const std::string &>().empty())
        throw FileEntryFormatError("file entry is missing an id", json::compactUtf8(object));

    FileEntry entry;
    entry.id = json::text(id->get<std::string>());
    entry.name = json::readString(object, "name");
    entry.parentId = json::readString(object, "parent_id");
    const auto isDir = object.find("is_dir");
    if (isDir != object.end() && !isDir->is_null() && !isDir->is_boolean())
        throw JsonDecodeError("is_dir is not a boolean");
    // is_dir missing or null gives a file; any other non-boolean value has already thrown.
    entry.type = isDir != object.end() && isDir->is_boolean() && isDir->get<bool>() ? EntryType::folder : EntryType::file;
    // Size defaults to 0 and version, below, to 1 when their keys are absent.
    entry.sizeBytes = filesjson::readTruncatedInt(object, "size_bytes", 0);
    entry.updatedAt = filesjson::readTimeOrNow(object, "updated_at");
    entry.mimeType = json::readString(object, "mime_type");
    entry.version = filesjson::readTruncatedInt(object, "version", 1);
    entry.driveId = json::readString(object, "drive_id");
    entry.indexState = json::readString(object, "index_state");
    const auto capabilities = object.find("capabilities");
    // Only an absent key allows everything; a present value is decoded by
    // FileCapabilities::fromJson.
    entry.capabilities = capabilities == object.end() ? FileCapabilities::allowAll : FileCapabilities::fromJson(*capabilities);
    entry.checksum = json::readString(object, "checksum");
    entry.storageKind = json::readString(object, "storage_kind");
    entry.e2eeMeta = readBase64(object, "e2ee_meta");
    const auto favourite = object.find("favourite");
    // A favourite that is not a boolean reads as false instead of throwing.
    entry.favourite = favourite != object.end() && favourite->is_boolean() && favourite->get<bool>();
    return entry;
}

// Only the fields set in changes are replaced; everything else, capabilities included, is copied.
FileEntry FileEntry::copyWith(const Changes &changes) const
{
    FileEntry copy = *this;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.parentId)
        copy.parentId = *changes.parentId;
    if (changes.favourite)
        copy.favourite = *changes.favourite;
    return copy;
}

QString FileEntry::typeName() const
{
    return isFolder() ? QStringLiteral("folder") : QStringLiteral("file");
}

// Version 3, updatedAt 1700 µs and size 42 give "3-1700-42", so a change to any of the three
// changes the key.
QString FileEntry::cacheRevision() const
{
    return QStringLiteral("%1-%2-%3").arg(version).arg(updatedAt.microsSinceEpoch()).arg(sizeBytes);
}

} // namespace kestrova
