/*
 * Turns the registry's tombstone answer into a TombstoneInfo. Each of these gives no tombstone:
 * any failure of the request, a missing or non-object record, or a kind that is absent or not a
 * string. A missing or non-string device_name only leaves deviceName empty.
 */
#include "core/account/tombstone_checker.h"

#include "core/api/cloud_api_client.h"
#include "core/api/cloud_api_client_provider.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

namespace kestrova {

QCoro::Task<std::optional<TombstoneInfo>> TombstoneChecker::check(QString registryKey)
{
    std::optional<Json> record;
    try {
        // Creating and awaiting the request both happen inside the try, so a throw from either is
        // swallowed.
        auto asking = _cloud.getTombstone(std::move(registryKey));
        record = co_await std::move(asking);
    } catch (...) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("checking a NAS's tombstone"));
        co_return std::nullopt;
    }
    if (!record || !record->is_object())
        co_return std::nullopt;
    const auto kind = record->find("kind");
    if (kind == record->end() || !kind->is_string())
        co_return std::nullopt;
    // The kind is kept as written; isReset compares it with "reset".
    TombstoneInfo info{json::text(kind->get_ref<const std::string &>()), QString()};
    if (const auto name = record->find("device_name"); name != record->end() && name->is_string())
        info.deviceName = json::text(name->get_ref<const std::string &>());
    co_return info;
}

const Provider<TombstoneChecker> tombstoneCheckerProvider{
    "tombstoneChecker", [](Container &c) { return std::make_unique<TombstoneChecker>(c.read(cloudApiClientProvider)); }};

} // namespace kestrova
