#pragma once

#include "core/api/file_entry.h"
#include "features/media/local_source.h"
#include "platform/state/provider.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

namespace kestrova {

// The entries the image viewer pages through and where the viewers find
// files that are not on a NAS.
struct ViewerScope {
    QList<FileEntry> entries;
    int selectedIndex = 0;
    std::optional<QString> nasId;
    // Entry id to the local file behind it.
    QHash<QString, LocalSource> localSources;
};

class ViewerScopeController : public QObject {
    Q_OBJECT
public:
    const ViewerScope &scope() const { return _scope; }
    void set(QList<FileEntry> entries, int selectedIndex, std::optional<QString> nasId = std::nullopt,
             QHash<QString, LocalSource> localSources = {});

signals:
    void changed();

private:
    ViewerScope _scope;
};

extern const Provider<ViewerScopeController> viewerScopeProvider;

} // namespace kestrova
