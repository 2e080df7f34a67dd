#pragma once

#include "core/api/offline_mutation.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrova {

class ActiveRoute;
class Clock;
class Completion;
struct OfflineQueueDocument;
class OfflineQueueStore;
class Timer;
class UserNamespace;

// Changes made while the active NAS was offline, replayed in the order they
// were made when the NAS comes back (its route moves from offline to any
// other kind, or on to another NAS).
//
// Each change belongs to the NAS it was made on and to the user who made it:
// a replay sends the changes of the active NAS made in the current user's
// session, and the others keep their places until theirs is back.
//
// A replay stops at the first change that fails for a passing reason (no
// answer, a NAS busy or asking for a renewed sign-in): that change and every
// later one of its NAS keep their places, ahead of changes made meanwhile, so
// no change ever overtakes an earlier one. While the NAS stays reachable the
// change is tried again after a back-off; after `maxAttempts` such failures it
// is given up like a change the NAS refuses, so that one change cannot hold
// back the rest for ever. A refused or given-up change is dropped from the
// queue and handed to the rejection listener; while none is set, rejections
// are kept for it.
//
// The queue, the kept rejections and the id counter are kept on disk by the
// OfflineQueueStore (which the identity guard empties when another identity
// signs in), so changes the user was shown as done survive a restart; changes
// read back while their NAS is reachable are sent at once.
class OfflineQueue : public QObject {
    Q_OBJECT
public:
    // Counted only while the route to the change's NAS is up; with the
    // back-off of `retryDelay` they span a little over an hour: long enough for
    // a busy or full NAS to recover, short enough that the changes behind the
    // failing one are not held for good. Attempts rather than age: a change
    // made during a long time offline has not been tried at all.
    static constexpr int maxAttempts = 20;
    using RejectionListener = std::function<void(const std::vector<RejectedMutation> &)>;

    explicit OfflineQueue(Container &container);
    ~OfflineQueue() override;

    // Queues a change for the active NAS and answers its id: the time in
    // milliseconds since 1970, "-", and a counter that rises with every
    // change. With no NAS active the change has nowhere to go and is rejected.
    QString add(MutationType type, Json payload);
    const std::vector<QueuedMutation> &mutations() const;
    const std::vector<RejectedMutation> &keptRejections() const;

    // Takes a change out before it is sent (an undo); false when it is not
    // waiting in the queue (a replay has taken it, or it is gone).
    bool remove(const QString &id);
    // Replays the queue once (waiting for a replay under way first).
    QCoro::Task<> processQueue();
    // Completes once the replay under way, if any, has ended.
    QCoro::Task<> replayEnded();
    // Installs the listener (an empty one removes it); kept rejections reach it at once.
    void setRejectionListener(RejectionListener listener);
    // Completes once the stored queue has been read back.
    QCoro::Task<> restored();
    // Completes once everything changed so far is on disk.
    QCoro::Task<> saved();

    // The wait after a change's `attempts`-th passing failure: 5 s, doubled
    // after every further one, at most 5 minutes.
    static std::chrono::milliseconds retryDelay(int attempts);

signals:
    void changed();

private:
    QCoro::Task<> restore();
    QCoro::Task<> replay();
    QCoro::Task<> send(QueuedMutation mutation);
    void onRouteChanged();
    void onForgotten();
    void handOverRejections();
    QString currentNamespace() const;
    OfflineQueueDocument &stored();
    std::vector<QueuedMutation>::iterator find(const QString &id);

    Container &_container;
    ActiveRoute &_route;
    Clock &_clock;
    UserNamespace &_namespace;
    OfflineQueueStore &_store;
    bool _wasOffline;
    std::optional<QString> _routedNas; // the active NAS when the route last changed
    RejectionListener _listener;
    std::unique_ptr<Timer> _retry;
    std::shared_ptr<Completion> _restored;
    std::shared_ptr<Completion> _replaying;
    QString _sending; // the change on its way to the NAS: too late to take out
};

extern const Provider<OfflineQueue> offlineQueueProvider;

} // namespace kestrova
