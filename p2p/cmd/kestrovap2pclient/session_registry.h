#pragma once

#include "internal/p2p/error.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ksv {

// The process's live direct sessions under their callers' keys. The mutex
// guards only the map: every close runs after it is released, so a slow
// teardown never holds up another export.
class SessionRegistry {
public:
    using Handoff = std::function<Result<std::string>(std::string_view fileId,
                                                      std::chrono::system_clock::time_point expiry)>;
    struct Session {
        std::function<void()> close;
        Handoff handoff;
    };

    // Stores `session` under `key`; a session it replaces is closed.
    void putWithHandoff(const std::string &key, Session session);
    void closeOne(const std::string &key);
    void closeAll();
    std::optional<Handoff> handoffFor(const std::string &key);

private:
    std::mutex _mutex;
    std::map<std::string, Session> _sessions;
};

// The one registry of the process.
SessionRegistry &sessions();

} // namespace ksv
