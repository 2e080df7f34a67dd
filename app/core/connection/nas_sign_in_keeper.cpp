/*
 * Runs the background sign-in renewal. keepAllFresh first awaits the probe from
 * nasSignInKeeperProbeProvider, then gathers the NAS entries: those of the account card when it
 * lists any, otherwise one entry built from the active connection profile. Each entry then goes to
 * _renewIfStale. That method reads the device's access token, stops unless signInIsStale calls it
 * stale, opens a session through the data plane and makes one signed GET. A failure of the probe
 * or of the gathering ends the whole run, while a failure for one NAS is logged and the loop moves
 * on.
 */
#include "core/connection/nas_sign_in_keeper.h"

#include "core/account/account_card_store.h"
#include "core/api/jwt.h"
#include "core/api/nas_token_store.h"
#include "core/api/scoped_token_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/nas_data_plane.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/error_type_name.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {

namespace {

void logRenewalFailure(const QString &where)
{
    bugReportLog(QStringLiteral("auth"), LogLevel::warn,
                 QStringLiteral("background sign-in renewal failed ") + where + QStringLiteral(": ") +
                     currentErrorTypeName());
}

} // namespace

NasSignInKeeper::NasSignInKeeper(Container &container) : _container(container) {}

QCoro::Task<> NasSignInKeeper::keepAllFresh()
{
    QList<CardNasEntry> entries;
    try {
        // The probe is awaited before the entries are read, so when it throws no NAS is tried.
        co_await _container.read(nasSignInKeeperProbeProvider)();
        entries = co_await _entries();
    } catch (...) {
        logRenewalFailure(QStringLiteral("before any NAS"));
        co_return;
    }
    // std::as_const keeps the range-for from detaching the implicitly shared list.
    for (const CardNasEntry &entry : std::as_const(entries)) {
        try {
            co_await _renewIfStale(entry);
        } catch (...) {
            logRenewalFailure(QStringLiteral("for a NAS"));
        }
    }
}

QCoro::Task<QList<CardNasEntry>> NasSignInKeeper::_entries()
{
    // A card whose NAS list is empty is treated like no card, and the active profile is used
    // instead.
    const std::optional<AccountCard> card = co_await _container.read(accountCardStoreProvider).read(true);
    if (card && !card->nases().isEmpty())
        co_return card->nases();
    const std::optional<ConnectionProfile> &active = _container.read(connectionManagerProvider).profile();
    if (!active)
        co_return QList<CardNasEntry>();
    const Timestamp now = _container.read(clockProvider).now().toUtc();
    // The fallback entry is stamped with the current UTC time and passes "admin" as its third
    // argument.
    co_return QList<CardNasEntry>{CardNasEntry::fromConnectionProfile(*active, now, QStringLiteral("admin"))};
}

// The entry is taken by value, so the coroutine frame keeps its own copy across the awaits while
// the caller's loop only holds a reference.
QCoro::Task<> NasSignInKeeper::_renewIfStale(CardNasEntry entry)
{
    ScopedTokenStore tokens(_container.read(nasTokenStoreProvider), entry.deviceId);
    const std::optional<QString> access = co_await tokens.access();
    // No stored access token means there is nothing to renew, and a fresh token means no call is
    // made.
    if (!access || !signInIsStale(*access, _container.read(clockProvider).now()))
        co_return;
    const NasPlaneResult session = co_await _container.read(nasDataPlaneProvider).ensureSession(entry);
    // Without a working session or client the NAS is skipped quietly; only exceptions reach the
    // log.
    if (!session.ok || !session.client)
        co_return;
    // The answer does not matter: the client renews the pair on the way when
    // the NAS refuses the old access token.
    co_await session.client->get(QStringLiteral("/api/v1/me"));
}

const Provider<SignInKeeperProbe> nasSignInKeeperProbeProvider{"nasSignInKeeperProbe", [](Container &c) {
    // The container is captured by reference and the connection manager is read only when the
    // probe is called, so each run probes the route that is active at that moment.
    return std::make_unique<SignInKeeperProbe>([&c] { return c.read(connectionManagerProvider).probe(); });
}};

const Provider<NasSignInKeeper> nasSignInKeeperProvider{
    "nasSignInKeeper", [](Container &c) { return std::make_unique<NasSignInKeeper>(c); }};

} // namespace kestrova
