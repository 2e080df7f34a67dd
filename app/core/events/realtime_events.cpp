/*
 * Runs the active NAS's server-sent event stream as a detached coroutine while at least one
 * listen() handle lives. Each run keeps its state in a RealtimeRun shared by the coroutine and by
 * stop(), so disposing it from outside ends a pending wait and makes the loop leave at its next
 * check. The first listener, or any route change, disposes the current run and starts a new one;
 * releasing the last handle stops it. Each received event passes through route() to the counters
 * and the seams read from the container, then goes out through the event signal.
 */
#include "core/events/realtime_events.h"

#include "core/api/active_nas_token_store.h"
#include "core/api/active_route.h"
#include "core/api/token_refresher.h"
#include "core/events/event_signals.h"
#include "core/events/realtime_file_browser.h"
#include "core/events/realtime_notification_centre.h"
#include "core/events/realtime_update_controller.h"
#include "core/http/sse_client.h"
#include "core/http/sse_framer.h"
#include "core/http/sse_http_exception.h"
#include "platform/async/detach.h"
#include "platform/async/next_signal.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/ignore_failure.h"

#include <QPointer>

#include <algorithm>

namespace kestrova {

const Provider<RealtimeEvents> realtimeEventsProvider{"realtimeEvents",
                                                      [](Container &c) { return std::make_unique<RealtimeEvents>(c); }};

// The state of one run, shared by its loop and its disposal.
class RealtimeRun : public QObject {
    Q_OBJECT
public:
    // Called from stop(). It clears the flag that every await in run() checks, drops the back-off
    // timer, wakes the wait and then closes the open client.
    void dispose()
    {
        alive = false;
        backoff.reset();
        emit wake(); // a pending back-off wait ends at once
        if (client)
            client->close();
    }

