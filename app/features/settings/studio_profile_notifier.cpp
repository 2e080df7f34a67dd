/*
 * Keeps the active NAS's studio profile for screens. reload starts a shared load, marks the value
 * as loading and lets _settle publish the outcome. Each reload and each save raises _generation,
 * so _settle drops an outcome that a later reload or save has overtaken. current awaits the shared
 * load, so callers join the load under way instead of asking again. save replaces both the load
 * and the value with the NAS's answer.
 */
#include "features/settings/studio_profile_notifier.h"

#include "core/api/active_nas_dio.h"
#include "features/settings/studio_profile_repository.h"
#include "features/settings/studio_profile_unsupported.h"
#include "platform/async/detach.h"
#include "platform/state/container.h"

namespace kestrova {

const Provider<StudioProfileNotifier> studioProfileProvider{"studioProfile", [](Container &c) {
    return std::make_unique<StudioProfileNotifier>(c.read(studioProfileRepositoryProvider), c.read(dioProvider));
}};

bool studioBrandingUnsupported(const StudioProfileValue &value)
{
    if (!value.error)
        return false;
    try {
        // Rethrowing is how the type of the stored exception is tested.
        std::rethrow_exception(value.error);
    } catch (const StudioProfileUnsupported &) {
        return true;
    } catch (...) {
        return false;
    }
}

StudioProfileNotifier::StudioProfileNotifier(StudioProfileRepository &repository, ActiveNasDio &dio)
    : _repository(repository)
{
    // A change of the active NAS's client starts a new load; the constructor also loads at once.
    connect(&dio, &ActiveNasDio::clientChanged, this, &StudioProfileNotifier::reload);
    reload();
}

void StudioProfileNotifier::reload()
{
    const quint64 generation = ++_generation;
    _load = share(_repository.get());
    // Only loading is set; the previous profile or error stays, so screens keep showing it while
    // the load runs.
    _value.loading = true;
    emit changed();
    detach(_settle(this, _load, generation), this, QStringLiteral("settings"));
}

QCoro::Task<> StudioProfileNotifier::_settle(QPointer<StudioProfileNotifier> self,
                                             std::shared_ptr<SharedResult<StudioProfile>> load, quint64 generation)
{
    co_await Completion::wait(load->completion());
    // Drops the outcome when the notifier was destroyed meanwhile, or when a later reload or save
    // has raised the generation.
    if (!self || self->_generation != generation)
        co_return;
    StudioProfileValue settled;
    try {
        settled.profile = load->get();
    } catch (...) {
        settled.error = std::current_exception();
    }
    self->_value = std::move(settled);
    emit self->changed();
}

QCoro::Task<StudioProfile> StudioProfileNotifier::current()
{
    auto waiting = awaitShared(_load);
    co_return co_await std::move(waiting);
}

QCoro::Task<> StudioProfileNotifier::save(StudioProfile profile)
{
    QPointer self(this);
    auto storing = _repository.put(std::move(profile));
    // If put throws, the exception leaves here before the load or the value is touched.
    const StudioProfile stored = co_await std::move(storing);
    if (!self)
        co_return;
    // Raising the generation makes any reload still in flight discard its answer, so an older
    // profile cannot overwrite the saved one.
    ++_generation;
    auto saved = std::make_shared<SharedResult<StudioProfile>>();
    saved->resolve(stored);
    _load = std::move(saved);
    _value = StudioProfileValue{.profile = stored};
    emit changed();
}

} // namespace kestrova
