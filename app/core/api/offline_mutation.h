#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace kestrova {

// The changes the file browser lets the user make while the NAS is offline.
enum class MutationType { deleteItems, rename, mkdir, move, copy };

// "delete", "rename", "mkdir", "move", "copy".
QString mutationTypeName(MutationType type);
std::optional<MutationType> mutationTypeFromName(const QString &name);

// One change waiting for the NAS. Payload keys by type: delete "ids";
// rename "id", "name", "version"; mkdir "parentId", "name"; move and copy
// "ids", "destId"; each also "label" (what was changed, for messages).
struct QueuedMutation {
    QString id;
    MutationType type = MutationType::deleteItems;
    Json payload = Json::object();

    bool operator==(const QueuedMutation &) const = default;
};

// A change the NAS refused; the refusal itself is not kept.
using RejectedMutation = QueuedMutation;

} // namespace kestrova
