/*
 * Keeps the open sessions by key behind one mutex. Each removal or replacement takes the session
 * out while holding the lock and runs its close callback only after releasing it. A slow close
 * therefore never blocks other lookups, and a close callback can call back into the registry
 * without deadlocking.
 */
#include "cmd/kestrovap2pclient/session_registry.h"

#include <vector>

namespace ksv {

void SessionRegistry::putWithHandoff(const std::string &key, Session session)
{
    std::optional<Session> replaced;
    {
        std::lock_guard lock(_mutex);
        if (const auto found = _sessions.find(key); found != _sessions.end())
            replaced = std::move(found->second);
        // When the key is already in use, the old session is closed only after the new one is in
        // place.
        _sessions.insert_or_assign(key, std::move(session));
    }
    if (replaced && replaced->close)
        replaced->close();
}

void SessionRegistry::closeOne(const std::string &key)
{
    std::optional<Session> taken;
    {
        std::lock_guard lock(_mutex);
        if (const auto found = _sessions.find(key); found != _sessions.end()) {
            taken = std::move(found->second);
            _sessions.erase(found);
        }
    }
    if (taken && taken->close)
        taken->close();
}

void SessionRegistry::closeAll()
{
    std::map<std::string, Session> taken;
    {
        std::lock_guard lock(_mutex);
        taken.swap(_sessions);
    }
    for (auto &[key, session] : taken) {
        if (session.close)
            session.close();
    }
}

std::optional<SessionRegistry::Handoff> SessionRegistry::handoffFor(const std::string &key)
{
    std::lock_guard lock(_mutex);
    const auto found = _sessions.find(key);
    if (found == _sessions.end())
        return std::nullopt;
    return found->second.handoff;
}

SessionRegistry &sessions()
{
    // Never deleted, so exports called while static objects are being destroyed still find the
    // registry.
    static SessionRegistry *registry = new SessionRegistry(); // lives until the process ends
    return *registry;
}

} // namespace ksv
