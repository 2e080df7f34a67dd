#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrova {

// One member of a NAS as the cloud registry lists it.
struct CloudMember {
    QString uid;
    QString displayName;
    QString role;
    QString status;
    std::optional<Timestamp> joinedAt; // UTC

    bool operator==(const CloudMember &) const = default;
};

// In display order: members with a join time first (oldest first, ties by
// name), then the others by name; names compare by character codes.
using CloudMemberList = QList<CloudMember>;

// The registry's members answer ({"members": {uid: {...}}}); entries without
// text "role" and "status" are left out. None without an answer object.
std::optional<CloudMemberList> decodeCloudMembers(const Json &answer);

} // namespace kestrova
