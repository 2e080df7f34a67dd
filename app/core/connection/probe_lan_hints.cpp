/*
 * Tries the LAN hints one at a time, awaiting each probe before starting the next, and stops at
 * the first address that answers.
 */
#include "core/connection/probe_lan_hints.h"

#include "core/connection/lan_hint_schedule.h"

namespace kestrova {

QCoro::Task<std::optional<ConnectionProfile>> probeLanHints(ConnectionProfile known, ConnectionProfile reported,
                                                            EndpointProbe probe, std::function<bool()> keepGoing)
{
    const QStringList hints = known.lanHintsFrom(reported);
    for (const QString &address : hints) {
        const bool answered = co_await probe(lanUrl(address, reported.lan.port));
        // keepGoing is checked before the answer is looked at, so a stopped search drops even an
        // address that answered.
        if (!keepGoing())
            co_return std::nullopt;
        if (answered)
            co_return known.copyWithLanIps(ipsWithFirst(address, known.lan.ips), reported.lan.port);
    }
    co_return std::nullopt;
}

} // namespace kestrova
