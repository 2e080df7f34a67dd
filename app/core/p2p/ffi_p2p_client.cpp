/*
 * Runs each P2P library call on a dedicated thread pool. Every call loads the library afresh and
 * turns any exception into a failed outcome. The client keeps per-key records of sessions, last
 * failures and last timings. connectFor fills these records from the library's result document.
 * closeFor and closeAll drop records before asking the library to close, and handoffBase works
 * only for a key with a recorded session.
 */
#include "core/p2p/ffi_p2p_client.h"

#include "core/p2p/p2p_ffi.h"
#include "platform/logging/error_type_name.h"

#include <QCoroFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent>

#include <functional>

namespace kestrova {
namespace {

// What a background worker brings back: the call's value, or its failure.
template <class T>
struct WorkerOutcome {
    // Empty exactly when the call threw; the two texts are then filled.
    std::optional<T> value;
    QString errorType;
    QString errorText;
    bool failed() const { return !value.has_value(); }
};

// Library calls block for up to a connect's whole limit, so they get a pool
// of their own whose threads end as soon as their call is done.
QThreadPool &libraryWorkers()
{
    static QThreadPool *pool = [] {
        auto *workers = new QThreadPool;
        // At most 16 library calls run at once; further calls queue.
        workers->setMaxThreadCount(16);
        workers->setExpiryTimeout(0);
        return workers;
    }();
    return *pool;
}

// Opens the library and runs `call` on a fresh worker.
template <class T>
QCoro::Task<WorkerOutcome<T>> onWorker(QString programDirectory, std::function<T(const P2PFfi &)> call)
{
    // Captures by value, so the worker never reads the coroutine's frame.
    auto future = QtConcurrent::run(&libraryWorkers(), [programDirectory, call]() -> WorkerOutcome<T> {
        try {
            // A library that will not load surfaces here as an ordinary failure of the call.
            const P2PFfi ffi = P2PFfi::load(programDirectory);
            return WorkerOutcome<T>{call(ffi), {}, {}};
        } catch (const std::exception &error) {
            // Keeps the exception's type name for diagnostics along with its message.
            return WorkerOutcome<T>{std::nullopt, errorTypeName(typeid(error)), QString::fromUtf8(error.what())};
        } catch (...) {
            return WorkerOutcome<T>{std::nullopt, QStringLiteral("unknown"), QStringLiteral("unknown failure")};
        }
    });
    const WorkerOutcome<T> outcome = co_await std::move(future);
    co_return outcome;
}

} // namespace

FfiP2PClient::FfiP2PClient(QString programDirectory, QString signalUrl)
    : _programDirectory(std::move(programDirectory)), _signalUrl(std::move(signalUrl))
{
}

Json FfiP2PClient::buildConnectConfig(const QString &key, const QString &signalUrl, const P2PDetails &details,
                                      const QString &accessToken, const std::optional<QString> &idToken,
                                      const std::optional<QString> &refreshToken)
{
    // Every value is a flat UTF-8 text, and the key serves as the session id.
    Json config{{"session_id", json::utf8(key)},
                {"signal_url", json::utf8(signalUrl)},
                {"signal_key", json::utf8(details.signalKey)},
                {"nas_pub", json::utf8(details.publicKey)},
                {"cert_fingerprint", json::utf8(details.certFingerprint)},
                {"jwt", json::utf8(accessToken)}};
    // An empty token is left out entirely rather than sent as an empty text.
    if (refreshToken && !refreshToken->isEmpty())
        config["refresh_token"] = json::utf8(*refreshToken);
    if (idToken && !idToken->isEmpty())
        config["firebase_id_token"] = json::utf8(*idToken);
    return config;
}

std::optional<P2PConnectTiming> FfiP2PClient::timingFrom(const Json &result)
{
    // A missing or non-object "timing" gives none, as does an object with no integer stage values.
    const auto stages = result.find("timing");
    if (stages == result.end() || !stages->is_object())
        return std::nullopt;
    P2PConnectTiming timing;
    for (const auto &[stage, millis] : stages->items())
        if (millis.is_number_integer())
            timing.stages.emplace_back(json::text(stage), millis.get<qint64>());
    if (timing.stages.empty())
        return std::nullopt;
    const auto failedAt = result.find("failed_at");
    // Only a non-empty text counts as a failure stage.
    if (failedAt != result.end() && failedAt->is_string() && !failedAt->get_ref<const std::string &>().empty())
        timing.failedAt = json::text(failedAt->get<std::string>());
    const auto degraded = result.find("gather_degraded");
    // Only a JSON true sets the flag; a missing entry or any other value leaves it false.
    timing.gatherDegraded = degraded != result.end() && *degraded == true;
    return timing;
}

P2PFailure FfiP2PClient::stageToFailure(const Json &result)
{
    const auto stage = result.find("stage");
    if (stage == result.end() || !stage->is_string())
        return P2PFailure::invalid;
    // Stage names match exactly, e.g. "punch" gives punch; any unlisted name gives invalid.
    const std::string &name = stage->get_ref<const std::string &>();
    if (name == "punch")
        return P2PFailure::punch;
    if (name == "gather")
        return P2PFailure::gather;
    if (name == "seal")
        return P2PFailure::seal;
    if (name == "signal")
        return P2PFailure::signal;
    if (name == "dial")
        return P2PFailure::dial;
    if (name == "proxy")
        return P2PFailure::proxy;
    return P2PFailure::invalid;
}

std::optional<QString> FfiP2PClient::handoffBaseFrom(int port, const std::optional<QString> &path)
{
    // Anchored at both ends: exactly "/h/" followed by 22 letters, digits, "_" or "-", nothing
    // more.
    static const QRegularExpression handoffSubPath(QStringLiteral("^/h/[A-Za-z0-9_-]{22}$"));
    if (!path || !handoffSubPath.match(*path).hasMatch())
        return std::nullopt;
    return QStringLiteral("http://127.0.0.1:") + QString::number(port) + *path;
}

QCoro::Task<std::optional<P2PSession>> FfiP2PClient::connectFor(QString key, P2PDetails details, QString accessToken,
                                                                std::optional<QString> idToken,
                                                                std::optional<QString> refreshToken)
{
    // Serialised on the calling thread; the worker only sees this text.
    const std::string config =
        json::compactUtf8(buildConnectConfig(key, _signalUrl, details, accessToken, idToken, refreshToken));
    // The client may be destroyed while the worker runs; after the await nothing touches members
    // unless the pointer is still set.
    QPointer self(this);
    auto call = onWorker<Json>(_programDirectory, [config](const P2PFfi &ffi) { return ffi.connect(config); });
    const WorkerOutcome<Json> outcome = co_await std::move(call);
    if (!self)
        co_return std::nullopt;

    // Every worker failure is recorded as unavailable. Loading again here only decides the
    // diagnostic and the library-missing flag.
    if (outcome.failed()) {
        // Tell a library that will not load from one that failed later.
        try {
            P2PFfi::load(_programDirectory);
            _libraryMissing = false;
            _lastDiagnostic = QStringLiteral("library loaded; failure came later: ") + outcome.errorType;
        } catch (const std::exception &error) {
            _libraryMissing = true;
            _lastDiagnostic = QStringLiteral("library will not load: ") + QString::fromUtf8(error.what());
        }
        _failures[key] = P2PFailure::unavailable;
        co_return std::nullopt;
    }

    const Json &result = *outcome.value;
    // Each answered connect replaces or clears the key's timing, so an older connect's timing
    // never outlives a newer answer.
    if (auto timing = timingFrom(result))
        _timings[key] = *timing;
    else
        _timings.erase(key);

    const auto ok = result.find("ok");
    // Only a JSON true counts as success; a missing or false "ok" goes to the stage mapping below.
    if (ok != result.end() && *ok == true) {
        const auto port = result.find("port");
        const auto pathToken = result.find("path_token");
        // Success also needs an integer port and a non-empty path token; otherwise the connect is
        // recorded as invalid.
        if (port != result.end() && port->is_number_integer() && pathToken != result.end() && pathToken->is_string()
            && !pathToken->get_ref<const std::string &>().empty()) {
            P2PSession session{port->get<int>(), json::text(pathToken->get<std::string>())};
            _sessions[key] = session;
            // A new session clears any earlier failure under the same key.
            _failures.erase(key);
            co_return session;
        }
        _failures[key] = P2PFailure::invalid;
        co_return std::nullopt;
    }
    _failures[key] = stageToFailure(result);
    co_return std::nullopt;
}

QCoro::Task<> FfiP2PClient::closeFor(QString key)
{
    // With no recorded session, the library is not called. The record is gone before the worker
    // starts, so sessionFor already returns none.
    if (_sessions.erase(key) == 0)
        co_return;
    const std::string id = json::utf8(key);
    auto call = onWorker<bool>(_programDirectory, [id](const P2PFfi &ffi) {
        ffi.closeFor(id);
        return true;
    });
    co_await std::move(call); // failures are dropped: the record is gone either way
}

QCoro::Task<> FfiP2PClient::closeAll()
{
    // Records are cleared before the library call, so their state does not depend on whether
    // closing succeeds.
    _sessions.clear();
    _failures.clear();
    _timings.clear();
    auto call = onWorker<bool>(_programDirectory, [](const P2PFfi &ffi) {
        ffi.close();
        return true;
    });
    co_await std::move(call);
}

std::optional<P2PSession> FfiP2PClient::sessionFor(const QString &key) const
{
    const auto found = _sessions.find(key);
    return found == _sessions.end() ? std::nullopt : std::optional(found->second);
}

std::optional<P2PFailure> FfiP2PClient::lastFailureFor(const QString &key) const
{
    const auto found = _failures.find(key);
    return found == _failures.end() ? std::nullopt : std::optional(found->second);
}

std::optional<P2PConnectTiming> FfiP2PClient::lastTimingFor(const QString &key) const
{
    const auto found = _timings.find(key);
    return found == _timings.end() ? std::nullopt : std::optional(found->second);
}

QCoro::Task<std::optional<QString>> FfiP2PClient::handoffBase(QString key, QString fileId, Timestamp expiry)
{
    const auto session = sessionFor(key);
    if (!session)
        co_return std::nullopt;
    const std::string id = json::utf8(key);
    const std::string file = json::utf8(fileId);
    // Truncates to whole seconds, e.g. 2,500,000 microseconds gives 2.
    const qint64 expiresUnix = expiry.microsSinceEpoch() / 1'000'000;
    auto call = onWorker<std::optional<QString>>(
        _programDirectory, [id, file, expiresUnix](const P2PFfi &ffi) { return ffi.handoffPath(id, file, expiresUnix); });
    const auto outcome = co_await std::move(call);
    if (outcome.failed())
        co_return std::nullopt;
    // The port comes from the session read before the await. A path that fails the shape check
    // gives none.
    co_return handoffBaseFrom(session->port, *outcome.value);
}

QCoro::Task<std::optional<QString>> FfiP2PClient::probeNat()
{
    // A failed call and a probe that returns none both give none.
    auto call = onWorker<std::optional<QString>>(_programDirectory, [](const P2PFfi &ffi) { return ffi.probeNat(); });
    const auto outcome = co_await std::move(call);
    if (outcome.failed())
        co_return std::nullopt;
    co_return *outcome.value;
}

} // namespace kestrova
