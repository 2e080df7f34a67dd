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

    // ISO 8601 with fractional seconds: three digits, six when the microseconds
    // are not zero, and a trailing "Z" for UTC times.
    QString toIso8601() const;
    // Lenient reading: date only, "T" or space separator, optional seconds and
    // fraction, "Z" or a numeric offset; no zone means local time.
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
