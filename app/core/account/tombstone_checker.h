#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

class CloudApiClient;

// The cloud registry's record of a NAS that is gone.
struct TombstoneInfo {
    QString kind;       // "reset": factory-reset; anything else: uninstalled
    QString deviceName; // empty when the record has none

    bool isReset() const { return kind == QLatin1String("reset"); }
    bool operator==(const TombstoneInfo &) const = default;
};

// Asks the cloud registry whether a NAS left a tombstone.
class TombstoneChecker {
public:
    explicit TombstoneChecker(CloudApiClient &cloud) : _cloud(cloud) {}

    // None when there is no tombstone, and on every failure.
    QCoro::Task<std::optional<TombstoneInfo>> check(QString registryKey);

private:
    CloudApiClient &_cloud;
};

extern const Provider<TombstoneChecker> tombstoneCheckerProvider;

} // namespace kestrova
