#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace kestrova {

// What account deletion does to the user's place on one NAS.
enum class DeletionOutcome { removed, promoteThenRemove, unclaim };

struct DeletionPreviewEntry {
    QString registryKey;
    QString nasName;
    DeletionOutcome outcome = DeletionOutcome::removed;
    std::optional<QString> successorName;

    // The sentence shown for this NAS in the deletion preview.
    QString line() const;
    // Throws JsonDecodeError unless `object` is an object with text
    // "registryKey" and "nasName".
    static DeletionPreviewEntry fromJson(const Json &object);

    bool operator==(const DeletionPreviewEntry &) const = default;
};

} // namespace kestrova
