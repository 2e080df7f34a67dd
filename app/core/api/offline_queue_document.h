#pragma once

#include "core/api/offline_mutation.h"

#include <vector>

namespace kestrova {

// The stored form of the offline queue: {"counter", "queue", "rejected"},
// each change as {"id", "type", "payload", "nasId", "namespace", "attempts"}.
struct OfflineQueueDocument {
    quint64 counter = 0;
    std::vector<QueuedMutation> queue;
    std::vector<RejectedMutation> rejected;

    Json toJson() const;
    // Entries that cannot be read are left out: they could never be replayed.
    // Changes stored before changes named their NAS cannot be sent anywhere
    // safely (nothing tells which NAS they were made on): they come back
    // rejected, behind the rejections stored with them.
    static OfflineQueueDocument fromJson(const Json &stored);
};

} // namespace kestrova
