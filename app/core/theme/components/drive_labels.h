#pragma once

#include <QColor>
#include <QString>

namespace kestrova {

// The health summary of a set of drives: "No drives", "2 drives · Healthy",
// "1 drive · Health unknown", "1/3 healthy" (some unhealthy) or
// "1/3 healthy · 2 unknown".
QString drivesHealthyLabel(int healthy, int total, int unknown);

// A drive temperature rounded to whole degrees, halves away from zero: "56°C".
QString driveTemperatureText(double celsius);

// Pale green up to 40 °C, pale amber up to 55 °C, pale red above; judged on
// the measured value, not the rounded one.
QColor driveTemperatureColor(double celsius);

} // namespace kestrova
