/*
 * Writes and deletes the signed-in user's revocation record for a NAS in the cloud registry, keyed
 * by the NAS's registry key. Both calls first need a user and a key, taken from the caller or
 * looked up on the account card. request then writes a record valid from now for validity and
 * keeps the pending queue in step with the outcome, while withdraw only deletes.
 */
#include "core/account/rest_revocation_store.h"

#include "core/account/account_card_store.h"
#include "core/account/revocation_pending_store.h"
#include "core/account/revocation_write_exception.h"
#include "core/api/cloud_api_client.h"
#include "core/identity/firebase_auth_service.h"
#include "platform/time/clock.h"

namespace kestrova {

bool RestRevocationStore::retryable(std::optional<int> statusCode)
{
    // No status code means no answer arrived, which counts as passing; e.g. 503, 429 and 404
    // retry, but 400 or 403 do not.
    if (!statusCode)
        return true;
    const int status = *statusCode;
    return status >= 500 || status == 429 || status == 404;
}

QCoro::Task<std::optional<QString>> RestRevocationStore::registryKeyFor(QString deviceId,
                                                                        std::optional<QString> given)
{
    // An empty given key counts as absent and falls back to the card.
    if (given && !given->isEmpty())
        co_return given;
    auto reading = _with.cards.read();
    const std::optional<AccountCard> card = co_await std::move(reading);
    const std::optional<CardNasEntry> entry = card ? card->entry(deviceId) : std::nullopt;
    co_return entry ? entry->registryKey : std::nullopt;
}

QCoro::Task<> RestRevocationStore::request(QString deviceId, std::optional<QString> registryKey)
{
    auto asking = _with.auth.getCurrentUser();
    const std::optional<FirebaseAuthUser> user = co_await std::move(asking);
    if (!user || user->uid.isEmpty())
        throw RevocationWriteException(QStringLiteral("no signed-in Firebase user"), true);
    auto finding = registryKeyFor(deviceId, std::move(registryKey));
    const std::optional<QString> key = co_await std::move(finding);
    if (!key)
        throw RevocationWriteException(QStringLiteral("no registry_key cached for device ") + deviceId, true);

    const Timestamp now = _with.clock.now().toUtc();
    // The outer optional is set when the cloud refused; the inner one is empty when the failure
    // carried no status code.
    std::optional<std::optional<int>> refusal; // the status of a cloud refusal
    // Only CloudApiException is caught; any other exception leaves the queue untouched and
    // propagates.
    try {
        auto writing = _with.cloud.putRevocation(*key, now, now + validity);
        co_await std::move(writing);
    } catch (const CloudApiException &error) {
        refusal = error.statusCode();
    }
    // Success also drops any queued copy, so a resent pending revocation leaves the queue.
    if (!refusal) {
        auto removing = _with.pending.remove(deviceId);
        co_await std::move(removing);
        co_return;
    }
    const bool passing = retryable(*refusal);
    if (passing) {
        auto queueing = _with.pending.add(deviceId, key);
        co_await std::move(queueing);
    } else {
        auto removing = _with.pending.remove(deviceId);
        co_await std::move(removing);
    }
    throw RevocationWriteException(QStringLiteral("failed to write revocation for device ") + deviceId, !passing);
}

QCoro::Task<> RestRevocationStore::withdraw(QString deviceId, std::optional<QString> registryKey)
{
    auto asking = _with.auth.getCurrentUser();
    const std::optional<FirebaseAuthUser> user = co_await std::move(asking);
    // Without a user or a key there is nothing to delete, and nothing is thrown.
    if (!user || user->uid.isEmpty())
        co_return;
    auto finding = registryKeyFor(deviceId, std::move(registryKey));
    const std::optional<QString> key = co_await std::move(finding);
    if (!key)
        co_return;
    try {
        auto deleting = _with.cloud.deleteRevocation(*key, user->uid);
        co_await std::move(deleting);
    } catch (const CloudApiException &error) {
        throw RevocationWriteException(QStringLiteral("failed to withdraw revocation for device ") + deviceId,
                                       !retryable(error.statusCode()));
    }
}

} // namespace kestrova
