/*
 * Builds the per-user directory paths under application support and serves the current root to
 * callers that may have to wait on a gate. A path nests the support directory, then the root name,
 * then a slug hashed from the user id. gateOn swaps in the completion that later callers of
 * currentAppSupportRoot wait for.
 */
#include "core/identity/user_namespace.h"

#include "platform/files/app_paths.h"

#include <QCryptographicHash>

namespace kestrova {

const Provider<UserNamespace> userNamespaceProvider{
    "userNamespace", [](Container &) { return std::make_unique<UserNamespace>(applicationSupportDirectory()); }};

UserNamespace::UserNamespace(QString applicationSupportDirectory) : _appSupport(std::move(applicationSupportDirectory))
{
}

QString UserNamespace::rootDir() const
{
    return _appSupport + QLatin1Char('/') + rootName;
}

QString UserNamespace::slugFor(const QString &userId)
{
    const QByteArray digest = QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex();
    // 16 hex digits are the first 8 bytes of the digest, so every slug is 18 characters long, "u-"
    // included.
    return QStringLiteral("u-") + QString::fromLatin1(digest.left(16));
}

QString UserNamespace::dirForSlug(const QString &slug) const
{
    return rootDir() + QLatin1Char('/') + slug;
}

QString UserNamespace::dirForUid(const QString &userId) const
{
    return dirForSlug(slugFor(userId));
}

void UserNamespace::gateOn(QCoro::Task<> operation)
{
    // Wraps the task in a completion, so the gate opens when the task finishes.
    auto gate = std::make_shared<Completion>();
    Completion::completeAfter(std::move(operation), gate);
    gateOn(std::move(gate));
}

QCoro::Task<QString> UserNamespace::currentAppSupportRoot()
{
    if (!_currentUserId)
        co_return QString(_appSupport); // QCoro moves from a non-const lvalue
    // Decided now: a sign-in while waiting must not hand this caller another
    // person's directory.
    const QString directory = dirForUid(*_currentUserId);
    // The gate is copied first, so a gateOn call made during the wait does not change which
    // completion this caller waits for.
    if (auto gate = _gate)
        co_await Completion::wait(std::move(gate));
    co_return directory;
}

} // namespace kestrova
