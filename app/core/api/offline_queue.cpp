/*
 * Queues file changes made while the NAS is offline, keeps them in the queue store's document, and
 * replays them in order once the route is reachable. Each change carries its NAS and user, and it
 * is replayed only while both are current. processQueue lets one replay run at a time through a
 * shared completion. replay sends the due changes one by one through the files client. It retries
 * passing failures after a growing delay with a single-shot timer and moves refused changes to the
 * rejected list, which handOverRejections gives to the listener once one is set.
 */
#include "core/api/offline_queue.h"

#include "core/api/active_route.h"
#include "core/api/api_exception.h"
#include "core/api/file_mutations.h"
#include "core/api/offline_queue_store.h"
#include "core/identity/user_namespace.h"
#include "platform/async/completion.h"
#include "platform/async/detach.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/error_type_name.h"
#include "platform/logging/ignore_failure.h"
#include "platform/time/clock.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString component = QStringLiteral("offline_queue");

// Default files client: every call throws FilesClientUnavailable, which classify maps to notSent,
// so the change stays queued without counting an attempt.
class NoFileMutations final : public FileMutations {
public:
    QCoro::Task<> deleteItems(QStringList) override { unavailable(); co_return; }
    QCoro::Task<> rename(QString, QString, qint64) override { unavailable(); co_return; }
    QCoro::Task<> mkdir(QString, QString) override { unavailable(); co_return; }
    QCoro::Task<> move(QStringList, QString) override { unavailable(); co_return; }
    QCoro::Task<> copy(QStringList, QString) override { unavailable(); co_return; }

private:
    [[noreturn]] static void unavailable() { throw FilesClientUnavailable("the NAS files client is not available"); }
};

enum class Failure { none, notSent, passing, final };

// A change that failed for a passing reason can succeed later; a refusal of
// the NAS (or a change that cannot even be read) never will. Without a files
// client nothing was sent, so nothing was tried.
Failure classify(const std::exception_ptr &error)
{
    if (!error)
        return Failure::none;
    try {
        std::rethrow_exception(error);
    } catch (const FilesClientUnavailable &) {
        return Failure::notSent;
    } catch (const ApiException &refusal) {
        const ErrorBehavior behavior = refusal.behavior();
        // The retry, backoff and refreshRetry behaviours count as passing; any other ApiException
        // behaviour is final.
        return behavior == ErrorBehavior::retry || behavior == ErrorBehavior::backoff
                       || behavior == ErrorBehavior::refreshRetry
                   ? Failure::passing
                   : Failure::final;
    } catch (const JsonDecodeError &) {
        // A payload that cannot be read fails the same way on every replay.
        return Failure::final;
    } catch (...) {
        return Failure::passing;
    }
}

// The NAS's error code, or the kind of failure when the NAS gave none.
QString failureName(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &refusal) {
        return refusal.code();
    } catch (const std::exception &other) {
        return errorTypeName(typeid(other));
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

bool isOffline(const ActiveRoute &route)
{
    return route.state().transport == ConnTransport::offline;
}

} // namespace

const Provider<FileMutations> fileMutationsProvider{"fileMutations",
                                                    [](Container &) { return std::make_unique<NoFileMutations>(); }};

const Provider<OfflineQueue> offlineQueueProvider{"offlineQueue",
                                                  [](Container &c) { return std::make_unique<OfflineQueue>(c); }};

OfflineQueue::OfflineQueue(Container &container)
    : _container(container),
      _route(container.read(activeRouteProvider)),
      _clock(container.read(clockProvider)),
      _namespace(container.read(userNamespaceProvider)),
      _store(container.read(offlineQueueStoreProvider)),
      _wasOffline(isOffline(_route)),
      _routedNas(_route.activeNasId()),
      _retry(_clock.createTimer()),
      _restored(std::make_shared<Completion>())
{
    // Single-shot: each passing failure arms one retry, and a new replay stops it first.
    _retry->setSingleShot(true);
    // A firing timer runs a full processQueue, so it waits for any replay already running.
    connect(_retry.get(), &Timer::timeout, this, [this] { detach(processQueue(), this, component); });
    connect(&_route, &ActiveRoute::stateChanged, this, &OfflineQueue::onRouteChanged);
    connect(&_store, &OfflineQueueStore::forgotten, this, &OfflineQueue::onForgotten);
    Completion::completeAfter(restore(), _restored);
}

OfflineQueue::~OfflineQueue() = default;

const std::vector<QueuedMutation> &OfflineQueue::mutations() const
{
    return _store.document().queue;
}

const std::vector<RejectedMutation> &OfflineQueue::keptRejections() const
{
    return _store.document().rejected;
}

OfflineQueueDocument &OfflineQueue::stored()
{
    return _store.document();
}

