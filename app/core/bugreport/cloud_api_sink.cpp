/*
 * Sends a bug report to the cloud API as a chain of authenticated PUTs. First goes a JSON document
 * that describes the report and lists every part, then each attachment within the size limit, then
 * the gzip log bundle. send checks the reporter and the required signals, fetches an id token, and
 * stops at the first PUT that fails. put turns each HTTP outcome into nothing on success, or into
 * a retryable or permanent SinkResult. The remote id carried by a failure tells whether the report
 * already exists remotely.
 */
#include "core/bugreport/cloud_api_sink.h"

#include "core/bugreport/log_bundle.h"
#include "core/http/http_client.h"
#include "platform/logging/error_type_name.h"

namespace kestrova {
namespace {

// An attachment above sizeLimit (716800 bytes) is still listed in the document, with omitted
// "size", but its bytes are never uploaded. One of exactly 716800 bytes goes out.
bool omittedForSize(const Attachment &attachment)
{
    return attachment.bytes().size() > CloudApiSink::sizeLimit;
}

} // namespace

CloudApiSink::CloudApiSink(std::shared_ptr<HttpClient> client, IdTokenGetter idToken, QString origin,
                           TextGetter currentReporter)
    : _client(std::move(client)), _idToken(std::move(idToken)), _origin(std::move(origin)),
      _currentReporter(std::move(currentReporter))
{
}

// Part ids are the attachment indices as text ("0", "1", ...), so they match the /parts/<i> upload
// paths, followed by one fixed "logs" entry; two attachments give ids "0", "1", "logs". A missing
// version or platform signal becomes an empty string here.
Json CloudApiSink::reportDocument(const BugReport &report, qsizetype logBundleSize)
{
    Json document = report.toEnvelopeJson();
    document["app_version"] = json::utf8(report.signal(QStringLiteral("app.version")).value_or(QString()));
    document["platform"] = json::utf8(report.signal(QStringLiteral("app.platform")).value_or(QString()));
    Json parts = Json::array();
    for (std::size_t i = 0; i < report.attachments().size(); ++i) {
        const Attachment &attachment = report.attachments()[i];
        Json part = Json::object();
        part["id"] = std::to_string(i);
        part["kind"] = json::utf8(attachmentKindName(attachment.kind()));
        part["mime"] = json::utf8(attachment.mime());
        part["name"] = json::utf8(attachment.name());
        part["bytes"] = attachment.bytes().size();
        part["omitted"] = omittedForSize(attachment) ? Json("size") : Json(nullptr);
        parts.push_back(std::move(part));
    }
    Json logs = Json::object();
    logs["id"] = "logs";
    logs["kind"] = "logs";
    logs["mime"] = "application/gzip";
    logs["name"] = "logs.json.gz";
    // Must be the size of the gzip bundle that send actually uploads.
    logs["bytes"] = logBundleSize;
    logs["omitted"] = nullptr;
    parts.push_back(std::move(logs));
    document["parts"] = std::move(parts);
    return document;
}

QCoro::Task<std::optional<SinkResult>> CloudApiSink::put(QString path, RequestBody body, QString idToken, QString partKind)
{
    RequestOptions options;
    options.method = "PUT";
    options.path = _origin + path;
    options.body = std::move(body);
    options.responseType = ResponseType::bytes;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + idToken);
    if (!partKind.isEmpty())
        options.headers.set(QStringLiteral("X-Part-Kind"), partKind);
    // Accepting every code makes non-2xx responses arrive here as a status instead of as an
    // HttpError. Only transport failures reach the catch.
    options.validateStatus = [](int) { return true; };
    int status = 0;
    try {
        const HttpResponse response = co_await _client->fetch(std::move(options));
        status = response.statusCode;
    } catch (const HttpError &error) {
        co_return SinkResult{SinkStatus::retryable, path + QStringLiteral(": ") + error.typeName(), std::nullopt};
    }
    if (status >= 200 && status <= 299)
        co_return std::nullopt;
    // No status code (zero or below) is treated like a transport failure: retryable.
    if (status <= 0)
        co_return SinkResult{SinkStatus::retryable, path + QStringLiteral(": no status code"), std::nullopt};
    // 401, 429 and any 5xx are retryable. Every other non-2xx code falls through to permanent
    // below.
    if (status == 401 || status == 429 || status >= 500)
        co_return SinkResult{SinkStatus::retryable, path + QStringLiteral(": ") + QString::number(status), std::nullopt};
    // The logs path also contains "/parts/", so a log bundle that is too large is reported as
    // "attachment too large".
    if (status == 413)
        co_return SinkResult{SinkStatus::permanent,
                             (path.contains(QStringLiteral("/parts/")) ? QStringLiteral("attachment")
                                                                       : QStringLiteral("report")) +
                                 QStringLiteral(" too large: ") + path,
                             std::nullopt};
    co_return SinkResult{SinkStatus::permanent, path + QStringLiteral(": ") + QString::number(status), std::nullopt};
}

