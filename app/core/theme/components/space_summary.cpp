/*
 * Builds the space summary. The state chooses one of two sentence templates, every byte amount is
 * formatted by formatBytes, and a clause for items of unknown size is added when there is at least
 * one.
 */
#include "core/theme/components/space_summary.h"

#include "core/utils/byte_format.h"

namespace kestrova {

SpaceSummaryState spaceSummaryState(qint64 neededBytes, qint64 freeBytes)
{
    // A need of 5 GB with 5 GB free fits and leaves 0.
    return freeBytes < neededBytes ? SpaceSummaryState::shortfall : SpaceSummaryState::fits;
}

QString spaceSummarySentence(qint64 neededBytes, qint64 freeBytes, const QString &destinationLabel,
                             qint64 unknownCount)
{
    const QString needed = formatBytes(neededBytes);
    const QString free = formatBytes(freeBytes);
    // Each subtraction sits in the branch where it cannot go negative.
    QString sentence = spaceSummaryState(neededBytes, freeBytes) == SpaceSummaryState::fits
        ? QStringLiteral("Uses about %1 of %2 free on %3; %4 left")
              .arg(needed, free, destinationLabel, formatBytes(freeBytes - neededBytes))
        : QStringLiteral("Needs %1 but %2 has %3 free — %4 short")
              .arg(needed, destinationLabel, free, formatBytes(neededBytes - freeBytes));
    // A count of 0 or less adds nothing, and exactly 1 takes the singular wording.
    if (unknownCount == 1)
        sentence += QStringLiteral(". 1 item of unknown size is not counted");
    else if (unknownCount > 1)
        sentence += QStringLiteral(". %1 items of unknown size are not counted").arg(unknownCount);
    return sentence;
}

} // namespace kestrova
