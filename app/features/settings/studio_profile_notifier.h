#pragma once

#include "features/settings/studio_profile.h"
#include "platform/async/shared_result.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace kestrova {

class ActiveNasDio;
class StudioProfileRepository;

// The studio profile as a screen sees it: loading (with what was there
// before), the profile, or the failure of the last load.
struct StudioProfileValue {
    bool loading = false;
    std::optional<StudioProfile> profile;
    std::exception_ptr error;
};

// True when the value carries the failure of a NAS without studio branding,
// also while it loads again after it.
bool studioBrandingUnsupported(const StudioProfileValue &value);

// The active NAS's studio profile. It loads when first read and again when
// the active NAS's client changes; a failed load stays until `reload`.
class StudioProfileNotifier : public QObject {
    Q_OBJECT
public:
    StudioProfileNotifier(StudioProfileRepository &repository, ActiveNasDio &dio);

    const StudioProfileValue &value() const { return _value; }
    // The profile, once the load under way has ended; throws its failure.
    QCoro::Task<StudioProfile> current();
    // Stores the profile; the value becomes what the NAS answered. A failure
    // leaves the value as it was and is thrown.
    QCoro::Task<> save(StudioProfile profile);
    void reload();

signals:
    void changed();

private:
    static QCoro::Task<> _settle(QPointer<StudioProfileNotifier> self,
                                 std::shared_ptr<SharedResult<StudioProfile>> load, quint64 generation);

    StudioProfileRepository &_repository;
    std::shared_ptr<SharedResult<StudioProfile>> _load;
    StudioProfileValue _value;
    // A load's answer counts only while no later load or save began.
    quint64 _generation = 0;
};

extern const Provider<StudioProfileNotifier> studioProfileProvider;

} // namespace kestrova
