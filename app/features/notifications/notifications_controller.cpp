/*
 * Keeps the notification list state and publishes each new version. The state holds history pages
 * fetched from the active repository, merged with live entries built from push events, plus the
 * unread count and the load and mark errors. Marking read changes the state at once and puts the
 * flags back if the request fails. A load generation counter lets a reset or a clear make older
 * fetches drop their results, and each coroutine checks a QPointer after its await so a destroyed
 * controller is left alone.
 */
#include "features/notifications/notifications_controller.h"

#include "core/api/api_exception.h"
#include "core/notifications/notifications_repository.h"
#include "features/notifications/notifications_merge.h"
#include "platform/async/detach.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

#include <QPointer>

namespace kestrova {
namespace {

// An ApiException shows its own message; any other failure shows the caller's fallback.
QString failureMessage(std::exception_ptr failure, const QString &fallback)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        return error.message();
    } catch (...) {
        return fallback;
    }
}

} // namespace

const Provider<NotificationsController> notificationsControllerProvider{"notificationsController", [](Container &c) {
    return std::make_unique<NotificationsController>(c.read(notificationsRepositoryProvider), c.read(clockProvider));
}};

NotificationsController::NotificationsController(ActiveNotificationsRepository &repository, Clock &clock)
    : _repository(repository), _clock(clock)
{
}

NotificationsController::~NotificationsController() = default;

void NotificationsController::publish(NotificationsState next)
{
    // An unchanged state emits nothing, so QML does not rebuild rows for nothing.
    if (next == _state)
        return;
    _state = std::move(next);
    emit changed();
}

QCoro::Task<> NotificationsController::loadInitial()
{
    return fetch(true);
}

QCoro::Task<> NotificationsController::loadMore()
{
    // While a load runs, or when no pages are left, a finished empty task is returned, so repeated
    // scroll-end calls cannot fetch the same page twice.
    if (_state.isLoading || _state.isLoadingMore || !_state.hasMore)
        return []() -> QCoro::Task<> { co_return; }();
    return fetch(false);
}

QCoro::Task<> NotificationsController::fetch(bool reset)
{
    // Only a reset bumps the generation, so a reset makes a loadMore still under way drop its
    // page.
    if (reset)
        ++_loadGeneration;
    const quint64 generation = _loadGeneration;

    NotificationsState loading = _state;
    if (reset) {
        // A reset keeps live entries and drops only what came from history.
        loading.items.removeIf([](const AppNotification &entry) { return entry.fromHistory; });
        loading.page = 0;
        loading.hasMore = true;
        loading.isLoading = true;
    } else {
        loading.isLoadingMore = true;
    }
    loading.error.reset();
    loading.markError.reset();
    publish(std::move(loading));

    // A reset always asks for page 1; otherwise after page 2 has loaded the next request is for
    // page 3.
    const int pageNumber = reset ? 1 : _state.page + 1;
    // The repository is taken once and held across the awaits, so both requests use the same
    // repository.
    const std::shared_ptr<NotificationsRepository> repository = _repository.current();
    QPointer self(this);
    std::optional<NotificationHistoryPage> page;
    std::optional<int> unread;
    std::exception_ptr failure;
    try {
        // Both requests are out at once.
        auto pageRequest = repository->listHistory(pageNumber);
        std::optional<QCoro::Task<int>> unreadRequest;
        if (reset)
            unreadRequest.emplace(repository->unreadCount());
        page = co_await std::move(pageRequest);
        if (unreadRequest)
            unread = co_await std::move(*unreadRequest);
    } catch (...) {
        failure = std::current_exception();
    }
    // A stale generation or a destroyed controller discards the outcome without publishing.
    if (!self || generation != _loadGeneration)
        co_return;

    // The copy starts from the current state, not from the loading snapshot, so live entries and
    // marks that arrived during the await survive.
    NotificationsState next = _state;
    next.isLoading = false;
    next.isLoadingMore = false;
    next.markError.reset();
    // On failure the items, page and hasMore stay as they were and only the error is set.
    if (failure) {
        next.error = failureMessage(failure, QStringLiteral("Could not load notifications."));
        publish(std::move(next));
        co_return;
    }
    next.items = notificationsmerge::withHistoryPage(_state.items, page->items, reset);
    if (unread)
        next.unread = *unread;
    // page advances only on success, so a failed loadMore retries the same page number.
    next.page = pageNumber;
    next.hasMore = page->hasMore;
    next.error.reset();
    publish(std::move(next));
}

