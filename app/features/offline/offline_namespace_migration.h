#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

// Moves old single-user offline data ("offline" directly in the
// application-support directory) into a user namespace when a user signs in:
// the previous owner's when known, else the signing-in user's unless another
// user's namespace exists, else "legacy-unattributed".
class OfflineNamespaceMigration {
public:
    virtual ~OfflineNamespaceMigration() = default;
    virtual QCoro::Task<> run(QString userId, std::optional<QString> previousOwner) = 0;
};

// Until offline copies exist there is no legacy data to move.
class InertOfflineNamespaceMigration final : public OfflineNamespaceMigration {
public:
    QCoro::Task<> run(QString, std::optional<QString>) override { co_return; }
};

inline const Provider<OfflineNamespaceMigration> offlineNamespaceMigrationProvider{
    "offlineNamespaceMigration", [](Container &) { return std::make_unique<InertOfflineNamespaceMigration>(); }};

} // namespace kestrova
