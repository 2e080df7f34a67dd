#pragma once

#include <QString>

namespace kestrova {

// The application-support directory: KESTROVA_DATA_DIR when set (tests and
// demos), else the system's per-application data location.
QString applicationSupportDirectory();

} // namespace kestrova
