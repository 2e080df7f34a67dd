#pragma once

#include <QString>

namespace kestrova {

// Whether a selection fits into the free space of a destination (equal
// amounts fit).
enum class SpaceSummaryState { fits, shortfall };

SpaceSummaryState spaceSummaryState(qint64 neededBytes, qint64 freeBytes);

// "Uses about 1.2 GB of 5.0 GB free on Drive D; 3.8 GB left", or what is
// short, then how many selected items of unknown size are not counted.
QString spaceSummarySentence(qint64 neededBytes, qint64 freeBytes, const QString &destinationLabel,
                             qint64 unknownCount);

} // namespace kestrova
