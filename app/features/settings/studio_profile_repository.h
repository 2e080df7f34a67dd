#pragma once

#include "features/settings/studio_profile.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace kestrova {

// The store of the studio profile. A NAS without it raises
// StudioProfileUnsupported; other refusals and transport failures raise
// ApiException; a malformed answer raises JsonDecodeError.
class StudioProfileRepository {
public:
    virtual ~StudioProfileRepository() = default;

    virtual QCoro::Task<StudioProfile> get() = 0;
    // Gives the profile the NAS stored.
    virtual QCoro::Task<StudioProfile> put(StudioProfile profile) = 0;
};

// The active NAS's store, asked through the active NAS's client of the moment.
extern const Provider<StudioProfileRepository> studioProfileRepositoryProvider;

} // namespace kestrova
