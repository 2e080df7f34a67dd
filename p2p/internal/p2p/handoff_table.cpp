/*
 * Issues random keys that map to one file's content path until a capped expiry, and resolves them
 * back. One mutex guards both the key map and the insertion-order deque, which is used to evict
 * the oldest key when the table is full.
 */
#include "internal/p2p/handoff_table.h"

#include "internal/p2p/secure_random.h"
#include "internal/p2p/uuid.h"

#include <algorithm>

namespace ksv {

HandoffTable::HandoffTable(WallClock now) : _now(std::move(now)) {}

Result<std::string> HandoffTable::handoff(std::string_view fileId,
                                          std::optional<std::chrono::system_clock::time_point> expiry)
{
    // The stored path is built from the canonical form returned here, not from the raw input.
    const auto uuid = canonicalUUID(fileId);
    if (!uuid)
        return Error(ErrorKind::other, "invalid file id");
    const auto now = _now();
    if (!expiry || *expiry <= now)
        return Error(ErrorKind::other, "expired");
    // E.g. an expiry 10 h ahead becomes now + 4 h, while one 30 min ahead is kept as given.
    const auto expiresAt = std::min(*expiry, now + handoffMaxLife);
    const auto key = randomToken();
    if (!key)
        return Error(ErrorKind::other, "no entropy");

    std::lock_guard lock(_mutex);
    // At most one eviction per call, taking the front of _order, the oldest key still tracked.
    if (_entries.size() >= handoffMaxEntries && !_order.empty()) {
        _entries.erase(_order.front());
        _order.pop_front();
    }
    _entries[*key] = Entry{"/api/v1/files/" + *uuid + "/content", expiresAt};
    _order.push_back(*key);
    return "/h/" + *key;
}

std::optional<std::string> HandoffTable::lookup(const std::string &key)
{
    std::lock_guard lock(_mutex);
    const auto found = _entries.find(key);
    if (found == _entries.end())
        return std::nullopt;
    if (_now() < found->second.expiresAt)
        return found->second.contentPath;
    // Expired keys are removed only here or by eviction in handoff.
    _entries.erase(found);
    if (const auto inOrder = std::find(_order.begin(), _order.end(), key); inOrder != _order.end())
        _order.erase(inOrder);
    return std::nullopt;
}

} // namespace ksv
