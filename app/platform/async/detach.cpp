/*
 * Logs the failure currently being handled for a detached task: at debug level when its owner is
 * gone, at warn level otherwise.
 */
#include "platform/async/detach.h"

#include "platform/logging/failure_log.h"

namespace kestrova::detail {

void logDetachedFailure(const QString &component, bool ownerGone)
{
    if (ownerGone)
        logCurrentFailure(component, LogLevel::debug,
                          QStringLiteral("background task failed after its owner was gone"));
    else
        logCurrentFailure(component, LogLevel::warn, QStringLiteral("background task failed"));
}

} // namespace kestrova::detail
