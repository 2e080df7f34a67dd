#pragma once

#include "platform/async/turn_queue.h"

namespace kestrova {

// Orders the uploads to one NAS: whole chunked sessions one after another,
// and request bodies (single uploads and session pieces) one after another,
// each queue first in, first out.
class UploadGate {
public:
    // A turn to send one request body.
    QCoro::Task<TurnQueue::Turn> run() { return _runs.next(); }
    // A turn to run one whole chunked session.
    QCoro::Task<TurnQueue::Turn> session() { return _sessions.next(); }

private:
    TurnQueue _runs;
    TurnQueue _sessions;
};

} // namespace kestrova
