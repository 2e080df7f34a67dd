#pragma once

#include "platform/time/timestamp.h"

#include <QString>

namespace kestrova {

enum class LogLevel { debug, info, warn, error };

QString logLevelName(LogLevel level);

// One diagnostic line of the bug-report log.
struct LogEntry {
    QString component;
    LogLevel level = LogLevel::info;
    QString message;
    Timestamp time;
};

} // namespace kestrova
