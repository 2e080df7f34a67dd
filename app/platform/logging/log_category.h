#pragma once

#include <QLoggingCategory>
#include <QString>

namespace kestrova {

// The Qt logging category "kestrova.<component>", made on first use and kept
// for the rest of the process. Only warnings and worse are on by default;
// QT_LOGGING_RULES="kestrova.*=true" turns on the debug and info lines.
const QLoggingCategory &logCategory(const QString &component);

} // namespace kestrova
