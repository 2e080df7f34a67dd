#pragma once

#include "platform/time/timestamp.h"

#include <QString>

namespace kestrova {

// "5 Mar 2026": day without leading zero, month abbreviation, four-digit year,
// in the time's own zone (UTC or local).
QString formatDayMonthYear(const Timestamp &time);

// "2026-06-01": the time's own year, month and day (no zone conversion),
// month and day with two digits.
QString formatShortDate(const Timestamp &time);

} // namespace kestrova
