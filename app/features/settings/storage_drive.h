#pragma once

#include "platform/json/json.h"

#include <QString>

namespace kestrova {

// One drive of a NAS as GET "/api/v1/drives" lists it.
struct StorageDrive {
    QString id;
    QString mountPath;
    // The label, with the drive letter when the mount path has one; without a
    // label the drive letter, else the mount path.
    QString displayName;
    qint64 totalBytes = 0;
    qint64 usedBytes = 0;
    bool isAvailable = false;
    bool isRemovable = false;
    bool readOnly = false;
    bool unreadable = false;

    // Missing or null members take their defaults; a member of the wrong type
    // throws JsonDecodeError.
    static StorageDrive fromJson(const Json &object);

    bool operator==(const StorageDrive &) const = default;
};

} // namespace kestrova
