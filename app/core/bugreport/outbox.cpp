/*
 * Stores reports on disk and delivers them through the MultiSink until every sink has a final
 * outcome. enqueue writes a report into a ".tmp-" staging directory under pending and renames it
 * into place, and listings skip staging names. flush runs one shared loop of passes over pending,
 * then prunes sent. Each report's status.json records each sink's result, attempts and next retry
 * time. flushOne sends only to sinks that are due, writes the new status, and moves the report to
 * sent once every sink is final. File steps run on workers, with the fault hook called at named
 * points between them.
 */
#include "core/bugreport/outbox.h"

#include "core/bugreport/durable_file.h"
#include "platform/logging/error_type_name.h"
#include "platform/async/on_worker.h"
#include "platform/logging/redact_secrets.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace kestrova {
namespace {

const QString stagingPrefix = QStringLiteral(".tmp-");

QStringList subdirectories(const QString &path)
{
    QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // The sort gives a stable name order in which pending reports are flushed.
    std::sort(names.begin(), names.end());
    return names;
}

bool isSafeReportId(const QString &id)
{
    // The first character cannot be '.', so ".", ".." and hidden names are refused. There is no
    // '/', so the id stays a single path component.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    // Refusing the prefix keeps a report from being taken for a staging directory and skipped.
    return safe.match(id).hasMatch() && !id.startsWith(stagingPrefix);
}

Json readStatus(const QString &directory)
{
    const auto status = json::parseObject(std::string_view(readDurableFile(directory + QStringLiteral("/status.json"))));
    if (!status)
        throw JsonDecodeError("status.json is not a JSON object");
    return *status;
}

BugReport loadReport(const QString &directory)
{
    const auto document =
        json::parseObject(std::string_view(readDurableFile(directory + QStringLiteral("/report.json"))));
    if (!document)
        throw JsonDecodeError("report.json is not a JSON object");
    std::vector<Attachment> attachments;
    // Missing attachments means none. Attachment i's bytes come from attachments/<i>, the index
    // stageReport writes.
    const Json metas = document->value("attachments", Json::array());
    if (!metas.is_array())
        throw JsonDecodeError("attachments is not an array");
    for (std::size_t i = 0; i < metas.size(); ++i) {
        const Json &meta = json::requireObject(metas[i], "attachment");
        attachments.emplace_back(attachmentKindNamed(json::requireString(meta, "kind")),
                                 json::requireString(meta, "mime"), json::requireString(meta, "name"),
                                 readDurableFile(directory + QStringLiteral("/attachments/") + QString::number(i)));
    }
    return BugReport::fromStorageJson(*document, std::move(attachments));
}

// The outbox's file steps. They run on a worker; the fault hook with them.
void faultPointOf(const Outbox::FaultHook &hook, std::string_view point)
{
    if (hook)
        hook(point);
}

void writeStatus(const QString &directory, const Json &status, const Outbox::FaultHook &hook)
{
    // A fault after this write leaves the old status.json in place, with the new content only in
    // the .tmp file.
    writeDurableFile(directory + QStringLiteral("/status.json.tmp"), QByteArray::fromStdString(json::compactUtf8(status)));
    faultPointOf(hook, "status-written");
    replaceFile(directory + QStringLiteral("/status.json.tmp"), directory + QStringLiteral("/status.json"));
}

void stageReport(const QString &pendingDir, const BugReport &report, const Json &status, const Outbox::FaultHook &hook)
{
    const QString staging = pendingDir + QLatin1Char('/') + stagingPrefix + report.id();
    const QString target = pendingDir + QLatin1Char('/') + report.id();
    // The whole report is built under the staging name and gets its real name only in the final
    // rename.
    createPrivateDirectory(staging + QStringLiteral("/attachments"));
    for (std::size_t i = 0; i < report.attachments().size(); ++i)
        writeDurableFile(staging + QStringLiteral("/attachments/") + QString::number(i), report.attachments()[i].bytes());
    writeDurableFile(staging + QStringLiteral("/report.json"),
                     QByteArray::fromStdString(json::compactUtf8(report.toStorageJson())));
    writeStatus(staging, status, hook);
    faultPointOf(hook, "staged");
    renameDirectory(staging, target);
}

QStringList reportIdsIn(const QString &folder)
{
    QStringList ids;
    for (const QString &name : subdirectories(folder))
        if (!name.startsWith(stagingPrefix))
            ids.append(name);
    return ids;
}

void moveToSent(const QString &directory, const QString &sentDir, Timestamp now, const Outbox::FaultHook &hook)
{
    createPrivateDirectory(sentDir);
    // The status is re-read from disk so that sent_at is added to what was last written.
    Json status = readStatus(directory);
    status["sent_at"] = json::utf8(now.toUtc().toIso8601());
    writeStatus(directory, status, hook);
    faultPointOf(hook, "sent-marked");
    renameDirectory(directory, sentDir + QLatin1Char('/') + QFileInfo(directory).fileName());
}

// Marks every sink without a final outcome as given up, then moves the report to "sent".
void finalizeUnreadable(const QString &directory, const QString &sentDir, const std::vector<std::string> &sinkKeys,
                        const QString &errorType, Timestamp now, const Outbox::FaultHook &hook)
{
    Json sinks = Json::object();
    // Used when the status has no readable enqueued_at.
    QString enqueuedAt = now.toUtc().toIso8601();
    try {
        const Json status = readStatus(directory);
        const Json known = status.value("sinks", Json::object());
        if (known.is_object())
            sinks = known;
        if (const auto text = json::readOptionalString(status, "enqueued_at"))
            enqueuedAt = *text;
    } catch (const std::exception &) {
        // An unreadable status starts from nothing.
    }
    for (const std::string &key : sinkKeys) {
        const Json previous = sinks.value(key, Json::object());
        bool final = false;
        try {
            // A sink that already has a final result keeps it. A malformed entry counts as not
            // final and is overwritten.
            final = previous.contains("status") && SinkResult::fromJson(previous).isFinal();
        } catch (const JsonDecodeError &) {
        }
        if (final)
            continue;
        Json entry = Json::object();
        entry["status"] = "permanent";
        entry["message"] = json::utf8(QStringLiteral("unreadable: ") + errorType);
        const auto remoteId = previous.find("remote_id");
        const auto attempts = previous.find("attempts");
        // A well-formed remote id and attempt count survive; otherwise they become null and 0.
        entry["remote_id"] = remoteId != previous.end() && remoteId->is_string() ? *remoteId : Json(nullptr);
        entry["attempts"] = attempts != previous.end() && attempts->is_number_integer() ? *attempts : Json(0);
        entry["next_at"] = nullptr;
        sinks[key] = std::move(entry);
    }
    // The rebuilt status keeps only sinks and enqueued_at, so any other key is dropped.
    Json status = Json::object();
    status["sinks"] = std::move(sinks);
    status["enqueued_at"] = json::utf8(enqueuedAt);
    writeStatus(directory, status, hook);
    moveToSent(directory, sentDir, now, hook);
}

// Keeps the newest reports of "sent" so that its disk use stays bounded.
void pruneSent(const QString &sentDir, int kept)
{
    std::vector<std::pair<Timestamp, QString>> sent;
    for (const QString &id : subdirectories(sentDir)) {
        const QString directory = sentDir + QLatin1Char('/') + id;
        Timestamp sentAt;
        try {
            if (const auto text = json::readOptionalString(readStatus(directory), "sent_at"))
                sentAt = Timestamp::parseIso8601(*text).value_or(Timestamp());
        } catch (const std::exception &) {
            // Without a readable time it counts as the oldest.
        }
        sent.emplace_back(sentAt, directory);
    }
    if (sent.size() <= static_cast<std::size_t>(kept))
        return;
    // Newest first. With 12 reports and kept at 10, the 2 oldest are removed.
    std::sort(sent.begin(), sent.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (auto it = sent.begin() + kept; it != sent.end(); ++it)
        QDir(it->second).removeRecursively();
}

} // namespace

Outbox::Outbox(QString root, std::shared_ptr<MultiSink> sinks, Clock &clock)
    : _root(std::move(root)), _sinks(std::move(sinks)), _clock(clock)
{
}

QString Outbox::pendingDir() const
{
    return _root + QStringLiteral("/pending");
}

QString Outbox::sentDir() const
{
    return _root + QStringLiteral("/sent");
}

std::chrono::seconds Outbox::retryDelay(int attempts)
{
    // Each attempt doubles the delay: attempt 1 waits baseDelay and attempt 3 waits four times
    // that, capped at maxDelay. The clamp bounds the shift and treats 0 or fewer attempts as 1.
    const int doublings = std::clamp(attempts - 1, 0, 16);
    return std::min(std::chrono::seconds(baseDelay.count() << doublings), maxDelay);
}

QCoro::Task<> Outbox::enqueue(BugReport report)
{
    // The id becomes a directory name, so it is checked before anything touches disk.
    if (!isSafeReportId(report.id()))
        throw std::invalid_argument("a report id may hold only letters, digits, '.', '_' and '-'");
    Json status = Json::object();
    status["sinks"] = Json::object();
    // enqueued_at is the starting point for the expiry age in flushOne.
    status["enqueued_at"] = json::utf8(_clock.now().toUtc().toIso8601());
    auto staging = onWorker([pending = pendingDir(), report = std::move(report), status = std::move(status),
                             hook = _faultHook] { stageReport(pending, report, status, hook); });
    co_await std::move(staging);
    // The count rises only after staging completes, so a flush loop that is already running makes
    // another pass.
    ++_enqueueCount;
}

QStringList Outbox::pendingIds() const
{
    return reportIdsIn(pendingDir());
}

QStringList Outbox::sentIds() const
{
    return subdirectories(sentDir());
}

QCoro::Task<> Outbox::flush()
{
    // A running loop is shared, so concurrent callers all wait for the same passes.
    if (!_running || _running->isDone())
        _running = share(runFlushLoop());
    co_await awaitShared(_running);
}

QCoro::Task<> Outbox::runFlushLoop()
{
    // For example, a report enqueued during a pass is sent in a further pass before flush returns.
    quint64 seen = _enqueueCount;
    for (;;) {
        co_await flushAll();
        if (seen == _enqueueCount)
            break;
        seen = _enqueueCount;
    }
    auto pruning = onWorker([sent = sentDir()] { pruneSent(sent, sentKept); });
    co_await std::move(pruning);
}

QCoro::Task<> Outbox::flushAll()
{
    // The listing is taken once per pass; later reports wait for the next pass.
    auto listing = onWorker([pending = pendingDir()] { return reportIdsIn(pending); });
    const QStringList ids = co_await std::move(listing);
    for (const QString &id : ids) {
        const QString directory = pendingDir() + QLatin1Char('/') + id;
        QString failure;
        try {
            co_await flushOne(directory);
        } catch (...) {
            // Any exception from flushOne, such as a bad status or report, finalizes the report as
            // unreadable for every configured sink.
            failure = currentErrorTypeName();
        }
        if (failure.isEmpty())
            continue;
        std::vector<std::string> sinkKeys;
        for (const auto &sink : _sinks->sinks())
            sinkKeys.push_back(json::utf8(sink->id()));
        try {
            auto finalizing = onWorker([directory, sent = sentDir(), sinkKeys, failure, now = _clock.now(), hook = _faultHook] {
                finalizeUnreadable(directory, sent, sinkKeys, failure, now, hook);
            });
            co_await std::move(finalizing);
        } catch (...) {
            // Stays in "pending" and is tried again at the next pass.
        }
    }
}

QCoro::Task<> Outbox::flushOne(QString directory)
{
    // The return comes before allFinal, so with no sinks every report stays in pending.
    if (_sinks->isEmpty())
        co_return;
    auto reading = onWorker([directory] { return readStatus(directory); });
    Json status = co_await std::move(reading);
    Json sinks = status.value("sinks", Json());
    if (!sinks.is_object())
        throw JsonDecodeError("status.json has no sinks object");
    const Timestamp now = _clock.now();
    // Without enqueued_at the age stays zero, so expiry never applies.
    std::chrono::microseconds age{0};
    if (status.contains("enqueued_at")) {
        const auto enqueuedAt = Timestamp::parseIso8601(json::requireString(status, "enqueued_at"));
        if (!enqueuedAt)
            throw JsonDecodeError("enqueued_at does not parse");
        age = now - *enqueuedAt;
    }

    QSet<QString> skip;
    for (const auto &sink : _sinks->sinks()) {
        const std::string key = json::utf8(sink->id());
        // A sink with no entry has not been tried yet and is never skipped.
        if (!sinks.contains(key))
            continue;
        const SinkResult previous = SinkResult::fromJson(sinks[key]);
        std::optional<Timestamp> nextAt;
        if (const auto text = json::readOptionalString(sinks[key], "next_at")) {
            nextAt = Timestamp::parseIso8601(*text);
            if (!nextAt)
                throw JsonDecodeError("next_at does not parse");
        }
        // A sink is skipped when it is final or its next_at is still in the future.
        if (previous.isFinal() || (nextAt && now < *nextAt))
            skip.insert(sink->id());
    }

    // skip holds configured ids only, so the report and its attachments are loaded only when at
    // least one sink is due.
    if (skip.size() < static_cast<qsizetype>(_sinks->sinks().size())) {
        auto loading = onWorker([directory] { return loadReport(directory); });
        BugReport report = co_await std::move(loading);
        // Remote ids from earlier passes are put back into the report, so due sinks see ids that
        // sinks gave before.
        RemoteIds known;
        for (const auto &[sinkId, entry] : sinks.items())
            if (const auto remote = json::readOptionalString(entry, "remote_id"))
                known.emplace_back(json::text(sinkId), *remote);
        report = report.copyWith(known);

        const MultiSink::Results results = co_await _sinks->sendAll(report, skip);
        const bool expired = age >= expiry;
        for (const auto &[sinkId, result] : results) {
            const std::string key = json::utf8(sinkId);
            const Json previous = sinks.value(key, Json::object());
            // The count includes this send.
            const int attempts = static_cast<int>(json::readInt(previous, "attempts")) + 1;
            SinkResult entry = result;
            if (!entry.remoteId)
                entry.remoteId = json::readOptionalString(previous, "remote_id");
            // With the ceiling at N, the Nth retryable result, or any retryable result once the
            // report has expired, becomes permanent and keeps the last message.
            if (result.status == SinkStatus::retryable && (attempts >= attemptCeiling || expired)) {
                entry.status = SinkStatus::permanent;
                entry.message = QStringLiteral("attempt ceiling reached (last: ") + result.message.value_or(QString()) +
                                QLatin1Char(')');
            }
            Json written = entry.toJson();
            written["attempts"] = attempts;
            // For example, after a first retryable result the next try is due baseDelay later.
            // Final results have no next_at.
            written["next_at"] = entry.status == SinkStatus::retryable
                                     ? Json(json::utf8((now + retryDelay(attempts)).toUtc().toIso8601()))
                                     : Json(nullptr);
            sinks[key] = std::move(written);
        }
        status["sinks"] = sinks;
        auto writing = onWorker([directory, status, hook = _faultHook] { writeStatus(directory, status, hook); });
        co_await std::move(writing);
    }
    // Only configured sinks count. A configured sink with no entry keeps the report in pending,
    // and an entry for an unconfigured sink is ignored.
    if (allFinal(sinks)) {
        auto moving = onWorker([directory, sent = sentDir(), now = _clock.now(), hook = _faultHook] {
            moveToSent(directory, sent, now, hook);
        });
        co_await std::move(moving);
    }
}

bool Outbox::allFinal(const Json &sinks) const
{
    return std::all_of(_sinks->sinks().begin(), _sinks->sinks().end(), [&](const auto &sink) {
        const std::string key = json::utf8(sink->id());
        // A malformed entry throws here, which flushAll turns into an unreadable finalization.
        return sinks.contains(key) && SinkResult::fromJson(sinks[key]).isFinal();
    });
}

} // namespace kestrova
