#pragma once

#include "platform/state/container.h"

#include <QCoroTask>

namespace kestrova {

// Offline copies as the application shell starts them: the background run,
// the upload of local edits when the application comes back, and the work a
// signed-out account left to finish in the background. Until offline copies
// exist there is never anything to do.
class OfflineController {
public:
    virtual ~OfflineController() = default;

    // One offline sync run, unless one is running.
    virtual QCoro::Task<> runNow() = 0;
    // Uploads the edited offline files of the active NAS; returns at once
    // without a reachable NAS. `manual` when the person asked for it.
    virtual QCoro::Task<> syncEditsNow(bool manual) = 0;
};

extern const Provider<OfflineController> offlineControllerProvider;

// Finishes, expires or fails the background-saving work of signed-out
// accounts on this computer.
class OfflineMandateDrainer {
public:
    virtual ~OfflineMandateDrainer() = default;

    virtual QCoro::Task<> drainAll() = 0;
};

extern const Provider<OfflineMandateDrainer> offlineMandateDrainerProvider;

} // namespace kestrova
