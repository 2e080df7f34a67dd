/*
 * Delivers a report to the NAS as a multipart POST. send first defers the report while its
 * reporter or target NAS is not the current one, then refuses it permanently when capViolation
 * finds a broken limit. It then uploads the envelope, each attachment and the trimmed logs, and
 * maps the HTTP outcome to a SinkResult. The client factory and both getters are called on each
 * send, so each send uses the state at that moment.
 */
#include "core/bugreport/nas_sink.h"

#include "core/bugreport/log_bundle.h"
#include "core/bugreport/multipart_form.h"
#include "core/http/http_client.h"

namespace kestrova {
namespace {

QString clipped(const std::optional<QString> &text, qsizetype length)
{
    // A missing signal becomes empty, and a longer one is cut: a 40-character version keeps its
    // first 32.
    return text.value_or(QString()).left(length);
}

SinkResult nasRetryable(const QString &message)
{
    return SinkResult{SinkStatus::retryable, QStringLiteral("nas: ") + message, std::nullopt};
}

} // namespace

NasSink::NasSink(std::function<std::shared_ptr<HttpClient>()> client, TextGetter currentReporter,
                 TextGetter activeDeviceId)
    : _client(std::move(client)), _currentReporter(std::move(currentReporter)), _activeDeviceId(std::move(activeDeviceId))
{
}

Json NasSink::nasEnvelope(const BugReport &report)
{
    Json envelope = Json::object();
    envelope["description"] = json::utf8(report.text());
    envelope["app_version"] = json::utf8(clipped(report.signal(QStringLiteral("app.version")), 32));
    envelope["app_build"] = json::utf8(clipped(report.signal(QStringLiteral("app.build")), 32));
    envelope["platform"] = json::utf8(clipped(report.signal(QStringLiteral("app.platform")), 16));
    envelope["route"] = json::utf8(clipped(report.signal(QStringLiteral("route.current")), 128));
    // Signals and breadcrumbs are copied from the report's own envelope JSON.
    envelope["signals"] = report.toEnvelopeJson()["signals"];
    envelope["breadcrumbs"] = report.toEnvelopeJson()["breadcrumbs"];
    envelope["firebase_doc_id"] = json::utf8(report.id());
    Json kinds = Json::array();
    // Kinds follow attachment order, the same index used by the attachmentN form fields.
    for (const Attachment &attachment : report.attachments())
        kinds.push_back(json::utf8(attachmentKindName(attachment.kind())));
    envelope["attachment_kinds"] = std::move(kinds);
    // A missing contact is sent as JSON null, not left out.
    envelope["contact"] = report.contact() ? Json(json::utf8(*report.contact())) : Json(nullptr);
    return envelope;
}

std::optional<QString> NasSink::capViolation(const BugReport &report)
{
    // Both limits are measured in UTF-8 bytes, not characters.
    if (report.text().toUtf8().size() > maxDescriptionBytes)
        return QStringLiteral("description exceeds 32 KiB");
    if (report.contact().value_or(QString()).toUtf8().size() > maxContactBytes)
        return QStringLiteral("contact exceeds 256 bytes");
    const Json envelope = report.toEnvelopeJson();
    // Each part is measured in compact form, and the two sizes are summed.
    const auto combined = json::compactUtf8(envelope["signals"]).size() + json::compactUtf8(envelope["breadcrumbs"]).size();
    if (static_cast<qsizetype>(combined) > maxSignalsAndBreadcrumbsBytes)
        return QStringLiteral("signals+breadcrumbs exceed 256 KiB combined");
    // The logs are counted after the same gzipLogs trimming that send uploads, and the attachments
    // at their raw size.
    qsizetype total = gzipLogs(report, logsLimit).size();
    for (const Attachment &attachment : report.attachments())
        total += attachment.bytes().size();
    if (total > maxAttachmentsAndLogsBytes)
        return QStringLiteral("attachments+logs exceed 10 MB");
    return std::nullopt;
}

QCoro::Task<SinkResult> NasSink::send(BugReport report)
{
    // A report without a reporter uid goes to whoever is signed in. With a uid, it waits while
    // nobody or somebody else is signed in.
    if (report.reporterUid() && report.reporterUid() != _currentReporter())
        co_return nasRetryable(QStringLiteral("deferred, reporter no longer signed in"));
    const auto targetNas = report.signal(QStringLiteral("nas.deviceId"));
    if (targetNas && targetNas != _activeDeviceId())
        co_return nasRetryable(QStringLiteral("deferred, target NAS not active"));
    if (const auto violation = capViolation(report))
        co_return SinkResult{SinkStatus::permanent, QStringLiteral("nas: ") + *violation, std::nullopt};

    MultipartForm form;
    form.addField(QStringLiteral("report"), QByteArray::fromStdString(json::compactUtf8(nasEnvelope(report))));
    // Attachments are sent as fields attachment0, attachment1 and so on.
    for (std::size_t i = 0; i < report.attachments().size(); ++i) {
        const Attachment &attachment = report.attachments()[i];
        form.addFile(QStringLiteral("attachment") + QString::number(i), attachment.name(), attachment.mime(),
                     attachment.bytes());
    }
    form.addFile(QStringLiteral("logs"), QStringLiteral("logs.json.gz"), QStringLiteral("application/gzip"),
                 gzipLogs(report, logsLimit));

    RequestOptions options;
    options.connectTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(60);
    std::shared_ptr<HttpClient> client = _client();
    std::optional<HttpError> failure;
    try {
        const HttpResponse response =
            co_await client->post(QStringLiteral("/api/v1/bugreports"), form.toBody(), std::move(options));
        const Json *answer = response.json();
        std::optional<QString> remoteId;
        // A remote id is taken only from a JSON object body; any other successful answer is ok
        // without one.
        if (answer && answer->is_object())
            remoteId = json::readOptionalString(*answer, "id");
        co_return SinkResult{SinkStatus::ok, std::nullopt, remoteId};
    } catch (const HttpError &error) {
        // failure is set only here, because a successful post returns from inside the try.
        failure = error;
    }
    const int status = failure->response() ? failure->response()->statusCode : 0;
    // Status 0 means no HTTP response came back, and the message then carries the error's type
    // name.
    if (status == 0)
        co_return nasRetryable(failure->typeName());
    // 401, 403 and every 5xx status wait for another attempt. Any other status, such as 413, ends
    // as permanent "nas: HTTP 413".
    if (status == 401 || status == 403 || status >= 500)
        co_return nasRetryable(QString::number(status));
    co_return SinkResult{SinkStatus::permanent, QStringLiteral("nas: HTTP ") + QString::number(status), std::nullopt};
}

} // namespace kestrova
