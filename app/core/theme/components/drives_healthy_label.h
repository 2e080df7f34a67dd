#pragma once

#include <QString>

namespace kestrova {

// The health summary of a set of drives: "No drives", "2 drives · Healthy",
// "1 drive · Health unknown", "1/3 healthy" (some unhealthy) or
// "1/3 healthy · 2 unknown".
QString drivesHealthyLabel(int healthy, int total, int unknown);

} // namespace kestrova
