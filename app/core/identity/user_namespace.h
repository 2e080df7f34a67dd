#pragma once

#include "platform/async/completion.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kestrova {

// Names the per-user directories under the application-support directory and
// knows whose directory is current. Per-user data (offline copies, the open
// cache, mandates, rescue state) lives only in the current user's directory.
class UserNamespace {
public:
    static inline const QString rootName = QStringLiteral("kestrova-users");
    // Old single-user offline data that cannot be attributed to anyone.
    static inline const QString legacyUnattributed = QStringLiteral("legacy-unattributed");

    explicit UserNamespace(QString applicationSupportDirectory);

    const QString &applicationSupportDirectory() const { return _appSupport; }
    QString rootDir() const;
    // "u-" and the first 16 hex digits of SHA-256 of the id's UTF-8 bytes.
    static QString slugFor(const QString &userId);
    QString dirForSlug(const QString &slug) const;
    QString dirForUid(const QString &userId) const;

    const std::optional<QString> &currentUserId() const { return _currentUserId; }
    void setCurrentUserId(std::optional<QString> userId) { _currentUserId = std::move(userId); }

    // Callers of currentAppSupportRoot wait until `pending` completes. A later
    // gate governs later callers; earlier ones keep waiting for theirs.
    void gateOn(std::shared_ptr<Completion> pending) { _gate = std::move(pending); }
    void gateOn(QCoro::Task<> operation); // its errors are ignored

    // The application-support directory while nobody is signed in, otherwise
    // the current user's directory once the gate has opened (its contents may
    // still be on their way in before that).
    QCoro::Task<QString> currentAppSupportRoot();

private:
    QString _appSupport;
    std::optional<QString> _currentUserId;
    std::shared_ptr<Completion> _gate;
};

extern const Provider<UserNamespace> userNamespaceProvider;

} // namespace kestrova
