#pragma once

#include "platform/time/timestamp.h"

#include <QString>

namespace kestrova {

// The age of a past moment in whole units, truncated: "just now" under a
// minute (and for a moment still to come), then "5m ago", "3h ago", "2d ago".
QString relativeTime(const Timestamp &past, const Timestamp &now);

} // namespace kestrova
