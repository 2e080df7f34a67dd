#pragma once

#include "platform/time/timestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

// What a backup row can show, in this order.
enum class BackupRowState {
    idle,
    running,
    waitingForWifi,
    pausedForSpace,
    needsAnswer,
    needsPermission,
    destinationMissing,
    needsForeground,
    paused,
};

// The colour family of a backup state's line.
enum class BackupRowTone { success, muted, error };

struct BackupRowLook {
    QString text;
    QString icon;
    BackupRowTone tone;
};

// By the value's name ("waitingForWifi"); none for an unknown name.
std::optional<BackupRowState> backupRowStateNamed(const QString &name);
BackupRowLook backupRowLook(BackupRowState state);

// "Waiting for Wi-Fi · Last backup 2026-10-24", or "… · Not backed up yet".
QString backupStatusLine(BackupRowState state, const std::optional<Timestamp> &lastBackup);

// The second line of a phone album offered for backup; empty for none.
QString albumPickerSubtitle(std::optional<qint64> itemCount, std::optional<qint64> totalBytes,
                            qint64 unknownSizeCount, bool measuring, bool measureFailed);

// Who else can see a backup's destination folder, or that only the user and
// the Admin can.
QString destinationNoticeText(const QStringList &others);

} // namespace kestrova
