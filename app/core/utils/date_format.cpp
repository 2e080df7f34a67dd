/*
 * Formats a Timestamp's calendar date, taken in the timestamp's own zone, either as day, month
 * name and year or as year-month-day digits.
 */
#include "core/utils/date_format.h"

#include <QDateTime>
#include <QTimeZone>

#include <array>

namespace kestrova {
namespace {

constexpr std::array<const char *, 12> monthAbbreviations{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The calendar day of the time in its own zone (UTC or local).
QDate dateOf(const Timestamp &time)
{
    // Floors to whole milliseconds so that times before the epoch do not move forward. Example:
    // -1500 microseconds gives -1, minus 1, that is -2 ms.
    const qint64 millis = time.microsSinceEpoch() / 1000 - (time.microsSinceEpoch() % 1000 < 0 ? 1 : 0);
    // Without a zone argument, Qt places the milliseconds in local time.
    const QDateTime moment = time.isUtc() ? QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc())
                                          : QDateTime::fromMSecsSinceEpoch(millis);
    return moment.date();
}

} // namespace

QString formatDayMonthYear(const Timestamp &time)
{
    const QDate date = dateOf(time);
    // month() runs from 1 to 12, hence the index minus one. The year is zero-padded to four
    // digits, so year 987 prints as 0987.
    return QStringLiteral("%1 %2 %3")
        .arg(date.day())
        .arg(QLatin1String(monthAbbreviations[std::size_t(date.month() - 1)]))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString formatShortDate(const Timestamp &time)
{
    const QDate date = dateOf(time);
    // Only the month and day are padded; the year prints as it is.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace kestrova
