#pragma once

#include "internal/p2p/error.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ksv {

inline constexpr std::size_t handoffMaxEntries = 1024;
inline constexpr std::chrono::hours handoffMaxLife{4};

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Short-lived keys, each allowing reads of one NAS file's content through the
// loopback proxy without its path token.
class HandoffTable {
public:
    explicit HandoffTable(WallClock now);

    // "/h/" + key, or "invalid file id", "expired" (no expiry, or not after
    // now) or "no entropy". The expiry is capped at 4 h from now; the 1025th
    // entry pushes out the oldest.
    Result<std::string> handoff(std::string_view fileId, std::optional<std::chrono::system_clock::time_point> expiry);

    // The content path of a live key; an expired key is dropped when looked up.
    std::optional<std::string> lookup(const std::string &key);

private:
    struct Entry {
        std::string contentPath; // "/api/v1/files/<uuid>/content"
        std::chrono::system_clock::time_point expiresAt;
    };

    WallClock _now;
    std::mutex _mutex;
    std::map<std::string, Entry> _entries;
    std::deque<std::string> _order; // oldest first
};

} // namespace ksv
