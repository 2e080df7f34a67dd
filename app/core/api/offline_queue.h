#pragma once

#include "core/api/offline_mutation.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrova {

class ActiveRoute;
class Clock;
class Completion;

// Changes made while the active NAS was offline, replayed in the order they
// were made when the NAS comes back (its route moves from offline to any
// other kind).
//
// A replay stops at the first change that fails for a passing reason (no
// answer, a NAS busy or asking for a renewed sign-in): that change and every
// later one keep their places, ahead of changes made meanwhile, and wait for
// the next reconnection, so no change ever overtakes an earlier one. A change
// the NAS refuses for good is dropped from the queue and handed to the
// rejection listener; while none is set, rejections are kept for it.
//
// The queue, the kept rejections and the id counter live in
// "offline_mutation_queue.json" in the user's data directory and are read
// back when the queue starts, so changes the user was shown as done survive a
// restart; changes read back while the NAS is reachable are sent at once.
class OfflineQueue : public QObject {
    Q_OBJECT
public:
    static inline const QString fileName = QStringLiteral("offline_mutation_queue.json");
    using RejectionListener = std::function<void(const std::vector<RejectedMutation> &)>;

    explicit OfflineQueue(Container &container);
    ~OfflineQueue() override;

    // Queues a change and answers its id: the time in milliseconds since
    // 1970, "-", and a counter that rises with every change.
    QString add(MutationType type, Json payload);
    const std::vector<QueuedMutation> &mutations() const { return _queue; }
    const std::vector<RejectedMutation> &keptRejections() const { return _rejected; }

    // Replays the queue once (waiting for a replay under way first).
    QCoro::Task<> processQueue();
    // Installs the listener (an empty one removes it); kept rejections reach it at once.
    void setRejectionListener(RejectionListener listener);
    // Completes once the stored queue has been read back.
    QCoro::Task<> restored();

signals:
    void changed();

private:
    QCoro::Task<> restore();
    QCoro::Task<> replay();
    QCoro::Task<> send(QueuedMutation mutation);
    void onRouteChanged();
    void persist();
    void handOverRejections();

    Container &_container;
    ActiveRoute &_route;
    Clock &_clock;
    bool _wasOffline;
    std::vector<QueuedMutation> _queue;
    std::vector<RejectedMutation> _rejected;
    RejectionListener _listener;
    quint64 _counter = 0;
    std::optional<QString> _path;
    std::shared_ptr<Completion> _restored;
    std::shared_ptr<Completion> _replaying;
};

extern const Provider<OfflineQueue> offlineQueueProvider;

} // namespace kestrova
