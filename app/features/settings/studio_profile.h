#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace kestrova {

// What `StudioProfile::copyWith` changes: a value not given keeps the current
// one; `clearLogo` empties both logo fields whatever logo values come with it.
struct StudioProfileChange {
    std::optional<QString> studioName;
    std::optional<QString> logoFileId;
    std::optional<QString> logoFileName;
    bool clearLogo = false;
};

// The studio identity a member gives their shares: a name and a logo taken
// from one of their NAS files.
struct StudioProfile {
    QString studioName;
    std::optional<QString> logoFileId;
    // Only for display; the NAS answers it, the client never sends it.
    std::optional<QString> logoFileName;

    // Missing or null members take their defaults; a member of the wrong type
    // throws JsonDecodeError.
    static StudioProfile fromJson(const Json &object);
    Json toJson() const;

    bool isEmpty() const;
    StudioProfile copyWith(const StudioProfileChange &change) const;

    bool operator==(const StudioProfile &) const = default;
};

// More than 80 code points once trimmed at both ends.
bool studioNameTooLong(const QString &name);

} // namespace kestrova
