#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QStringList>

namespace kestrova {

// What the file browser's deletes need of sharing: the local trash rows the
// screen adds for a delete, and the sharing data, which a refused delete makes
// stale. The sharing feature provides it; until then nothing is kept.
class FilesSharingHooks {
public:
    virtual ~FilesSharingHooks() = default;

    // Drops the local trash rows of these files.
    virtual void discardLocalTrash(const QStringList &fileIds) = 0;
    // Reloads links, shares and the trash.
    virtual QCoro::Task<> reload() = 0;
};

extern const Provider<FilesSharingHooks> filesSharingHooksProvider;

} // namespace kestrova
