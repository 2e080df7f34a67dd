#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QObject>

namespace kestrova {

// How the "Unlock Encryption" dialog was closed.
enum class E2eeUnlockOutcome { closed, setUpChosen };

// What the encryption session shows when the file browser needs it unlocked,
// over the asking screen `context`. The encryption feature provides it; until
// then the dialog closes at once and no set-up finishes, so the session stays
// locked.
class E2eeUnlockPrompts {
public:
    virtual ~E2eeUnlockPrompts() = default;

    // The modal "Unlock Encryption"; the session says whether it unlocked.
    virtual QCoro::Task<E2eeUnlockOutcome> showUnlockDialog(QObject *context) = 0;
    // The encryption set-up page; true exactly when set-up finished.
    virtual QCoro::Task<bool> pushSetUp(QObject *context) = 0;
};

extern const Provider<E2eeUnlockPrompts> e2eeUnlockPromptsProvider;

} // namespace kestrova