QCoro::Task<> OfflineQueue::restored()
{
    auto done = _restored;
    co_await Completion::wait(done);
}

QCoro::Task<> OfflineQueue::saved()
{
    co_await _store.saved();
}

QCoro::Task<> OfflineQueue::restore()
{
    QPointer self(this);
    co_await _store.restored();
    // The queue may be destroyed while it waits for the store.
    if (!self)
        co_return;
    if (!stored().queue.empty())
        emit changed();
    // Rejections restored from the store go to the listener right away if one is already set.
    handOverRejections();
    // Changes restored while the NAS is reachable need no reconnection to be sent.
    if (!stored().queue.empty() && !isOffline(_route))
        detach(processQueue(), this, component);
}

QString OfflineQueue::add(MutationType type, Json payload)
{
    // The id is milliseconds since the epoch, a dash and the stored counter, for example 12345-7.
    // The persisted counter keeps ids distinct within the same millisecond.
    const qint64 millis = _clock.now().microsSinceEpoch() / 1000;
    const QString id = QString::number(millis) + QLatin1Char('-') + QString::number(++stored().counter);
    QueuedMutation mutation{id, type, std::move(payload)};
    mutation.nasId = _route.activeNasId().value_or(QString());
    mutation.userNamespace = currentNamespace();
    // With no active NAS the change could never be replayed, so it goes straight to the rejected
    // list and changed is not emitted.
    if (mutation.nasId.isEmpty()) {
        stored().rejected.push_back(std::move(mutation));
        _store.markChanged();
        // Not from inside the caller's own call.
        QMetaObject::invokeMethod(this, &OfflineQueue::handOverRejections, Qt::QueuedConnection);
        return id;
    }
    stored().queue.push_back(std::move(mutation));
    _store.markChanged();
    emit changed();
    return id;
}

bool OfflineQueue::remove(const QString &id)
{
    const auto mutation = find(id);
    // The change being sent cannot be removed; an unknown id also gives false.
    if (mutation == stored().queue.end() || _sending == id)
        return false;
    stored().queue.erase(mutation);
    _store.markChanged();
    emit changed();
    return true;
}

QCoro::Task<> OfflineQueue::replayEnded()
{
    auto running = _replaying;
    if (running)
        co_await Completion::wait(running);
}

void OfflineQueue::onRouteChanged()
{
    const bool offline = isOffline(_route);
    const std::optional<QString> nas = _route.activeNasId();
    // Going offline cancels a pending retry. Coming back, or switching to another NAS, starts a
    // replay. A change that keeps the same reachable NAS does nothing.
    if (offline)
        _retry->stop(); // the reconnection replays
    else if (_wasOffline || nas != _routedNas)
        detach(processQueue(), this, component);
    _wasOffline = offline;
    _routedNas = nas;
}

QCoro::Task<> OfflineQueue::processQueue()
{
    QPointer self(this);
    co_await restored();
    // One replay at a time, so that no change overtakes an earlier one.
    while (self && _replaying) {
        // This is a loop, not a single wait, because another waiter may have started its own
        // replay by the time this one wakes.
        auto running = _replaying;
        co_await Completion::wait(running);
    }
    if (!self)
        co_return;
    auto done = std::make_shared<Completion>();
    _replaying = done;
    try {
        co_await replay();
    } catch (...) {
        // A failed replay is logged and swallowed, so waiters are still released.
        ignoreFailure(component, QStringLiteral("replaying the offline changes"));
    }
    // If the queue is gone its members are left alone, but the completion still releases its
    // waiters.
    if (self)
        _replaying.reset();
    done->complete();
}

