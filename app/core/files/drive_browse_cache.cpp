/*
 * Keeps one timestamped browse answer per NAS and drive in a map; each write replaces the entry
 * and emits changed, and clear emits only when something was removed.
 */
#include "core/files/drive_browse_cache.h"

namespace kestrova {

DriveBrowseCache::Key DriveBrowseCache::keyOf(const QString &nasId, const std::optional<QString> &driveId)
{
    // Without a drive id the default drive gets a fixed placeholder key.
    return {nasId, driveId.value_or(QStringLiteral("__device_default__"))};
}

std::optional<CachedBrowse> DriveBrowseCache::read(const QString &nasId, const std::optional<QString> &driveId) const
{
    const auto found = _entries.find(keyOf(nasId, driveId));
    return found == _entries.end() ? std::nullopt : std::optional(found->second);
}

void DriveBrowseCache::write(const QString &nasId, const std::optional<QString> &driveId, DriveBrowse browse)
{
    _entries[keyOf(nasId, driveId)] = CachedBrowse{std::move(browse), _clock.now()};
    emit changed();
}

void DriveBrowseCache::clear()
{
    if (_entries.empty())
        return;
    _entries.clear();
    emit changed();
}

} // namespace kestrova
