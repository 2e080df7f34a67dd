/*
 * Maps each backup row state to its text, icon name and tone through one table. From these it
 * composes the status line, the album picker subtitle and the destination notice.
 */
#include "core/theme/components/backup_row_texts.h"

#include "core/utils/byte_format.h"
#include "core/utils/date_format.h"

#include <array>

namespace kestrova {
namespace {

struct BackupStateEntry {
    BackupRowState state;
    const char *name;
    const char *text;
    const char *icon;
    BackupRowTone tone;
};

// Entries must follow BackupRowState's declaration order, one per state, because backupRowLook()
// indexes the table by the enum's value while backupRowStateNamed() matches by name.
constexpr std::array backupStateTable{
    BackupStateEntry{BackupRowState::idle, "idle", "Up to date", "check_circle", BackupRowTone::success},
    BackupStateEntry{BackupRowState::running, "running", "Backing up…", "sync", BackupRowTone::muted},
    BackupStateEntry{BackupRowState::waitingForWifi, "waitingForWifi", "Waiting for Wi-Fi", "wifi_off",
                     BackupRowTone::muted},
    BackupStateEntry{BackupRowState::pausedForSpace, "pausedForSpace", "Paused — drive is full", "warning_amber",
                     BackupRowTone::error},
    BackupStateEntry{BackupRowState::needsAnswer, "needsAnswer", "Needs your answer", "help", BackupRowTone::error},
    BackupStateEntry{BackupRowState::needsPermission, "needsPermission", "Needs photo access", "lock",
                     BackupRowTone::error},
    BackupStateEntry{BackupRowState::destinationMissing, "destinationMissing", "Folder was removed on the NAS",
                     "folder_off", BackupRowTone::error},
    BackupStateEntry{BackupRowState::needsForeground, "needsForeground", "Runs while Kestrova is open",
                     "phone_android", BackupRowTone::muted},
    BackupStateEntry{BackupRowState::paused, "paused", "Paused", "pause_circle", BackupRowTone::muted},
};

} // namespace

std::optional<BackupRowState> backupRowStateNamed(const QString &name)
{
    for (const BackupStateEntry &entry : backupStateTable) {
        // The match is exact and case-sensitive, scanning all nine entries.
        if (name == QLatin1String(entry.name))
            return entry.state;
    }
    return std::nullopt;
}

BackupRowLook backupRowLook(BackupRowState state)
{
    // There is no bounds check, so only declared enumerators are valid here.
    const BackupStateEntry &entry = backupStateTable[std::size_t(state)];
    return {QString::fromUtf8(entry.text), QString::fromLatin1(entry.icon), entry.tone};
}

QString backupStatusLine(BackupRowState state, const std::optional<Timestamp> &lastBackup)
{
    const QString when =
        lastBackup ? QStringLiteral("Last backup ") + formatShortDate(*lastBackup) : QStringLiteral("Not backed up yet");
    return backupRowLook(state).text + QStringLiteral(" · ") + when;
}

QString albumPickerSubtitle(std::optional<qint64> itemCount, std::optional<qint64> totalBytes,
                            qint64 unknownSizeCount, bool measuring, bool measureFailed)
{
    // A failed measurement outranks any counts. Counts show only when both are known: 12 items
    // with 3 unknown give "12 items · <bytes> · 3 of unknown size". Otherwise the line is
    // "Measuring…" or empty.
    if (measureFailed)
        return QStringLiteral("Could not measure this album");
    if (itemCount && totalBytes) {
        QString text = QString::number(*itemCount) + QStringLiteral(" items · ") + formatBytes(*totalBytes);
        if (unknownSizeCount >= 1)
            text += QStringLiteral(" · ") + QString::number(unknownSizeCount) + QStringLiteral(" of unknown size");
        return text;
    }
    return measuring ? QStringLiteral("Measuring…") : QString();
}

QString destinationNoticeText(const QStringList &others)
{
    if (others.isEmpty())
        return QStringLiteral("Only you and the Admin can see it");
    // ["A","B","C"] gives "A, B and C", ["A","B"] gives "A and B" and ["A"] gives "A".
    const QString names = others.size() == 1
        ? others.front()
        : others.first(others.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + others.back();
    return names + QStringLiteral(" will also be able to see these files");
}

} // namespace kestrova
