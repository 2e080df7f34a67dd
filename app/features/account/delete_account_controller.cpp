/*
 * Drives account deletion in two stages: it loads a preview and per-NAS pool-file listings into a
 * DeleteAccountState, then sends the DELETE with a keep-or-delete choice per NAS. Each load runs
 * as a detached task numbered by _loadRun, so the latest reload wins. Every change after loading
 * goes through publish, which marks the phase ready and emits changed. confirm retries once after
 * phone reauthentication and reloads when the cloud names NASes still lacking a choice.
 */
#include "features/account/delete_account_controller.h"

#include "core/api/cloud_api_client_provider.h"
#include "features/account/pool_files_fetcher.h"
#include "features/auth/auth_controller.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString deletionComponent = QStringLiteral("account");

// The pool files of one NAS, or none when they could not be listed.
QCoro::Task<std::optional<PoolFiles>> poolFilesOrNone(PoolFilesFetcher fetch, QString registryKey)
{
    try {
        // A failed listing for one NAS becomes nullopt instead of failing the whole preview.
        co_return co_await fetch(registryKey);
    } catch (...) {
        ignoreFailure(deletionComponent, QStringLiteral("listing the pool files of a NAS"));
    }
    co_return std::nullopt;
}

} // namespace

DeleteAccountController::DeleteAccountController(Container &container) : _container(container)
{
    reload();
}

void DeleteAccountController::reload()
{
    _phase = Phase::loading;
    emit changed();
    // The number is raised before starting, so any later reload overtakes this run.
    detach(load(++_loadRun), this, deletionComponent);
}

QCoro::Task<> DeleteAccountController::load(quint64 run)
{
    QPointer self(this);
    std::optional<DeleteAccountState> loaded;
    try {
        loaded = co_await build();
    } catch (...) {
        // Any failure of build leaves `loaded` empty, which ends in the failed phase.
        ignoreFailure(deletionComponent, QStringLiteral("loading the deletion preview"));
    }
    // Drops the result when the controller is gone or a newer reload began meanwhile, e.g. run 1
    // finishing after run 2 started.
    if (!self || run != _loadRun)
        co_return;
    if (loaded) {
        _state = std::move(*loaded);
        _phase = Phase::ready;
    } else {
        _phase = Phase::failed;
    }
    emit changed();
}

QCoro::Task<DeleteAccountState> DeleteAccountController::build()
{
    QPointer self(this);
    DeleteAccountState state;
    // A preview failure throws out of build, while pool-file failures never do.
    state.preview = co_await _container.read(cloudApiClientProvider).deletionPreview();
    // If the controller was destroyed during the await, the preview alone is returned without
    // touching _container.
    if (!self)
        co_return state;
    const PoolFilesFetcher fetch = _container.read(poolFilesFetcherProvider);
    // All NASes are asked at once; each answers for itself.
    std::vector<std::pair<QString, QCoro::Task<std::optional<PoolFiles>>>> listings;
    for (const DeletionPreviewEntry &entry : state.preview) {
        // Only NASes that go back to unclaimed get a listing, so only they get a poolFiles key.
        if (entry.outcome == DeletionOutcome::unclaim)
            listings.emplace_back(entry.registryKey, poolFilesOrNone(fetch, entry.registryKey));
    }
    for (auto &[key, listing] : listings)
        state.poolFiles[key] = co_await std::move(listing);
    co_return state;
}

QCoro::Task<DeleteAccountController::Attempt> DeleteAccountController::attemptDeletion(
    CloudApiClient &cloud, std::map<QString, PoolChoice> choices)
{
    Attempt attempt;
    try {
        // Each outcome sets at most one field; any other failure leaves all three unset, which
        // confirm reads as deletionFailed.
        co_await cloud.deleteAccount(std::move(choices));
        attempt.deleted = true;
    } catch (const ReauthRequiredException &) {
        attempt.reauthRequired = true;
    } catch (const ChoiceRequiredException &missing) {
        attempt.keysWithoutChoice = missing.registryKeys();
    } catch (...) {
        ignoreFailure(deletionComponent, QStringLiteral("deleting the account"));
    }
    co_return attempt;
}

void DeleteAccountController::publish(DeleteAccountState state)
{
    _state = std::move(state);
    _phase = Phase::ready;
    emit changed();
}

void DeleteAccountController::choose(const QString &registryKey, PoolChoice choice)
{
    // Choices are ignored while loading, after a failed load, or during a deletion.
    if (_phase != Phase::ready || _state.deleting)
        return;
    DeleteAccountState next = _state;
    next.choices[registryKey] = choice;
    publish(std::move(next));
}

QCoro::Task<> DeleteAccountController::confirm(Reauthenticate reauthenticate)
{
    if (_phase != Phase::ready || _state.deleting || !_state.canDelete())
        co_return;
    // This requires the controller to be owned by a std::shared_ptr.
    const std::shared_ptr<DeleteAccountController> keepAlive = shared_from_this();
    // The state before the attempt is kept so that a refusal or a reload can start from it.
    const DeleteAccountState before = _state;
    DeleteAccountState deleting = before;
    deleting.deleting = true;
    deleting.error.reset();
    publish(deleting);
    const std::map<QString, PoolChoice> choices = before.choicesToSend();
    CloudApiClient &cloud = _container.read(cloudApiClientProvider);

    Attempt attempt = co_await attemptDeletion(cloud, choices);
    if (attempt.reauthRequired) {
        // On refusal, the earlier state comes back with the phone error, and deleting is cleared.
        const bool confirmed = co_await reauthenticate();
        if (!confirmed) {
            DeleteAccountState refused = before;
            refused.error = phoneNotConfirmed;
            publish(std::move(refused));
            co_return;
        }
        // The second attempt is the last one: if the cloud asks again, reauthRequired stays set
        // and the phone error is shown.
        attempt = co_await attemptDeletion(cloud, choices);
    }
    const std::optional<QStringList> &keysWithoutChoice = attempt.keysWithoutChoice;
    std::optional<QString> failure;
    if (attempt.reauthRequired)
        failure = phoneNotConfirmed;
    else if (!attempt.deleted && !keysWithoutChoice)
        failure = deletionFailed;

    // Missing choices take precedence over other failures.
    if (keysWithoutChoice) {
        // Asked again with everything reloaded; the other choices stay.
        DeleteAccountState reloaded = before;
        // If the reload fails, `before` stays the base.
        try {
            reloaded = co_await build();
        } catch (...) {
            ignoreFailure(deletionComponent, QStringLiteral("reloading the deletion preview"));
        }
        reloaded.choices.clear();
        // Only choices for keys the cloud did not name survive; e.g. with choices for A and B and
        // B named, only A stays.
        for (const auto &[key, choice] : before.choices) {
            if (!keysWithoutChoice->contains(key))
                reloaded.choices[key] = choice;
        }
        reloaded.deleting = false;
        reloaded.error = choicesMissing;
        publish(std::move(reloaded));
        co_return;
    }
    if (failure) {
        // This starts from the current deleting state and clears the flag.
        DeleteAccountState failed = _state;
        failed.deleting = false;
        failed.error = failure;
        publish(std::move(failed));
        co_return;
    }
    // Deleted: signing out takes the person away; the state stays deleting.
    _container.read(authControllerProvider).signOut();
}

} // namespace kestrova
