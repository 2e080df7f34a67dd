/*
 * QML-facing wrappers that turn QVariant and double arguments into the typed inputs of the backup
 * row and space summary functions. Unknown state names fall back to idle, and undefined or null
 * values become absent. Each method only converts its arguments and delegates.
 */
#include "core/theme/components/backup_texts.h"

#include "core/theme/components/backup_row_texts.h"
#include "core/theme/components/space_summary.h"

namespace kestrova {
namespace {

std::optional<qint64> wholeNumberOrNone(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Invalid or null variants, and values that do not convert to a number, give none. Fractions
    // truncate toward zero, so 3.9 becomes 3.
    return value.isValid() && !value.isNull() && ok ? std::optional(qint64(number)) : std::nullopt;
}

BackupRowState backupStateOrIdle(const QString &name)
{
    return backupRowStateNamed(name).value_or(BackupRowState::idle);
}

QString backupToneName(BackupRowTone tone)
{
    // muted, and any value outside the three enumerators, falls through to "muted".
    switch (tone) {
    case BackupRowTone::success:
        return QStringLiteral("success");
    case BackupRowTone::error:
        return QStringLiteral("error");
    case BackupRowTone::muted:
        break;
    }
    return QStringLiteral("muted");
}

} // namespace

QVariantMap BackupTexts::stateLook(const QString &state) const
{
    const BackupRowLook look = backupRowLook(backupStateOrIdle(state));
    return {{QStringLiteral("text"), look.text},
            {QStringLiteral("icon"), look.icon},
            {QStringLiteral("tone"), backupToneName(look.tone)}};
}

QString BackupTexts::statusLine(const QString &state, const QVariant &lastBackup) const
{
    std::optional<Timestamp> last;
    // A value without a valid date, such as undefined, means no last backup, which reads "Not
    // backed up yet". Milliseconds times 1000 give microseconds, so 1500 ms becomes 1500000.
    const QDateTime when = lastBackup.toDateTime();
    if (when.isValid())
        last = Timestamp::fromMicrosSinceEpoch(when.toMSecsSinceEpoch() * 1000, false);
    return backupStatusLine(backupStateOrIdle(state), last);
}

QString BackupTexts::albumSubtitle(const QVariant &itemCount, const QVariant &totalBytes, double unknownSizeCount,
                                   bool measuring, bool measureFailed) const
{
    return albumPickerSubtitle(wholeNumberOrNone(itemCount), wholeNumberOrNone(totalBytes), qint64(unknownSizeCount),
                               measuring, measureFailed);
}

QString BackupTexts::destinationNotice(const QStringList &others) const
{
    return destinationNoticeText(others);
}

bool BackupTexts::spaceFits(double neededBytes, double freeBytes) const
{
    // Both doubles are truncated to qint64, and only the fits state counts as true.
    return spaceSummaryState(qint64(neededBytes), qint64(freeBytes)) == SpaceSummaryState::fits;
}

QString BackupTexts::spaceSummary(double neededBytes, double freeBytes, const QString &destinationLabel,
                                  double unknownCount) const
{
    return spaceSummarySentence(qint64(neededBytes), qint64(freeBytes), destinationLabel, qint64(unknownCount));
}

} // namespace kestrova
