#pragma once

#include "core/files/drive_browse.h"
#include "platform/time/clock.h"

#include <QObject>

#include <map>
#include <optional>
#include <utility>

namespace kestrova {

// A drive's last browse answer and when it was stored.
struct CachedBrowse {
    DriveBrowse browse;
    Timestamp storedAt;

    static constexpr std::chrono::seconds staleAfter{30};
    bool isStale(Timestamp now) const { return now - storedAt > staleAfter; }
};

// The last browse answer of every drive, so that opening a drive shows it at
// once. Keyed by NAS and drive (none: the NAS's default drive), so that one
// NAS's listing is never shown for another; emptied at sign-out and when the
// signed-in identity changes.
class DriveBrowseCache : public QObject {
    Q_OBJECT
public:
    explicit DriveBrowseCache(Clock &clock) : _clock(clock) {}

    std::optional<CachedBrowse> read(const QString &nasId, const std::optional<QString> &driveId) const;
    void write(const QString &nasId, const std::optional<QString> &driveId, DriveBrowse browse);
    void clear();

signals:
    void changed();

private:
    using Key = std::pair<QString, QString>;
    static Key keyOf(const QString &nasId, const std::optional<QString> &driveId);

    Clock &_clock;
    std::map<Key, CachedBrowse> _entries;
};

} // namespace kestrova
