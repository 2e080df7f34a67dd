/*
 * Formats a connect timing as one log line. The eight known stages come first in connect order,
 * then any other stages in stored order, then the failure stage and the degraded-gathering note.
 */
#include "core/p2p/p2p_connect_timing.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace kestrova {

namespace {

// The fixed order of the known stages, used both for sorting and for telling known names from
// unknown ones.
constexpr std::array<const char *, 8> connectOrder{"gather", "seal",  "offer", "await_answer",
                                                   "open_answer", "punch", "dial", "loopback"};

bool isKnownStage(const QString &name)
{
    return std::any_of(connectOrder.begin(), connectOrder.end(),
                       [&](const char *known) { return name == QLatin1String(known); });
}

QString stageText(const std::pair<QString, qint64> &stage)
{
    return stage.first + QLatin1Char('=') + QString::number(stage.second) + QStringLiteral("ms");
}

} // namespace

QString P2PConnectTiming::toLogMessage() const
{
    QStringList parts;
    // For each known stage only the first matching entry is printed, so a repeated known stage
    // appears once.
    for (const char *known : connectOrder) {
        for (const auto &stage : stages) {
            if (stage.first == QLatin1String(known)) {
                parts << stageText(stage);
                break;
            }
        }
    }
    // Every unknown entry is printed, repeats included.
    for (const auto &stage : stages) {
        if (!isKnownStage(stage.first))
            parts << stageText(stage);
    }
    // Example: stages punch 30, gather 12 and x 5 give "connect timing: gather=12ms punch=30ms
    // x=5ms".
    QString message = QStringLiteral("connect timing: ") + parts.join(QLatin1Char(' '));
    if (failedAt)
        message += QStringLiteral(" · failed at ") + *failedAt;
    if (gatherDegraded)
        message += QStringLiteral(" · no public address for this device");
    return message;
}

} // namespace kestrova
