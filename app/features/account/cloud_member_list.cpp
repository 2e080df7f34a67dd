/*
 * Keeps one registry's member list current. Each membership event restarts a load, which fetches
 * through the cloud client and publishes loading, then the list or none. A run counter ties each
 * load to the invalidate that started it, so only the newest result is stored. Fetch failures end
 * in none and never escape as exceptions.
 */
#include "features/account/cloud_member_list.h"

#include "core/api/cloud_api_client_provider.h"
#include "core/events/event_signals.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"

#include <QPointer>

namespace kestrova {

QCoro::Task<std::optional<CloudMemberList>> fetchCloudMemberList(CloudApiClient &cloud, QString registryKey)
{
    try {
        // Any status other than ok falls through to none, as does any exception.
        const MembersResult result = co_await cloud.getMembers(registryKey);
        if (result.status == MembersStatus::ok)
            co_return decodeCloudMembers(result.members);
    } catch (...) {
        // The exception is swallowed after this call, so the caller only ever sees none.
        ignoreFailure(QStringLiteral("account"), QStringLiteral("listing the cloud members"));
    }
    co_return std::nullopt;
}

CloudMemberListNotifier::CloudMemberListNotifier(CloudApiClient &cloud, StateNotifier<quint64> &membersEvents,
                                                 QString registryKey)
    : _cloud(cloud), _registryKey(std::move(registryKey))
{
    // Every change of the event notifier triggers a reload, whatever its new value.
    connect(&membersEvents, &StateNotifierBase::changed, this, &CloudMemberListNotifier::invalidate);
    invalidate();
}

void CloudMemberListNotifier::invalidate()
{
    // The state resets to loading with no list before the new fetch starts, so screens never show
    // an older list as current.
    _state = State{};
    emit changed();
    // The run number is incremented before the load starts, so the new load carries a number that
    // no older load has.
    detach(load(++_run), this, QStringLiteral("account"));
}

QCoro::Task<> CloudMemberListNotifier::load(quint64 run)
{
    // The QPointer shows whether the notifier was destroyed during the fetch, in which case _run
    // must not be read.
    QPointer self(this);
    std::optional<CloudMemberList> members = co_await fetchCloudMemberList(_cloud, _registryKey);
    // If invalidate runs twice, giving runs 1 and 2, and run 1's fetch finishes after run 2 began,
    // then 1 differs from _run and its result is dropped.
    if (!self || run != _run)
        co_return;
    _state = State{false, std::move(members)};
    emit changed();
}

const Family<CloudMemberListNotifier, QString> cloudMemberListProvider{
    "cloudMemberList", [](Container &c, const QString &registryKey) {
        // Makes one notifier per registry key, built from the container's shared cloud client and
        // membership event notifier.
        return std::make_unique<CloudMemberListNotifier>(c.read(cloudApiClientProvider),
                                                         c.read(membersEventSignalProvider), registryKey);
    }};

} // namespace kestrova
