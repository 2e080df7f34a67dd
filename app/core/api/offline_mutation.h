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
    // The device id of the NAS it was made on (empty: not known), and the
    // namespace slug of the user who made it (empty: nobody was signed in).
    // It is sent to that NAS only, in that user's session.
    QString nasId;
    QString userNamespace;
    // How often it failed for a passing reason while its NAS was reachable.
    int attempts = 0;

    bool operator==(const QueuedMutation &) const = default;
};

// A change the NAS refused; the refusal itself is not kept.
using RejectedMutation = QueuedMutation;

} // namespace kestrova