QCoro::Task<> NotificationsController::refreshUnreadCount()
{
    QPointer self(this);
    std::optional<int> count;
    try {
        const auto repository = _repository.current();
        count = co_await repository->unreadCount();
    } catch (...) {
        co_return; // the bell keeps its count
    }
    if (!self)
        co_return;
    // The count replaces the old one, and any shown errors are cleared with it.
    NotificationsState next = _state;
    next.unread = *count;
    next.error.reset();
    next.markError.reset();
    publish(std::move(next));
}

QCoro::Task<> NotificationsController::markRead(QString id)
{
    const auto found = std::find_if(_state.items.cbegin(), _state.items.cend(),
                                    [&id](const AppNotification &entry) { return entry.id == id; });
    // An unknown or already read id changes nothing, so the unread count cannot drop twice.
    if (found == _state.items.cend() || found->read)
        co_return;
    const bool fromHistory = found->fromHistory;
    const QList<AppNotification> before = _state.items;
    NotificationsState next = _state;
    // The found item's index is reused to replace it in the copy with its read form.
    next.items[found - _state.items.cbegin()] = found->asRead();
    // The count is clamped at 0 in case it was already out of step.
    next.unread = std::max(0, next.unread - 1);
    next.error.reset();
    next.markError.reset();
    publish(std::move(next));
    if (!fromHistory)
        co_return; // live entries are this device's own

    QPointer self(this);
    std::exception_ptr failure;
    try {
        const auto repository = _repository.current();
        co_await repository->markRead(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure rolls back against the current state, without a generation check, so entries
    // loaded meanwhile are kept.
    if (self && failure)
        publishMarkFailure(failure, QStringLiteral("Could not update notification."), before);
}

QCoro::Task<> NotificationsController::markAllRead()
{
    // This snapshot lets a failure put back exactly the entries that were unread before.
    const QList<AppNotification> before = _state.items;
    NotificationsState next = _state;
    for (AppNotification &entry : next.items)
        entry.read = true;
    // Every entry is marked locally, live ones too, though only the repository call can fail.
    next.unread = 0;
    next.error.reset();
    next.markError.reset();
    publish(std::move(next));

    QPointer self(this);
    std::exception_ptr failure;
    try {
        const auto repository = _repository.current();
        co_await repository->markAllRead();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        publishMarkFailure(failure, QStringLiteral("Could not update notifications."), before);
}

// Puts back the read flags of the entries still listed as they were before
// the mark, and the count with them; entries that came meanwhile stay.
void NotificationsController::publishMarkFailure(std::exception_ptr failure, const QString &fallback,
                                                 const QList<AppNotification> &before)
{
    NotificationsState next = _state;
    int restored = 0;
    for (AppNotification &entry : next.items) {
        const auto earlier = std::find_if(before.cbegin(), before.cend(), [&entry](const AppNotification &old) {
            return old.id == entry.id;
        });
        // Only entries that were unread before and are read now flip back: with a unread and b
        // read before, a newly arrived c and then a and b read now, only a is restored and unread
        // goes up by 1.
        if (earlier != before.cend() && !earlier->read && entry.read) {
            entry.read = false;
            ++restored;
        }
    }
    next.unread += restored;
    next.error.reset();
    next.markError = failureMessage(failure, fallback);
    publish(std::move(next));
}

std::optional<AppNotification> NotificationsController::fromEvent(const Json &event)
{
    const auto type = event.find("type");
    if (type == event.end() || !type->is_string())
        return std::nullopt;
    // Live ids run n0, n1 and so on per controller; an event without a string type is dropped
    // without using up a number.
    const QString id = QStringLiteral("n%1").arg(_liveCounter++);
    // Live entries are stamped with the clock's current local time.
    return notificationsmerge::liveEntryFromEvent(event, id, _clock.now().toLocal());
}

void NotificationsController::append(AppNotification entry)
{
    publish(notificationsmerge::withLiveEntry(_state, std::move(entry)));
}

void NotificationsController::appendFileChange(AppNotification entry)
{
    publish(notificationsmerge::withFileChange(_state, std::move(entry)));
}

void NotificationsController::clear()
{
    // The bump makes any fetch still in flight discard its result, so it cannot refill the emptied
    // state.
    ++_loadGeneration;
    // Publishing the default state empties the list and zeroes the count in one change.
    publish(NotificationsState());
}

} // namespace kestrova
