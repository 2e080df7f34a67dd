#include "core/utils/date_format.h"

#include <QDateTime>
#include <QTimeZone>

#include <array>

namespace kestrova {
namespace {

constexpr std::array<const char *, 12> monthAbbreviations{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

QString formatDayMonthYear(const Timestamp &time)
{
    const qint64 millis = time.microsSinceEpoch() / 1000 - (time.microsSinceEpoch() % 1000 < 0 ? 1 : 0);
    const QDateTime moment = time.isUtc() ? QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc())
                                          : QDateTime::fromMSecsSinceEpoch(millis);
    const QDate date = moment.date();
    return QStringLiteral("%1 %2 %3")
        .arg(date.day())
        .arg(QLatin1String(monthAbbreviations[std::size_t(date.month() - 1)]))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

} // namespace kestrova
