#pragma once

#include "platform/secure_storage/secure_storage.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <functional>

namespace kestrova {

struct P2PCounters {
    qint64 attempts = 0;
    qint64 successes = 0;
    bool operator==(const P2PCounters &) const = default;
};

// Counts direct connection attempts and the ones that gave a working
// session, across runs. A counter that cannot be read counts as 0; a bump
// that cannot be stored is lost.
class P2PStats {
public:
    static constexpr auto attemptsKey = "p2p_attempts";
    static constexpr auto successKey = "p2p_success";

    explicit P2PStats(SecureStorage &storage) : _storage(storage) {}

    QCoro::Task<> recordAttempt();
    QCoro::Task<> recordSuccess();
    QCoro::Task<P2PCounters> counters();

private:
    QCoro::Task<qint64> _read(QString key);
    QCoro::Task<> _bump(QString key);

    SecureStorage &_storage;
};

using P2PStatsCounters = std::function<QCoro::Task<P2PCounters>()>;

extern const Provider<P2PStats> p2pStatsProvider;
// The pair (attempts, successes) for the settings screen.
extern const Provider<P2PStatsCounters> p2pStatsCountersProvider;

} // namespace kestrova