QCoro::Task<> OfflineQueue::replay()
{
    QPointer self(this);
    _retry->stop(); // this replay tries the change it was waiting for
    const std::optional<QString> nas = _route.activeNasId();
    if (!nas || isOffline(_route))
        co_return;
    const QString session = currentNamespace();
    // Changes added from here on wait for the next replay; those of another
    // NAS or user keep their places.
    QStringList due;
    // Ids are collected rather than iterators, because the queue can change across each await.
    for (const auto &mutation : stored().queue)
        if (mutation.nasId == *nas && mutation.userNamespace == session)
            due << mutation.id;
    std::vector<RejectedMutation> rejected;
    for (const QString &id : due) {
        if (isOffline(_route) || _route.activeNasId() != nas || currentNamespace() != session)
            break; // the rest waits for its NAS and user
        auto mutation = find(id);
        if (mutation == stored().queue.end())
            continue; // forgotten meanwhile
        std::exception_ptr error;
        // Marks the change as being sent, so remove() refuses it until the send finishes.
        _sending = id;
        try {
            co_await send(*mutation);
        } catch (...) {
            error = std::current_exception();
        }
        // The queue itself may be gone after the await; then nothing more is touched.
        if (!self)
            co_return;
        _sending.clear();
        // For example, an error with retry behaviour while the route is still up is passing and
        // counts. The same error after the route went offline counts as no attempt.
        const Failure failure = classify(error);
        // Nothing reached a NAS that was there: that was no attempt.
        if (failure == Failure::notSent || (failure == Failure::passing && isOffline(_route)))
            break;
        // Looked up again, because the store may have forgotten the change while it was being
        // sent.
        mutation = find(id);
        if (mutation == stored().queue.end())
            continue;
        // The stored attempt count grows by one for each passing failure. Below maxAttempts the
        // change waits for the timer, and the break keeps every later change behind it. At the
        // limit the change is given up.
        if (failure == Failure::passing && ++mutation->attempts < maxAttempts) {
            _store.markChanged();
            _retry->start(retryDelay(mutation->attempts));
            break; // it and every later change keep their places
        }
        if (failure == Failure::passing)
            bugReportLog(component, LogLevel::warn,
                         QStringLiteral("gave up a change made offline after %1 failed attempts (%2)")
                             .arg(maxAttempts)
                             .arg(failureName(error)));
        // A final failure, or a passing one at the limit, goes to the rejected list; a success is
        // simply dropped.
        if (failure != Failure::none)
            rejected.push_back(*mutation);
        stored().queue.erase(mutation);
        _store.markChanged();
        emit changed();
    }
    if (rejected.empty())
        co_return;
    // Rejections from this replay are appended together and handed over at once.
    stored().rejected.insert(stored().rejected.end(), rejected.begin(), rejected.end());
    _store.markChanged();
    handOverRejections();
}

QCoro::Task<> OfflineQueue::send(QueuedMutation mutation)
{
    // Read on every send, so a files client provided after the queue was built is used.
    FileMutations &files = _container.read(fileMutationsProvider);
    const Json &p = mutation.payload;
    switch (mutation.type) {
    case MutationType::deleteItems: {
        const QStringList ids = json::readStringList(p, "ids");
        co_await files.deleteItems(ids);
        break;
    }
    case MutationType::rename: {
        const QString id = json::readString(p, "id");
        const QString name = json::readString(p, "name");
        const qint64 version = json::readInt(p, "version");
        co_await files.rename(id, name, version);
        break;
    }
    case MutationType::mkdir: {
        const QString parent = json::readString(p, "parentId");
        const QString name = json::readString(p, "name");
        co_await files.mkdir(parent, name);
        break;
    }
    case MutationType::move:
    case MutationType::copy: {
        const QStringList ids = json::readStringList(p, "ids");
        const QString destination = json::readString(p, "destId");
        if (mutation.type == MutationType::move)
            co_await files.move(ids, destination);
        else
            co_await files.copy(ids, destination);
        break;
    }
    }
}

void OfflineQueue::setRejectionListener(RejectionListener listener)
{
    _listener = std::move(listener);
    // Setting a listener at once delivers any rejections already waiting.
    handOverRejections();
}

void OfflineQueue::handOverRejections()
{
    if (!_listener || stored().rejected.empty())
        return;
    // The list is emptied before the listener runs, so each rejection is handed over once, even if
    // the listener's work adds more.
    const auto handed = std::exchange(stored().rejected, {});
    _store.markChanged();
    _listener(handed);
}

void OfflineQueue::onForgotten()
{
    // Once the store forgets changes, a pending retry is cancelled.
    _retry->stop();
    emit changed();
}

std::chrono::milliseconds OfflineQueue::retryDelay(int attempts)
{
    constexpr std::chrono::milliseconds first = std::chrono::seconds(5);
    constexpr std::chrono::milliseconds longest = std::chrono::minutes(5);
    std::chrono::milliseconds delay = first;
    // The delay doubles from 5 s for each earlier failure, capped at 5 min: attempts 1, 2 and 3
    // give 5, 10 and 20 s, and attempt 7 reaches 320 s, cut to 300 s.
    for (int failed = 1; failed < attempts && delay < longest; ++failed)
        delay *= 2;
    return std::min(delay, longest);
}

QString OfflineQueue::currentNamespace() const
{
    const auto &user = _namespace.currentUserId();
    // Empty when nobody is signed in, matching the empty namespace stored on such changes.
    return user ? UserNamespace::slugFor(*user) : QString();
}

std::vector<QueuedMutation>::iterator OfflineQueue::find(const QString &id)
{
    return std::find_if(stored().queue.begin(), stored().queue.end(),
                        [&id](const QueuedMutation &mutation) { return mutation.id == id; });
}

} // namespace kestrova
