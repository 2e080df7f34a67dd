/*
 * Backs LanHintSchedule's backoff with a fixed wait table, and orders LAN addresses with the one
 * that answered first.
 */
#include "core/connection/lan_hint_schedule.h"

#include <array>

namespace kestrova {

namespace {

using namespace std::chrono_literals;

constexpr std::array<std::chrono::seconds, 4> waits{10s, 30s, 120s, 600s};
constexpr int lastAttempt = static_cast<int>(waits.size()) - 1;

} // namespace

// The wait uses the count before incrementing, which stops at the last index. Example: attempts 0
// to 3 give 10, 30, 120 and 600 s; later calls stay at 600 s.
void LanHintSchedule::advance(Timestamp now)
{
    _deadline = now + waits[static_cast<std::size_t>(_attempts)];
    if (_attempts < lastAttempt)
        ++_attempts;
}

void LanHintSchedule::reset()
{
    _deadline.reset();
    _attempts = 0;
}

QStringList ipsWithFirst(const QString &address, const QStringList &old)
{
    QStringList ips{address};
    for (const QString &ip : old) {
        if (ip != address)
            ips << ip;
    }
    return ips;
}

} // namespace kestrova
