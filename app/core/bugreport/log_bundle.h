#pragma once

#include "core/bugreport/bug_report.h"

namespace kestrova {

// The report's logs document ({"current", "previous_session"}) as one gzip
// stream of at most `limit` bytes: the oldest tenth of the previous session's
// lines goes each round until it fits, then the oldest tenth of the current
// ones, until no line is left.
QByteArray gzipLogs(const BugReport &report, qsizetype limit);

} // namespace kestrova
