#pragma once

#include <QString>
#include <QStringView>

#include <chrono>
#include <compare>
#include <optional>

namespace kestrova {

using Microseconds = std::chrono::microseconds;
using SysMicros = std::chrono::sys_time<Microseconds>;

// A point in time with microsecond precision (QDateTime keeps milliseconds only).
// `utc` says whether the time is presented in UTC or in local time; it changes
// how the time is written, never which instant it is.
class Timestamp {
public:
    constexpr Timestamp() = default;
    constexpr explicit Timestamp(SysMicros instant, bool utc = true) : _instant(instant), _utc(utc) {}

    static constexpr Timestamp fromMicrosSinceEpoch(std::int64_t micros, bool utc = true)
    {
        return Timestamp(SysMicros(Microseconds(micros)), utc);
    }
    static constexpr Timestamp fromSecondsSinceEpoch(std::int64_t seconds)
    {
        return Timestamp(SysMicros(std::chrono::seconds(seconds)));
    }

    constexpr SysMicros instant() const { return _instant; }
    constexpr std::int64_t microsSinceEpoch() const { return _instant.time_since_epoch().count(); }
    constexpr bool isUtc() const { return _utc; }
    constexpr Timestamp toUtc() const { return Timestamp(_instant, true); }
    constexpr Timestamp toLocal() const { return Timestamp(_instant, false); }

    // The instants that are written as themselves and read back: two days
    // inside the years -32767 to 32767 that the calendar (std::chrono::year)
    // holds, so that no local offset carries a written year out of them.
    static constexpr SysMicros earliestIso8601()
    {
        using namespace std::chrono;
        return sys_days(year(-32767) / January / 1) + days(2);
    }
    static constexpr SysMicros latestIso8601()
    {
        using namespace std::chrono;
        return sys_days(year(32767) / December / 31) - days(2) + days(1) - Microseconds(1);
    }

    // ISO 8601 with fractional seconds: three digits, six when the microseconds
    // are not zero, and a trailing "Z" for UTC times. An instant beyond
    // earliestIso8601() to latestIso8601() is written as the nearer of the
    // two, so the text always reads back.
    QString toIso8601() const;
    // Lenient reading: date only, "T" or space separator, optional seconds and
    // fraction, "Z" or a numeric offset; no zone means local time. Text naming
    // an instant beyond earliestIso8601() to latestIso8601() is refused (the
    // year may have up to six digits but no more than 32767 of them fit).
    static std::optional<Timestamp> parseIso8601(QStringView text);

    template <class Rep, class Period>
    constexpr Timestamp operator+(std::chrono::duration<Rep, Period> d) const
    {
        return Timestamp(_instant + std::chrono::duration_cast<Microseconds>(d), _utc);
    }
    template <class Rep, class Period>
    constexpr Timestamp operator-(std::chrono::duration<Rep, Period> d) const
    {
        return Timestamp(_instant - std::chrono::duration_cast<Microseconds>(d), _utc);
    }
    constexpr Microseconds operator-(const Timestamp &other) const { return _instant - other._instant; }

    // Comparison is by instant: the presentation flag does not change the moment.
    constexpr bool operator==(const Timestamp &other) const { return _instant == other._instant; }
    constexpr auto operator<=>(const Timestamp &other) const { return _instant <=> other._instant; }

private:
    SysMicros _instant{};
    bool _utc = true;
};

} // namespace kestrova
