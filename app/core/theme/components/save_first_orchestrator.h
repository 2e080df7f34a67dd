#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

// What the destructive-action sheet needs of the offline copies: a run that
// saves every offline copy with unsaved local edits to the NAS before the
// action, reporting its progress, until the user keeps or gives up the copies.
// The offline subsystem provides it; the sheet only drives it.

// The scan's count of offline copies with unsaved edits and their total size.
struct DirtyPreflightResult {
    int count = 0;
    qint64 totalBytes = 0;
};

enum class SaveFirstPhase { draining, waitingConnection, retrying, blockedByConflict, giveUp };

enum class SaveFirstResult { allClean, keep, deleteAnyway };

struct UploadProgressCounter {
    int totalFiles = 0;
    qint64 totalBytes = 0;
    int filesDone = 0;
    // Never below 0.
    qint64 bytesLeft = 0;
};

// A low and a high estimate of the time left.
struct UploadEtaRange {
    std::chrono::milliseconds low{0};
    std::chrono::milliseconds high{0};
};

struct SaveFirstSnapshot {
    SaveFirstPhase phase = SaveFirstPhase::draining;
    UploadProgressCounter progress;
    // None until an upload has been measured.
    std::optional<UploadEtaRange> eta;
};

class SaveFirstOrchestrator {
public:
    using SnapshotCallback = std::function<void(const SaveFirstSnapshot &)>;

    virtual ~SaveFirstOrchestrator() = default;

    // Saves the edited copies one by one, reporting a snapshot before each
    // round and after each saved file. Ends with `allClean` when nothing
    // unsaved is left, or with the user's `keep` or `deleteAnyway`; waits for
    // the user on a conflict or after giving up. May fail; never deletes.
    virtual QCoro::Task<SaveFirstResult> run(DirtyPreflightResult dirty, SnapshotCallback onSnapshot) = 0;
    // The user's choice: a waiting or running run ends with it.
    virtual void keep() = 0;
    virtual void deleteAnyway() = 0;
    // Wakes a run that waits after giving up for another round.
    virtual void tryAgain() = 0;
};

// A new run for each time the user asks to save first; the offline subsystem
// builds it over its link reader, store and upload service. Until offline
// copies exist there is nothing unsaved and a run keeps everything at once.
using SaveFirstOrchestratorFactory = std::function<std::shared_ptr<SaveFirstOrchestrator>()>;

extern const Provider<SaveFirstOrchestratorFactory> saveFirstOrchestratorFactoryProvider;

} // namespace kestrova