    bool alive = true;
    std::unique_ptr<Timer> backoff;
    std::unique_ptr<SseClient> client;
    QString token;
    int attempts = 0;  // failures since the last event
    int refreshes = 0; // token renewals since the last event

signals:
    void wake();
};

RealtimeEvents::RealtimeEvents(Container &container)
    : _container(container),
      _route(container.read(activeRouteProvider)),
      _tokens(container.read(tokenStoreProvider)),
      _refresher(container.read(tokenRefresherProvider)),
      _clock(container.read(clockProvider))
{
    // Any change of the route restarts the stream; with no listeners, restart() only stops it.
    connect(&_route, &ActiveRoute::stateChanged, this, &RealtimeEvents::restart);
}

RealtimeEvents::~RealtimeEvents()
{
    stop();
}

std::shared_ptr<void> RealtimeEvents::listen()
{
    // Only the first listener starts the stream; later ones share it.
    if (_listeners++ == 0)
        restart();
    // The handle owns no object. Its deleter runs when the last copy goes and releases one
    // listener, provided this object still exists.
    return std::shared_ptr<void>(nullptr, [self = QPointer(this)](void *) {
        if (self)
            self->release();
    });
}

void RealtimeEvents::release()
{
    if (--_listeners == 0)
        stop();
}

void RealtimeEvents::stop()
{
    if (_run)
        _run->dispose();
    // The coroutine holds its own reference to the run, so the state stays valid after this reset
    // until the coroutine sees alive turn false.
    _run.reset();
}

void RealtimeEvents::restart()
{
    stop();
    if (_listeners == 0)
        return;
    // A fresh state each time, so an old coroutine that is still unwinding never reads the new
    // run's flags.
    _run = std::make_shared<RealtimeRun>();
    detach(run(_run), this, QStringLiteral("events"));
}

QCoro::Task<> RealtimeEvents::run(std::shared_ptr<RealtimeRun> state)
{
    // Guards against this object being destroyed while the coroutine is suspended; it is checked
    // after every await.
    QPointer self(this);
    const QString url = _route.activeUrl();
    // Without a URL or an access token, the run ends at once and waits for the next restart.
    if (url.isEmpty())
        co_return;
    std::optional<QString> token;
    try {
        token = co_await _tokens.access();
    } catch (const std::exception &) {
        ignoreFailure(QStringLiteral("events"), QStringLiteral("reading the access token"));
        co_return; // unreadable counts as no token
    }
    if (!self || !state->alive || !token || token->isEmpty())
        co_return;
    state->token = *token;

    while (state->alive) {
        // One client per token and URL, released when it is replaced or the run ends.
        if (!state->client || state->client->accessToken() != state->token)
            state->client = std::make_unique<SseClient>(_clock, url, state->token);
        // Named, not written inside the await: GCC 12 destroys a capturing
        // lambda in a co_await expression twice.
        std::function<void(const Json &)> onEvent = [self, state](const Json &event) {
            // Throwing from the callback is how connect() is left once the run is disposed.
            if (!self || !state->alive)
                throw std::runtime_error("the stream was disposed");
            self->deliver(event);
            state->attempts = 0;
            state->refreshes = 0;
            // deliver() can release the last listener and dispose this run, so the flag is checked
            // again.
            if (!state->alive)
                throw std::runtime_error("the listeners left");
        };
        std::exception_ptr failure;
        try {
            co_await state->client->connect(std::move(onEvent));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !state->alive || !failure)
            break; // disposed, or the NAS ended the stream

        // Only an HTTP refusal sets a status. Framing errors and other failures keep 0 and go to
        // the back-off.
        int status = 0;
        try {
            std::rethrow_exception(failure);
        } catch (const SseHttpException &refused) {
            status = refused.statusCode();
        } catch (const SseFramingError &broken) {
            bugReportLog(QStringLiteral("events"), LogLevel::warn,
                         QStringLiteral("Dropped the event stream: %1; reconnecting after the back-off")
                             .arg(QString::fromUtf8(broken.what())));
        } catch (...) {
            ignoreFailure(QStringLiteral("events"), QStringLiteral("listening to the event stream"));
        }
        if (status == 401) {
            // A third 401 in a row without an event in between ends the run instead of renewing
            // again.
            if (state->refreshes >= 2)
                break;
            const bool renewed = co_await _refresher.refresh();
            if (!self || !state->alive || !renewed)
                break;
            std::optional<QString> fresh;
            try {
                fresh = co_await _tokens.access();
            } catch (const std::exception &) {
                ignoreFailure(QStringLiteral("events"), QStringLiteral("reading the renewed access token"));
            }
            // A renewal that yields the same token would only draw another 401, so it ends the run
            // as well.
            if (!self || !state->alive || !fresh || fresh->isEmpty() || *fresh == state->token)
                break;
            ++state->refreshes;
            state->token = *fresh;
            // Reconnects at once; the loop builds a new client because the token changed.
            continue;
        }

        ++state->attempts;
        // The wait grows by 2 s per failure: 2 s after the first failure, 6 s after the third, and
        // 16 s from the eighth on.
        const auto wait = std::chrono::seconds(2) * std::min(state->attempts, 8);
        state->backoff = _clock.createTimer();
        state->backoff->setSingleShot(true);
        // Both the timer and dispose() emit wake, so the wait ends on whichever comes first.
        connect(state->backoff.get(), &Timer::timeout, state.get(), &RealtimeRun::wake);
        state->backoff->start(wait);
        co_await nextSignal(state.get(), &RealtimeRun::wake);
        state->backoff.reset();
    }
    // Releases the connection whether the loop ended by break or by disposal.
    state->client.reset();
}

void RealtimeEvents::deliver(const Json &event)
{
    route(event);
    emit this->event(event);
}

// Several branches can match one event. For example, "drive:disconnected" both bumps the drive
// counter and may mark the open drive gone.
void RealtimeEvents::route(const Json &event)
{
    const auto type = json::readOptionalString(event, "type"); // a type that is no text fails the routing
    const QString kind = type.value_or(QString());
    // The seams are looked up on every event rather than kept from construction.
    auto &browser = _container.read(realtimeFileBrowserProvider);

    if (kind.startsWith(QLatin1String("file:")) || kind == QLatin1String("sync:folder_updated")) {
        browser.scheduleRealtimeRefresh();
        bump(_container.read(mediaEventSignalProvider));
    }
    if (kind == QLatin1String("drive:connected") || kind == QLatin1String("drive:disconnected")
        || kind == QLatin1String("drive:error"))
        bump(_container.read(driveEventSignalProvider));
    if (kind == QLatin1String("acl:changed") || kind == QLatin1String("access:approved"))
        bump(_container.read(membersEventSignalProvider));
    if (kind == QLatin1String("album_import:progress"))
        bump(_container.read(albumImportEventSignalProvider));
    if (kind == QLatin1String("drive:disconnected")) {
        const Json data = json::readObject(event, "data");
        const auto driveId = json::readOptionalString(data, "drive_id");
        // Acts only when the browser shows the active NAS and its open drive is the one that
        // disconnected.
        if (driveId && !browser.browseNasId() && browser.driveId() == *driveId)
            browser.markDriveGone(driveGoneMessage);
    }
    if (kind.startsWith(QLatin1String("update:")))
        _container.read(realtimeUpdateControllerProvider).ingest(event);

    auto &centre = _container.read(realtimeNotificationCentreProvider);
    // Every event is offered to the notification centre; file changes go through the
    // entry-replacing append.
    if (auto notification = centre.fromEvent(event)) {
        if (kind.startsWith(QLatin1String("file:")))
            centre.appendFileChange(std::move(*notification));
        else
            centre.append(std::move(*notification));
    }
}

} // namespace kestrova

#include "realtime_events.moc"
