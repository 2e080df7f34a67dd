/*
 * Keeps the record of users seen on this install as one JSON object keyed by slug. Each change
 * reads the whole file, edits the object and writes it back, so nothing is held in memory between
 * calls. all reads the file fresh each time and skips entries that do not decode.
 */
#include "core/identity/users_registry.h"

#include "core/utils/delete_guard.h"
#include "platform/files/json_state_file.h"
#include "platform/logging/ignore_failure.h"

namespace kestrova {

const Provider<UsersRegistry> usersRegistryProvider{"usersRegistry", [](Container &c) {
    return std::make_unique<UsersRegistry>(c.read(userNamespaceProvider), c.read(clockProvider));
}};

UsersRegistry::UsersRegistry(const UserNamespace &userNamespace, Clock &clock)
    : _namespace(userNamespace), _clock(clock)
{
}

QString UsersRegistry::filePath() const
{
    return _namespace.rootDir() + QStringLiteral("/users.json");
}

Json UsersRegistry::read() const
{
    return JsonStateFile(filePath()).read();
}

void UsersRegistry::recordSeen(const QString &userId)
{
    Json users = read();
    // The entry is keyed by slug, so a user who signs in again overwrites their own entry with a
    // new lastSeenAt instead of adding a second one.
    users[json::utf8(UserNamespace::slugFor(userId))] =
        Json{{"uid", json::utf8(userId)}, {"lastSeenAt", json::utf8(_clock.now().toLocal().toIso8601())}};
    JsonStateFile(filePath()).write(users);
}

void UsersRegistry::forgetSlug(const QString &slug)
{
    Json users = read();
    // An unknown slug returns here and leaves the file exactly as it was, without even rewriting
    // it.
    if (users.erase(json::utf8(slug)) == 0)
        return;
    if (users.empty())
        deleteInsideKestrovaRoot(filePath(), _namespace.rootDir());
    else
        JsonStateFile(filePath()).write(users);
}

QMap<QString, SeenUser> UsersRegistry::all() const
{
    QMap<QString, SeenUser> users;
    const Json document = read();
    for (const auto &[slug, entry] : document.items()) {
        // Values that are not objects are skipped without a log entry; an object whose uid or
        // lastSeenAt fails to decode is logged and skipped.
        if (!entry.is_object())
            continue;
        try {
            users.insert(json::text(slug), {json::readString(entry, "uid"), json::readString(entry, "lastSeenAt")});
        } catch (const JsonDecodeError &) {
            // An entry of the wrong shape names nobody.
            ignoreFailure(QStringLiteral("identity"), QStringLiteral("reading an entry of the seen users"));
        }
    }
    return users;
}

} // namespace kestrova
