/*
 * Writes and reads ISO 8601 text for Timestamp, converting between the stored UTC instant and
 * local wall time through the C library's local offset. Writing clamps the instant into the
 * supported range and shifts it by the local offset when not UTC. It then splits the result into a
 * calendar date and a time of day. Reading matches a lenient pattern and checks each field. It
 * then turns date and time into seconds, subtracts the given or local offset, and refuses instants
 * outside the written range.
 */
#include "platform/time/timestamp.h"

#include <QRegularExpression>

#include <algorithm>
#include <ctime>

namespace kestrova {
namespace {

using namespace std::chrono;

// tm_gmtoff gives seconds east of UTC, so a UTC time plus this value is the local wall time at
// that instant.
std::int64_t localOffsetSeconds(std::int64_t utcSeconds)
{
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

// The local offset that applies to a wall-clock time given in local time.
std::int64_t offsetForLocalWallClock(std::int64_t wallSeconds)
{
    std::int64_t offset = localOffsetSeconds(wallSeconds);
    // One correction step settles the offset across a daylight-saving change.
    return localOffsetSeconds(wallSeconds - offset);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString Timestamp::toIso8601() const
{
    const SysMicros instant = std::clamp(_instant, earliestIso8601(), latestIso8601());
    std::int64_t micros = instant.time_since_epoch().count();
    // Local output moves the microseconds by the offset in force at that instant, so the fields
    // below read as local wall time, and no zone suffix is written.
    if (!_utc)
        micros += localOffsetSeconds(floor<seconds>(instant).time_since_epoch().count()) * 1'000'000;
    // Local offsets stay within a day, well inside the two days' margin: the
    // clamp only keeps a year from wrapping should one not.
    const auto wall = std::clamp(SysMicros(Microseconds(micros)), SysMicros(sys_days(year::min() / January / 1)),
                                 SysMicros(sys_days(year::max() / December / 31) + days(1) - Microseconds(1)));
    const auto day = floor<days>(wall);
    const year_month_day ymd{day};
    const hh_mm_ss<Microseconds> tod{wall - day};
    const auto fractionMicros = tod.subseconds().count();

    const int y = int(ymd.year());
    // Years outside 0 to 9999 get a sign and six digits, for example -44 becomes -000044 and 12345
    // becomes +012345. The reader's [+-]?\d{4,6} year group accepts both.
    QString text = y < 0 ? QStringLiteral("-%1").arg(-y, 6, 10, QLatin1Char('0'))
                   : y > 9999 ? QStringLiteral("+%1").arg(y, 6, 10, QLatin1Char('0'))
                              : QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'));
    text += QLatin1Char('-') + twoDigits(int(unsigned(ymd.month()))) + QLatin1Char('-') +
            twoDigits(int(unsigned(ymd.day()))) + QLatin1Char('T') + twoDigits(int(tod.hours().count())) +
            QLatin1Char(':') + twoDigits(int(tod.minutes().count())) + QLatin1Char(':') +
            twoDigits(int(tod.seconds().count())) + QLatin1Char('.');
    // For example, 123000 microseconds print as 123 and 123456 print as 123456.
    if (fractionMicros % 1000 == 0)
        text += QStringLiteral("%1").arg(fractionMicros / 1000, 3, 10, QLatin1Char('0'));
    else
        text += QStringLiteral("%1").arg(fractionMicros, 6, 10, QLatin1Char('0'));
    if (_utc)
        text += QLatin1Char('Z');
    return text;
}

std::optional<Timestamp> Timestamp::parseIso8601(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)?)"
        R"(\s*(?:(Z|z)|([+-])(\d\d)(?::?(\d\d))?)?$)"));
    // The text is trimmed and then matched whole, because the pattern is anchored at both ends.
    const auto match = pattern.match(text.trimmed().toString());
    if (!match.hasMatch())
        return std::nullopt;

    // Groups that did not take part count as 0, so a date-only text means midnight of that day.
    auto number = [&](int group) { return match.capturedView(group).isEmpty() ? 0 : match.capturedView(group).toInt(); };
    // std::chrono::year keeps 16 bits: a larger year would wrap, not fail.
    const int yearNumber = number(1);
    if (yearNumber < int(year::min()) || yearNumber > int(year::max()))
        return std::nullopt;
    const year_month_day ymd{year(yearNumber), month(unsigned(number(2))), day(unsigned(number(3)))};
    const int hour = number(4), minute = number(5), second = number(6);
    // ymd.ok() refuses dates such as February 30 or month 13; a seconds value of 60 is refused as
    // well.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    std::int64_t fraction = 0;
    if (const auto digits = match.capturedView(7); !digits.isEmpty()) {
        // Microsecond precision: further digits are dropped, shorter ones padded.
        QString six = digits.left(6).toString();
        six = six.leftJustified(6, QLatin1Char('0'));
        fraction = six.toLongLong();
    }

    std::int64_t wallSeconds = sys_days(ymd).time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second;
    // Group 8 is Z and group 9 the sign of a numeric offset. Either one makes the result a UTC
    // Timestamp; otherwise it is presented as local.
    const bool zoned = match.hasCaptured(8) || match.hasCaptured(9);
    if (match.hasCaptured(9)) {
        const int sign = match.capturedView(9) == u"-" ? -1 : 1;
        // For example, 12:00+02:30 is 09:30 UTC: 2*3600 + 30*60 = 9000 seconds are subtracted.
        wallSeconds -= sign * (number(10) * 3600 + number(11) * 60);
    } else if (!zoned) {
        wallSeconds -= offsetForLocalWallClock(wallSeconds);
    }
    const Timestamp parsed = Timestamp::fromMicrosSinceEpoch(wallSeconds * 1'000'000 + fraction, zoned);
    // The range is checked after the offset, because an offset can carry an in-range date past
    // either bound.
    if (parsed.instant() < earliestIso8601() || parsed.instant() > latestIso8601())
        return std::nullopt;
    return parsed;
}

} // namespace kestrova
