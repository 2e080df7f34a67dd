#pragma once

#include "core/api/file_entry.h"
#include "core/e2ee/e2ee_session_state.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QList>

#include <exception>
#include <optional>
#include <stdexcept>

namespace kestrova {

// An encryption operation needs the master key and the session is locked.
class E2eeLockedException : public std::runtime_error {
public:
    E2eeLockedException() : std::runtime_error("The encryption session is locked") {}
};

// What the file browser asks of encrypted folders. The encryption session
// provides it; until then names stay sealed and nothing encrypted can be made.
class E2eeFolderFlows {
public:
    virtual ~E2eeFolderFlows() = default;

    // The listing with the plaintext names of encrypted entries while the
    // session is unlocked (inside an encrypted `parent` with that folder's
    // key); unreadable names become "Encrypted (unreadable)". Locked: unchanged.
    virtual QCoro::Task<QList<FileEntry>> decorateE2EEEntries(std::optional<FileEntry> parent,
                                                              QList<FileEntry> entries) = 0;
    // A nested encrypted folder under an encrypted parent, else a new
    // encrypted root folder. Throws E2eeLockedException while locked,
    // ApiException when the NAS refuses.
    virtual QCoro::Task<FileEntry> createEncryptedFolder(FileEntry parent, QString name) = 0;
    // Seals the new name with the entry's key and renames it on the NAS.
    virtual QCoro::Task<> renameEncrypted(FileEntry entry, qint64 version, QString name) = 0;
};

// The sentence for a failed encrypted folder creation.
QString e2eeCreateErrorMessage(std::exception_ptr error);

extern const Provider<E2eeFolderFlows> e2eeFolderFlowsProvider;

} // namespace kestrova
