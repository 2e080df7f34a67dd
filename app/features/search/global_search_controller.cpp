/*
 * Drives the global search box. setQuery debounces typed text through a single-shot timer from the
 * clock; when the timer fires, run performs the search and publishes the results. A generation
 * counter is bumped by each run, by clear and by an empty query, so a finished search drops its
 * results when a newer search or a reset came after it. publish emits changed only when the state
 * really differs, and open turns a result into its folder's route.
 */
#include "features/search/global_search_controller.h"

#include "core/files/files_providers.h"
#include "core/files/files_repository.h"
#include "core/router/app_router.h"
#include "core/router/app_routes.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace kestrova {

const Provider<GlobalSearchController> globalSearchControllerProvider{"globalSearchController", [](Container &c) {
    return std::make_unique<GlobalSearchController>(
        [&c](QString text, std::optional<QString> folderId) {
            return c.read(filesRepositoryProvider).search(std::move(text), std::move(folderId));
        },
        [&c](const QString &location) { c.read(routerProvider).go(location); }, c.read(clockProvider));
}};

GlobalSearchController::GlobalSearchController(Search search, Navigate navigate, Clock &clock)
    : _search(std::move(search)), _navigate(std::move(navigate)), _clock(clock)
{
}

GlobalSearchController::~GlobalSearchController() = default;

GlobalSearchController *GlobalSearchController::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // QML receives the container's instance with C++ ownership, so the JavaScript engine never
    // deletes it.
    auto &controller = containerOf(qmlEngine).read(globalSearchControllerProvider);
    QJSEngine::setObjectOwnership(&controller, QJSEngine::CppOwnership);
    return &controller;
}

QVariantList GlobalSearchController::resultList() const
{
    QVariantList list;
    for (const FileEntry &entry : _state.results)
        list.append(QVariant::fromValue(entry));
    return list;
}

void GlobalSearchController::publish(GlobalSearchState next)
{
    // An unchanged state emits nothing, so listeners see only real changes.
    if (next == _state)
        return;
    _state = std::move(next);
    emit changed();
}

void GlobalSearchController::setQuery(const QString &text, const QString &folderId)
{
    // An empty folder id from QML means the search is not limited to a folder.
    setQuery(text, folderId.isEmpty() ? std::nullopt : std::optional(folderId));
}

void GlobalSearchController::setQuery(const QString &text, std::optional<QString> folderId)
{
    // Dropping the pending timer cancels a search that has not started yet.
    _pending.reset();
    const QString trimmed = text.trimmed();
    // Whitespace-only text counts as empty: the state is reset and no search runs.
    if (trimmed.isEmpty()) {
        ++_generation; // a search still running is ignored
        publish(GlobalSearchState());
        return;
    }
    GlobalSearchState next = _state;
    // The query keeps the text as typed while the search uses the trimmed text; for example, " pdf
    // " is shown as typed but searched as "pdf".
    next.query = text;
    next.loading = true;
    publish(std::move(next));
    _pending = _clock.createTimer();
    _pending->setSingleShot(true);
    // The fired timer stays until the next change replaces it: it may not be
    // deleted inside its own signal.
    connect(_pending.get(), &Timer::timeout, this, [this, trimmed, folderId = std::move(folderId)] {
        // detach runs the search task with this object as its context.
        detach(run(trimmed, folderId), this, QStringLiteral("search"));
    });
    _pending->start(debounce);
}

QCoro::Task<> GlobalSearchController::run(QString text, std::optional<QString> folderId)
{
    // For example, if "a" starts as generation 1 and "ab" as generation 2, a late answer for "a"
    // sees 1 != 2 and is dropped.
    const quint64 generation = ++_generation;
    QPointer self(this);
    QList<FileEntry> results;
    try {
        results = co_await _search(std::move(text), std::move(folderId));
    } catch (...) {
        // A failed search still ends loading and shows an empty list.
        results.clear(); // a failed search shows no results
    }
    // The controller may be destroyed while the search is awaited, so it is checked before its
    // state is touched.
    if (!self || generation != _generation)
        co_return;
    GlobalSearchState next = _state;
    next.results = std::move(results);
    next.loading = false;
    publish(std::move(next));
}

void GlobalSearchController::open(int index)
{
    // Out-of-range indexes, such as a stale row from QML, are ignored.
    if (index < 0 || index >= _state.results.size())
        return;
    const FileEntry &entry = _state.results[index];
    // A folder opens itself and a file opens its parent; an empty id falls back to the top files
    // route.
    const QString folderId = entry.isFolder() ? entry.id : entry.parentId;
    _navigate(folderId.isEmpty() ? QStringLiteral("/files/folder") : AppRoutes::filesFolderPath(folderId));
}

void GlobalSearchController::requestOverlay(std::optional<QString> folderId)
{
    // A missing folder reaches QML as an empty string.
    emit overlayRequested(folderId.value_or(QString()));
}

void GlobalSearchController::clear()
{
    _pending.reset();
    // Bumping the generation keeps a search still running from filling the list again after the
    // clear.
    ++_generation;
    publish(GlobalSearchState());
}

} // namespace kestrova
