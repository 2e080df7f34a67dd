#pragma once

#include <QString>

namespace kestrova {

// A size in binary units with one decimal above bytes: "512 B", "1.5 KB",
// "3.0 MB", "1.2 GB", "2.0 TB".
QString formatBytes(qint64 bytes);

} // namespace kestrova
