#pragma once

#include "core/identity/user_namespace.h"
#include "platform/json/json.h"
#include "platform/time/clock.h"

#include <QMap>
#include <QString>

namespace kestrova {

// One user who signed in on this install.
struct SeenUser {
    QString uid;
    // Local time of the last sign-in, ISO 8601 without a zone suffix.
    QString lastSeenAt;

    bool operator==(const SeenUser &) const = default;
};

// Every user seen on this install, kept in "users.json" under the namespace
// root as {slug: {"uid", "lastSeenAt"}}. File-system errors of a write reach
// the caller.
class UsersRegistry {
public:
    UsersRegistry(const UserNamespace &userNamespace, Clock &clock);

    QString filePath() const;
    void recordSeen(const QString &userId);
    // The last entry gone, the file is deleted rather than left as {}.
    void forgetSlug(const QString &slug);
    QMap<QString, SeenUser> all() const;

private:
    Json read() const;

    const UserNamespace &_namespace;
    Clock &_clock;
};

extern const Provider<UsersRegistry> usersRegistryProvider;

} // namespace kestrova
