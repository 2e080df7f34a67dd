/*
 * Makes a NAS file the studio logo: it waits for the current profile, keeps its name, and saves a
 * copy with the new logo id and name. Every failure becomes a sentence for the user.
 */
#include "features/settings/use_as_studio_logo.h"

#include "core/api/api_exception.h"
#include "features/settings/studio_profile_notifier.h"
#include "features/settings/studio_profile_unsupported.h"
#include "platform/state/container.h"

#include <stdexcept>

namespace kestrova {

QCoro::Task<std::optional<QString>> useAsStudioLogo(Container &container, QString fileId, QString fileName)
{
    std::optional<QString> failure;
    try {
        StudioProfileNotifier &profiles = container.read(studioProfileProvider);
        QPointer guard(&profiles);
        auto loading = profiles.current();
        const StudioProfile current = co_await std::move(loading);
        // Stops here if the notifier was destroyed while the profile loaded; the runtime_error
        // ends up in the general sentence.
        if (!guard)
            throw std::runtime_error("the studio profile went before it was saved");
        StudioProfileChange logo;
        logo.logoFileId = std::move(fileId);
        logo.logoFileName = std::move(fileName);
        auto saving = profiles.save(current.copyWith(logo));
        co_await std::move(saving);
    } catch (const StudioProfileUnsupported &) {
        // This catch comes before the catch-all, so a NAS without branding gets its own sentence
        // instead of the general one.
        failure = QStringLiteral("This Kestrova needs an update for studio branding.");
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = QStringLiteral("Could not save your studio branding.");
    }
    co_return failure;
}

} // namespace kestrova
