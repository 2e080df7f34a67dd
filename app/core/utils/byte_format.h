#pragma once

#include <QString>

namespace kestrova {

// A size in binary units: "512 B", then one decimal of KB, MB, GB or TB
// (1536 gives "1.5 KB").
QString formatBytes(qint64 bytes);

} // namespace kestrova
