#include "core/api/offline_queue.h"

#include "core/api/active_route.h"
#include "core/api/api_exception.h"
#include "core/api/file_mutations.h"
#include "core/identity/user_namespace.h"
#include "platform/async/completion.h"
#include "platform/async/detach.h"
#include "platform/files/json_state_file.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/ignore_failure.h"
#include "platform/time/clock.h"

#include <QDir>
#include <QPointer>

namespace kestrova {
namespace {

class NoFileMutations final : public FileMutations {
public:
    QCoro::Task<> deleteItems(QStringList) override { unavailable(); co_return; }
    QCoro::Task<> rename(QString, QString, qint64) override { unavailable(); co_return; }
    QCoro::Task<> mkdir(QString, QString) override { unavailable(); co_return; }
    QCoro::Task<> move(QStringList, QString) override { unavailable(); co_return; }
    QCoro::Task<> copy(QStringList, QString) override { unavailable(); co_return; }

private:
    [[noreturn]] static void unavailable() { throw std::runtime_error("the NAS files client is not available"); }
};

Json toJson(const QueuedMutation &mutation)
{
    return Json{{"id", json::utf8(mutation.id)},
                {"type", json::utf8(mutationTypeName(mutation.type))},
                {"payload", mutation.payload}};
}

Json toJson(const std::vector<QueuedMutation> &mutations)
{
    Json list = Json::array();
    for (const auto &mutation : mutations)
        list.push_back(toJson(mutation));
    return list;
}

// Entries that cannot be read back are left out: they could never be replayed.
std::vector<QueuedMutation> readList(const Json &document, const char *key)
{
    std::vector<QueuedMutation> mutations;
    const auto list = document.find(key);
    if (list == document.end() || !list->is_array())
        return mutations;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        const auto id = entry.find("id");
        const auto type = entry.find("type");
        const auto payload = entry.find("payload");
        if (id == entry.end() || !id->is_string() || type == entry.end() || !type->is_string()
            || payload == entry.end() || !payload->is_object())
            continue;
        const auto kind = mutationTypeFromName(json::text(type->get<std::string>()));
        if (!kind)
            continue;
        mutations.push_back({json::text(id->get<std::string>()), *kind, *payload});
    }
    return mutations;
}

enum class Failure { none, passing, final };

// A change that failed for a passing reason can succeed later; a refusal of
// the NAS (or a change that cannot even be read) never will.
Failure classify(const std::exception_ptr &error)
{
    if (!error)
        return Failure::none;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &refusal) {
        const ErrorBehavior behavior = refusal.behavior();
        return behavior == ErrorBehavior::retry || behavior == ErrorBehavior::backoff
                       || behavior == ErrorBehavior::refreshRetry
                   ? Failure::passing
                   : Failure::final;
    } catch (const JsonDecodeError &) {
        return Failure::final;
    } catch (...) {
        return Failure::passing;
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
      _wasOffline(isOffline(_route)),
      _restored(std::make_shared<Completion>())
{
    container.read(userNamespaceProvider);
    connect(&_route, &ActiveRoute::stateChanged, this, &OfflineQueue::onRouteChanged);
    Completion::completeAfter(restore(), _restored);
}

OfflineQueue::~OfflineQueue() = default;

QCoro::Task<> OfflineQueue::restored()
{
    auto done = _restored;
    co_await Completion::wait(done);
}

QCoro::Task<> OfflineQueue::restore()
{
    QPointer self(this);
    QString root;
    try {
        root = co_await _container.read(userNamespaceProvider).currentAppSupportRoot();
    } catch (const std::exception &error) {
        bugReportLog(QStringLiteral("offline_queue"), LogLevel::warn,
                     QStringLiteral("data directory unavailable: ") + QString::fromUtf8(error.what()));
    }
    if (!self || root.isEmpty())
        co_return;
    _path = QDir(root).filePath(fileName);
    const Json stored = JsonStateFile(*_path).read();
    // What was stored is older than anything added while it was being read.
    // Ids stay unique across restarts: the counter goes on from where it was.
    if (const auto counter = stored.find("counter"); counter != stored.end() && counter->is_number_unsigned())
        _counter = std::max(_counter, counter->get<quint64>());
    auto queue = readList(stored, "queue");
    auto rejected = readList(stored, "rejected");
    _queue.insert(_queue.begin(), queue.begin(), queue.end());
    _rejected.insert(_rejected.begin(), rejected.begin(), rejected.end());
    persist();
    if (!queue.empty())
        emit changed();
    handOverRejections();
    // Changes restored while the NAS is reachable need no reconnection to be sent.
    if (!queue.empty() && !isOffline(_route))
        detach(processQueue(), this, QStringLiteral("offline_queue"));
}

QString OfflineQueue::add(MutationType type, Json payload)
{
    const qint64 millis = _clock.now().microsSinceEpoch() / 1000;
    const QString id = QString::number(millis) + QLatin1Char('-') + QString::number(++_counter);
    _queue.push_back({id, type, std::move(payload)});
    persist();
    emit changed();
    return id;
}

void OfflineQueue::onRouteChanged()
{
    const bool offline = isOffline(_route);
    if (_wasOffline && !offline)
        detach(processQueue(), this, QStringLiteral("offline_queue"));
    _wasOffline = offline;
}

QCoro::Task<> OfflineQueue::processQueue()
{
    QPointer self(this);
    co_await restored();
    // One replay at a time, so that no change overtakes an earlier one.
    while (self && _replaying) {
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
        ignoreFailure(QStringLiteral("offline_queue"), QStringLiteral("replaying the offline changes"));
    }
    if (self)
        _replaying.reset();
    done->complete();
}

QCoro::Task<> OfflineQueue::replay()
{
    QPointer self(this);
    // Changes added from here on wait for the next replay. Only a replay
    // removes changes, and one runs at a time: the next one is at the front.
    const std::size_t count = _queue.size();
    std::vector<RejectedMutation> rejected;
    for (std::size_t sent = 0; sent < count && !_queue.empty(); ++sent) {
        const QueuedMutation mutation = _queue.front();
        std::exception_ptr error;
        try {
            co_await send(mutation);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        const Failure failure = classify(error);
        if (failure == Failure::passing)
            break; // it and every later change keep their places
        _queue.erase(_queue.begin());
        if (failure == Failure::final)
            rejected.push_back(mutation);
        persist();
        emit changed();
    }
    if (rejected.empty())
        co_return;
    _rejected.insert(_rejected.end(), rejected.begin(), rejected.end());
    persist();
    handOverRejections();
}

QCoro::Task<> OfflineQueue::send(QueuedMutation mutation)
{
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
    handOverRejections();
}

void OfflineQueue::handOverRejections()
{
    if (!_listener || _rejected.empty())
        return;
    const auto handed = std::exchange(_rejected, {});
    persist();
    _listener(handed);
}

void OfflineQueue::persist()
{
    if (!_path)
        return; // written once the stored queue has been read back
    try {
        JsonStateFile(*_path).write(
            Json{{"counter", _counter}, {"queue", toJson(_queue)}, {"rejected", toJson(_rejected)}});
    } catch (const StateFileError &error) {
        bugReportLog(QStringLiteral("offline_queue"), LogLevel::warn,
                     QStringLiteral("could not store the offline changes: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace kestrova
