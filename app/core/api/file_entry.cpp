#include "core/api/file_entry.h"

namespace kestrova {

QString FileEntry::typeName() const
{
    return isFolder() ? QStringLiteral("folder") : QStringLiteral("file");
}

QString FileEntry::cacheRevision() const
{
    return QStringLiteral("%1-%2-%3").arg(version).arg(updatedAt.microsSinceEpoch()).arg(sizeBytes);
}

} // namespace kestrova