QCoro::Task<SinkResult> CloudApiSink::send(BugReport report)
{
    // The report already records this sink's remote id as its own id, which means an earlier
    // attempt created it remotely.
    const bool created = report.remoteId(id()) == report.id();
    const std::optional<QString> earlyRemoteId = created ? std::optional(report.id()) : std::nullopt;
    // Failures before any PUT keep the remote id that earlier attempts recorded, so a retry does
    // not lose it.
    const auto fail = [&](SinkStatus status, QString message) { return SinkResult{status, message, earlyRemoteId}; };

    // A report with no reporter uid is sent whoever is signed in. Only a mismatch defers it.
    if (report.reporterUid() && report.reporterUid() != _currentReporter())
        co_return fail(SinkStatus::retryable, QStringLiteral("cloud: deferred, reporter no longer signed in"));
    // Retrying cannot fill in missing signals, so an empty or absent version or platform is
    // permanent.
    if (report.signal(QStringLiteral("app.version")).value_or(QString()).isEmpty() ||
        report.signal(QStringLiteral("app.platform")).value_or(QString()).isEmpty())
        co_return fail(SinkStatus::permanent, QStringLiteral("signals app.version and app.platform are required"));

    std::optional<QString> idToken;
    QString tokenFailure;
    // Any exception from the token getter becomes a retryable failure named by its type. A token
    // getter that returns none is retryable too.
    try {
        idToken = co_await _idToken();
    } catch (...) {
        tokenFailure = currentErrorTypeName();
    }
    if (!tokenFailure.isEmpty())
        co_return fail(SinkStatus::retryable, QStringLiteral("id token: ") + tokenFailure);
    if (!idToken)
        co_return fail(SinkStatus::retryable, QStringLiteral("no id token"));

    // The logs are gzipped once, before any PUT, so the size written into the document equals the
    // bytes uploaded last.
    const QByteArray logs = gzipLogs(report, sizeLimit);
    const QString base = QStringLiteral("/v1/bug-reports/") + report.id();
    // If the document PUT fails, the report may not exist remotely, so only the earlier remote id
    // is kept.
    if (auto failed = co_await put(base, RequestBody::fromJson(reportDocument(report, logs.size())), *idToken, {})) {
        failed->remoteId = earlyRemoteId;
        co_return *failed;
    }
    // The index i is used in the path even when attachments are skipped. If attachment 1 is too
    // large, uploads go to /parts/0 and /parts/2, matching the document's ids.
    for (std::size_t i = 0; i < report.attachments().size(); ++i) {
        const Attachment &attachment = report.attachments()[i];
        if (omittedForSize(attachment))
            continue;
        const QString partPath = base + QStringLiteral("/parts/") + QString::number(i);
        RequestBody part = RequestBody::fromBytes(attachment.bytes(), attachment.mime());
        auto failed = co_await put(partPath, std::move(part), *idToken, attachmentKindName(attachment.kind()));
        if (failed) {
            // The document PUT has succeeded by now, so the report exists remotely and the failure
            // carries its id for the caller to record.
            failed->remoteId = report.id();
            co_return *failed;
        }
    }
    const QString logsPath = base + QStringLiteral("/parts/logs");
    RequestBody logsBody = RequestBody::fromBytes(logs, QStringLiteral("application/gzip"));
    if (auto failed = co_await put(logsPath, std::move(logsBody), *idToken, QStringLiteral("logs"))) {
        failed->remoteId = report.id();
        co_return *failed;
    }
    co_return SinkResult{SinkStatus::ok, std::nullopt, report.id()};
}

} // namespace kestrova
