/*
 * Holds the scope the viewers read and swaps it on each set, emitting changed so viewers re-read
 * it.
 */
#include "features/media/viewer_scope.h"

namespace kestrova {

void ViewerScopeController::set(QList<FileEntry> entries, int selectedIndex, std::optional<QString> nasId,
                                QHash<QString, LocalSource> localSources)
{
    // All four fields are replaced together, so a set without local sources clears any earlier
    // ones.
    _scope = ViewerScope{std::move(entries), selectedIndex, std::move(nasId), std::move(localSources)};
    emit changed();
}

const Provider<ViewerScopeController> viewerScopeProvider{
    "viewerScope", [](Container &) { return std::make_unique<ViewerScopeController>(); }};

} // namespace kestrova
