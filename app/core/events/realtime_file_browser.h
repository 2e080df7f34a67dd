#pragma once

#include "platform/state/container.h"

#include <QString>

#include <optional>

namespace kestrova {

// What the event stream does to the file browser; its controller provides it.
class RealtimeFileBrowser {
public:
    virtual ~RealtimeFileBrowser() = default;

    // Reloads the open folder after the browser's own 400 ms debounce.
    virtual void scheduleRealtimeRefresh() = 0;
    // The NAS being browsed when it is not the active one.
    virtual std::optional<QString> browseNasId() const = 0;
    // The open drive.
    virtual std::optional<QString> driveId() const = 0;
    // The open drive is gone: driveGone set, driveSlow and isLoading cleared, `error` shown.
    virtual void markDriveGone(const QString &error) = 0;
};

// Inert until the file browser provides itself.
extern const Provider<RealtimeFileBrowser> realtimeFileBrowserProvider;

} // namespace kestrova
