// Transfer holds: a preferred route is adopted only at a piece boundary, and
// ordinary NAS answers count as proof that a remote route is alive.

#include "core/connection/connection_manager.h"
#include "platform/async/bounded_wait.h"

namespace kestrova {

namespace {

bool isUnder(const QString &text, const QString &base)
{
    return !base.isEmpty() && (text == base || text.startsWith(base + QLatin1Char('/')));
}

} // namespace

void ConnectionManager::transferPieceStarted(TransferKey key)
{
    _transfers.pieceStarted(key);
}

QCoro::Task<> ConnectionManager::transferPieceEnded(TransferKey key)
{
    if (!_transfers.pieceEnded(key))
        co_return;
    QPointer self(this);
    // A failed check does not concern the transfer; only the limit matters.
    const auto check = share(probe());
    const bool inTime = co_await completesWithin(_clock, lanSwitchCheckLimit, check->completion());
    if (self && !inTime)
        _transfers.putOffLanSwitch();
}

void ConnectionManager::transferStopped(TransferKey key)
{
    if (!_transfers.stopped(key))
        return;
    _p2pHealth.clearProgress();
    _tunnelHealth.clearProgress();
}

void ConnectionManager::transferProgressed(const QUrl &uri, bool confirmed)
{
    if (_routeAnswered(uri, confirmed))
        _transfers.progressed(confirmed);
}

void ConnectionManager::nasAnswered(const QUrl &uri)
{
    _routeAnswered(uri, true);
}

bool ConnectionManager::_routeAnswered(const QUrl &uri, bool confirmed)
{
    const QString text = uri.toString();
    const Timestamp now = _clock.now();
    if (_p2pUrl && isUnder(text, *_p2pUrl)) {
        if (confirmed)
            _p2pAnswered();
        else
            _p2pHealth.progressed(now);
        return true;
    }
    if (_tunnelUrl && isUnder(text, *_tunnelUrl)) {
        if (confirmed)
            _tunnelHealth.answered(now);
        else
            _tunnelHealth.progressed(now);
        return true;
    }
    // LAN and custom-domain routes need no answer record.
    return isUnder(text, _state.url);
}

} // namespace kestrova
