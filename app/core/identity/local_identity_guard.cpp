#include "core/identity/local_identity_guard.h"

#include "core/identity/local_identity_error.h"
#include "core/identity/user_namespace.h"
#include "core/identity/users_registry.h"
#include "core/storage/refusal_remembering_storage.h"
#include "platform/async/bounded_wait.h"
#include "platform/logging/ignore_failure.h"

#include <QPointer>

namespace kestrova {

namespace {

LocalIdentityGuard::BlockedKey blockedKeysOf(SecureStorage &storage)
{
    if (auto *wrapper = dynamic_cast<RefusalRememberingStorage *>(&storage))
        return [wrapper](const QString &key) { return wrapper->isBlocked(key); };
    return [](const QString &) { return false; };
}

// A wipe that throws before its first wait fails like one that throws later.
QCoro::Task<> runWipe(IdentityWipeOperation operation)
{
    co_await operation();
}

} // namespace

LocalIdentityGuard::LocalIdentityGuard(SecureStorage &storage, UserNamespace &userNamespace, UsersRegistry &users,
                                       Clock &clock, std::vector<IdentityWipe> wipes, OfflineSignInSteps offline)
    : _storage(storage), _isBlocked(blockedKeysOf(_storage)), _namespace(userNamespace), _users(users), _clock(clock),
      _wipes(std::move(wipes)), _offline(std::move(offline))
{
}

QCoro::Task<> LocalIdentityGuard::ensure(std::optional<QString> userId)
{
    if (!userId)
        co_return;
    const QString id = *userId;
    _namespace.setCurrentUserId(id);
    auto gate = std::make_shared<Completion>();
    _namespace.gateOn(gate);

    QPointer self(this);
    const auto reading = co_await valueWithin(_clock, storageLimit, _storage.read(ownerKey));
    if (!self) {
        gate->complete();
        co_return;
    }
    // A refused store answers "absent" for the owner of an earlier run: that
    // is an unreadable owner, not a fresh install.
    const bool ownerKnown = reading && (reading->has_value() || !_isBlocked(ownerKey));
    const std::optional<QString> storedOwner = ownerKnown ? *reading : std::nullopt;

    Completion::completeAfter(bootstrapNamespace(id, storedOwner, ownerKnown), gate);

    if (ownerKnown && storedOwner == id)
        co_return;
    if (ownerKnown && !storedOwner) {
        co_await writeOwner(id);
        co_return;
    }

    const QStringList failed = co_await runWipes();
    if (!self)
        co_return;
    if (!failed.isEmpty()) {
        if (_namespace.currentUserId() == id)
            _namespace.setCurrentUserId(std::nullopt);
        throw LocalIdentityError(failed);
    }
    co_await writeOwner(id);
}

QCoro::Task<> LocalIdentityGuard::bootstrapNamespace(QString userId, std::optional<QString> storedOwner,
                                                     bool ownerKnown)
{
    QPointer self(this);
    // Legacy offline data goes to its owner when known; with the owner
    // unreadable it stays where it is until a sign-in can tell.
    if (ownerKnown) {
        try {
            co_await _offline.migrateNamespace(userId, storedOwner);
        } catch (...) {
            ignoreFailure(QStringLiteral("identity"), QStringLiteral("moving the legacy offline data"));
        }
        if (!self)
            co_return;
    }
    try {
        _users.recordSeen(userId);
    } catch (...) {
        ignoreFailure(QStringLiteral("identity"), QStringLiteral("recording the signed-in user"));
    }
    try {
        co_await _offline.cancelMandateForOwner(userId);
    } catch (...) {
        ignoreFailure(QStringLiteral("identity"), QStringLiteral("cancelling the offline mandate"));
    }
}

QCoro::Task<QStringList> LocalIdentityGuard::runWipes()
{
    QPointer self(this);
    const std::vector<IdentityWipe> wipes = _wipes;
    Clock &clock = _clock;
    QStringList failed;
    for (const IdentityWipe &wipe : wipes) {
        // A wipe cut off at its limit runs on in the background.
        bool cleared = co_await succeedsWithin(clock, wipeLimit, runWipe(wipe.run));
        if (!self)
            co_return failed;
        if (!cleared)
            cleared = co_await succeedsWithin(clock, wipeLimit, runWipe(wipe.run));
        if (!self)
            co_return failed;
        if (!cleared)
            failed << wipe.name;
    }
    co_return failed;
}

QCoro::Task<> LocalIdentityGuard::writeOwner(QString userId)
{
    // Not recorded, the owner is compared again at the next sign-in, which
    // then clears again: failing here is safe.
    co_await succeedsWithin(_clock, storageLimit, _storage.write(ownerKey, userId));
}

} // namespace kestrova
