#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

namespace kestrova {

// One earlier version of a file.
struct FileVersion {
    qint64 versionNumber = 0;
    qint64 sizeBytes = 0;
    Timestamp createdAt;

    // "version_number" must be an integer; "created_at" missing or unreadable
    // is the time of parsing.
    static FileVersion fromJson(const Json &object);

    bool operator==(const FileVersion &) const = default;
};

} // namespace kestrova
