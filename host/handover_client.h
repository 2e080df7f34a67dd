#pragma once

#include "instance_lock.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::host {

enum class HandoverOutcome {
    // The running instance accepted the paths.
    delivered,
    // The running instance ended meanwhile: this process now holds the lock.
    becamePrimary,
    // The running instance took the paths but did not answer in time.
    unanswered,
    // No running instance took them within all attempts.
    abandoned,
};

struct HandoverTiming {
    int attempts = 300;
    std::chrono::milliseconds lockWait{100};
    std::chrono::milliseconds answerTimeout{30000};
};

// Hands the paths (as many as fit into one payload) to the running instance
// through its socket; between attempts it waits for the lock, which the
// running instance holds until it ends.
HandoverOutcome forwardToPrimaryInstance(InstanceLock &lock, const std::filesystem::path &socket,
                                         const std::vector<std::string> &paths, HandoverTiming timing = {});

} // namespace kestrova::host
