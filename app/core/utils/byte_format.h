#pragma once

#include <QString>

#include <chrono>

namespace kestrova {

// A size in binary units: "512 B", then one decimal of KB, MB, GB or TB
// (1536 gives "1.5 KB").
QString formatBytes(qint64 bytes);

// A transfer rate: the bytes per second rounded, as formatBytes, then "/s".
QString formatRate(double bytesPerSecond);

// An estimate of the time left: "about 40 sec left", "about 2 min left",
// "about 1 h 30 min left". Seconds are truncated, minutes rounded up.
QString formatTimeLeft(std::chrono::microseconds left);

} // namespace kestrova
