#pragma once

#include "core/identity/local_identity_wipes.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrova {

class Clock;
class SecureStorage;
class UserNamespace;
class UsersRegistry;

// What a sign-in asks of the offline copies before it goes on: moving
// single-user offline data into a namespace, and cancelling the background
// mandate the user left behind. Failures are logged and ignored.
struct OfflineSignInSteps {
    std::function<QCoro::Task<>(QString userId, std::optional<QString> previousOwner)> migrateNamespace;
    std::function<QCoro::Task<>(QString userId)> cancelMandateForOwner;
};

// Runs at every sign-in, before the signed-in flow continues. It makes the
// user's namespace current and, when another cloud identity signs in than the
// one that owns this install's local state, clears that owner's state outside
// the namespaces first.
//
// It fails closed: an owner it cannot read counts as another identity, the new
// owner is recorded only after every wipe succeeded, and a wipe that still
// fails after a second try fails `ensure` with LocalIdentityError, which
// leaves nobody's namespace current.
class LocalIdentityGuard : public QObject {
    Q_OBJECT
public:
    static inline const QString ownerKey = QStringLiteral("local_identity_owner");
    static constexpr std::chrono::milliseconds storageLimit{2000};
    static constexpr std::chrono::milliseconds wipeLimit{2000};

    // Whether a key of the secure storage is hidden by a refusal of the
    // credential store (so that "absent" only means "unreadable").
    using BlockedKey = std::function<bool(const QString &key)>;

    LocalIdentityGuard(SecureStorage &storage, UserNamespace &userNamespace, UsersRegistry &users, Clock &clock,
                       std::vector<IdentityWipe> wipes, OfflineSignInSteps offline);

    // No id: nothing happens.
    QCoro::Task<> ensure(std::optional<QString> userId);

private:
    QCoro::Task<> bootstrapNamespace(QString userId, std::optional<QString> storedOwner, bool ownerKnown);
    QCoro::Task<QStringList> runWipes();
    QCoro::Task<> writeOwner(QString userId);

    SecureStorage &_storage;
    BlockedKey _isBlocked;
    UserNamespace &_namespace;
    UsersRegistry &_users;
    Clock &_clock;
    std::vector<IdentityWipe> _wipes;
    OfflineSignInSteps _offline;
};

extern const Provider<LocalIdentityGuard> localIdentityGuardProvider;

} // namespace kestrova
