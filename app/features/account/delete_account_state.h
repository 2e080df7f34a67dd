#pragma once

#include "core/api/deletion_preview_entry.h"
#include "core/api/pool_choice.h"
#include "features/account/pool_files.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace kestrova {

// What deleting the account would do, and what the user chose for the files
// on each NAS that goes back to unclaimed.
struct DeleteAccountState {
    QList<DeletionPreviewEntry> preview;
    // One key per NAS that goes back to unclaimed; none when its files could
    // not be listed.
    std::map<QString, std::optional<PoolFiles>> poolFiles;
    std::map<QString, PoolChoice> choices;
    bool deleting = false;
    std::optional<QString> error;

    // The NAS holds files of the user, so keeping or deleting them is asked.
    bool needsChoice(const QString &registryKey) const;
    bool canDelete() const;
    // Every listed NAS: the user's choice where one was needed, else keep.
    std::map<QString, PoolChoice> choicesToSend() const;

    bool operator==(const DeleteAccountState &) const = default;
};

} // namespace kestrova
