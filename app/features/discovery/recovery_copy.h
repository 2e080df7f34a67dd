#pragma once

#include "core/nas/nas_recovery.h"

#include <QList>
#include <QString>

namespace kestrova {

enum class RecoveryActionKind { retry, checkUpdates, restoreBackup };

struct RecoveryAction {
    RecoveryActionKind kind;
    QString label;
};

// What the recovery screen says about one kind of recovery, and the actions
// it offers (the first is the primary one).
struct RecoveryCopy {
    QString icon;
    QString title;
    QString body;
    QList<RecoveryAction> actions;
};

RecoveryCopy recoveryCopyFor(const NasRecovery &recovery);

} // namespace kestrova
