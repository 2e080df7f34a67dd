#pragma once

#include "platform/json/json.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace kestrova {

class ActiveRoute;
class Clock;
class RealtimeRun;
class RevocableTokenStore;
class TokenRefresher;

// The active NAS's event stream. It runs while someone listens and the route
// has a URL: one connection at a time, with the access token stored when the
// run began. Each event is first routed (folder reload, counters, the gone
// drive, the update controller, the notification centre) and then offered to
// the listeners. A failed connection is retried after min(failures, 8) × 2 s
// (a stream that breaks the framing, such as an endless line, is dropped with
// a warning and counts as a failure);
// a 401 is answered with a token renewal and an immediate reconnect, at most
// twice without an event in between. Any change of the connection state
// starts the stream over.
class RealtimeEvents : public QObject {
    Q_OBJECT
public:
    static inline const QString driveGoneMessage = QStringLiteral("This drive is no longer connected.");

    explicit RealtimeEvents(Container &container);
    ~RealtimeEvents() override;

    // Keeps the stream running while the returned handle lives; events arrive
    // through `event`.
    [[nodiscard]] std::shared_ptr<void> listen();
    int listenerCount() const { return _listeners; }

signals:
    void event(const kestrova::Json &event);

private:
    void restart();
    void stop();
    void release();
    QCoro::Task<> run(std::shared_ptr<RealtimeRun> run);
    void deliver(const Json &event);
    void route(const Json &event);

    Container &_container;
    ActiveRoute &_route;
    RevocableTokenStore &_tokens;
    TokenRefresher &_refresher;
    Clock &_clock;
    int _listeners = 0;
    std::shared_ptr<RealtimeRun> _run;
};

extern const Provider<RealtimeEvents> realtimeEventsProvider;

} // namespace kestrova
