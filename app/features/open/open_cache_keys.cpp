/*
 * Builds the cache's names: a SHA-256 hex directory name per file id, a version marker taken from
 * the checksum or else from size and change time, and the key that joins the two. Size 100 and
 * time 5 give "stat:100:5".
 */
#include "features/open/open_cache_keys.h"

#include "core/api/file_entry.h"
#include "core/utils/sha256_hasher.h"

namespace kestrova {

QString openCacheSafeId(const QString &fileId)
{
    return QString::fromLatin1(Sha256Hasher::hexDigest(fileId.toUtf8()));
}

QString openCacheMarker(const FileEntry &entry)
{
    if (!entry.checksum.isEmpty())
        return QStringLiteral("sum:") + entry.checksum;
    return QStringLiteral("stat:%1:%2").arg(entry.sizeBytes).arg(entry.updatedAt.microsSinceEpoch());
}

QString openCacheKey(const FileEntry &entry)
{
    return openCacheSafeId(entry.id) + QLatin1Char('/') + openCacheMarker(entry);
}

} // namespace kestrova
