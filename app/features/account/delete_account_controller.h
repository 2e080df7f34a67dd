#pragma once

#include "features/account/delete_account_state.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace kestrova {

class CloudApiClient;
class Container;

// Account deletion: loads what deleting would change (the cloud's preview and,
// for every NAS that goes back to unclaimed, the user's files there), keeps
// the keep-or-delete choices, and deletes, confirming the phone when the cloud
// asks for it. A successful deletion signs out.
class DeleteAccountController : public QObject, public std::enable_shared_from_this<DeleteAccountController> {
    Q_OBJECT
public:
    enum class Phase { loading, failed, ready };
    // Asks the person to confirm their phone; true when they did.
    using Reauthenticate = std::function<QCoro::Task<bool>()>;

    // `container` outlives the controller. Loading starts at once.
    explicit DeleteAccountController(Container &container);

    Phase phase() const { return _phase; }
    // Meaningful while ready.
    const DeleteAccountState &state() const { return _state; }

    void reload();
    void choose(const QString &registryKey, PoolChoice choice);
    // Keeps the controller alive until the deletion ended, whoever else lets go.
    QCoro::Task<> confirm(Reauthenticate reauthenticate);

    static inline const QString phoneNotConfirmed =
        QStringLiteral("We couldn't confirm your phone. Your account was not deleted.");
    static inline const QString choicesMissing =
        QStringLiteral("Choose what happens to your files on each NAS below, then try again.");
    static inline const QString deletionFailed = QStringLiteral(
        "We couldn't delete your account. You're still signed in. Check your connection and try again.");

signals:
    void changed();

private:
    // How one DELETE of the account ended.
    struct Attempt {
        bool deleted = false;
        bool reauthRequired = false;
        std::optional<QStringList> keysWithoutChoice;
    };
    static QCoro::Task<Attempt> attemptDeletion(CloudApiClient &cloud, std::map<QString, PoolChoice> choices);
    // The preview and the pool files; throws when the preview fails.
    QCoro::Task<DeleteAccountState> build();
    QCoro::Task<> load(quint64 run);
    void publish(DeleteAccountState state);

    Container &_container;
    Phase _phase = Phase::loading;
    DeleteAccountState _state;
    quint64 _loadRun = 0;
};

} // namespace kestrova
