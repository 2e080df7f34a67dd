/*
 * Keeps two persistent counters, direct connection attempts and successes, as decimal text in
 * secure storage under fixed keys. Each bump reads the stored value through _read, adds one and
 * writes the result back. counters reads both keys with the same rule. The second provider hands
 * the settings screen a callable over the container's P2PStats.
 */
#include "core/p2p/p2p_stats.h"

#include "core/storage/secure_storage_provider.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

namespace kestrova {

QCoro::Task<> P2PStats::recordAttempt()
{
    return _bump(QLatin1String(attemptsKey));
}

QCoro::Task<> P2PStats::recordSuccess()
{
    return _bump(QLatin1String(successKey));
}

QCoro::Task<P2PCounters> P2PStats::counters()
{
    P2PCounters counters;
    counters.attempts = co_await _read(QLatin1String(attemptsKey));
    counters.successes = co_await _read(QLatin1String(successKey));
    co_return counters;
}

QCoro::Task<qint64> P2PStats::_read(QString key)
{
    try {
        const std::optional<QString> text = co_await _storage.read(key);
        bool ok = false;
        // Absent or non-numeric text fails toLongLong and counts as 0.
        const qint64 value = text.value_or(QString()).toLongLong(&ok);
        co_return ok ? value : 0;
    } catch (const std::exception &) {
        ignoreFailure(QStringLiteral("p2p"), QStringLiteral("reading a direct connection counter"));
    }
    co_return 0;
}

QCoro::Task<> P2PStats::_bump(QString key)
{
    try {
        // Example: a stored "4" becomes "5"; with nothing stored, the first bump writes "1".
        const qint64 value = co_await _read(key);
        co_await _storage.write(key, QString::number(value + 1));
    } catch (const std::exception &) {
        ignoreFailure(QStringLiteral("p2p"), QStringLiteral("counting a direct connection"));
    }
}

const Provider<P2PStats> p2pStatsProvider{
    "p2pStats", [](Container &c) { return std::make_unique<P2PStats>(c.read(secureStorageProvider)); }};

const Provider<P2PStatsCounters> p2pStatsCountersProvider{"p2pStatsCounters", [](Container &c) {
    P2PStats &stats = c.read(p2pStatsProvider);
    return std::make_unique<P2PStatsCounters>([&stats] { return stats.counters(); });
}};

} // namespace kestrova
