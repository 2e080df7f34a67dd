#pragma once

#include "platform/time/timestamp.h"

#include <QString>

namespace kestrova {

// The short age of `time` at `now`: "now" under a minute (and for the
// future), then whole minutes "m ago", whole hours up to 23 "h ago", whole
// days "d ago".
QString relativeTimeLabel(const Timestamp &time, const Timestamp &now);

} // namespace kestrova
