/*
 * Turns the report sheet's input into a BugReport and sends it on. openDraft snapshots an id, the
 * UTC time, signals, breadcrumbs and both log sets when the sheet opens. build checks the limits
 * and adds the user's attachments, contact and description. submit stores the report in the outbox
 * and starts a background flush, while email hands it straight to the file share sink. The
 * controller also keeps the report tab's position as a fraction in a small text store.
 */
#include "core/bugreport/bug_report_controller.h"

#include "core/bugreport/report_breadcrumb_trail.h"
#include "core/bugreport/file_share_sink.h"
#include "core/bugreport/log_buffer.h"
#include "core/bugreport/outbox.h"
#include "core/bugreport/signal_registry.h"
#include "platform/async/detach.h"
#include "platform/logging/redact_secrets.h"
#include "platform/time/clock.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kestrova {

BugReportController::BugReportController(Parts parts)
    : _parts(std::move(parts)), _tabPosition(_parts.applicationSupportDirectory)
{
}

void BugReportController::requestOpen()
{
    // The count rises on each request, so the openRequests property has a new value every time
    // openRequested is emitted.
    ++_openRequests;
    emit openRequested();
}

ReportDraft BugReportController::openDraft(std::optional<Attachment> screenshot) const
{
    return ReportDraft{newReportId(),
                       _parts.clock.now().toUtc(),
                       _parts.signalRegistry.snapshot(),
                       _parts.trail.snapshot(),
                       _parts.logs.snapshot(),
                       _parts.logs.previousSession(),
                       std::move(screenshot)};
}

BugReport BugReportController::build(const ReportDraft &draft, std::vector<Attachment> attachments,
                                     const QString &contact, const QString &description) const
{
    // Only image attachments count toward the limit; screenshots do not.
    const auto images = std::count_if(attachments.begin(), attachments.end(),
                                      [](const Attachment &a) { return a.kind() == AttachmentKind::image; });
    if (images > maxImages)
        throw std::invalid_argument("at most 4 images");
    // The limit applies to the redacted text in UTF-8 bytes, so a non-ASCII character such as "é"
    // counts two.
    const QString text = redactSecrets(description);
    if (text.toUtf8().size() > maxTextBytes)
        throw std::invalid_argument("text exceeds 32768 bytes");
    // Moves screenshots ahead of images while keeping the order within each group.
    std::stable_partition(attachments.begin(), attachments.end(),
                          [](const Attachment &a) { return a.kind() == AttachmentKind::screenshot; });
    const QString trimmed = contact.trimmed();
    BugReportFields fields;
    fields.id = draft.id;
    fields.createdAt = draft.createdAt;
    fields.text = text;
    fields.signalValues = draft.signalValues;
    fields.breadcrumbs = draft.breadcrumbs;
    fields.logs = draft.logs;
    fields.previousSessionLogs = draft.previousSessionLogs;
    fields.attachments = std::move(attachments);
    // Without a reporterUid function the report has no uid.
    fields.reporterUid = _parts.reporterUid ? _parts.reporterUid() : std::nullopt;
    // A contact of only whitespace becomes none; the contact is trimmed but not redacted.
    fields.contact = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    return BugReport(std::move(fields));
}

QCoro::Task<> BugReportController::submit(BugReport report)
{
    co_await _parts.outbox.enqueue(std::move(report));
    // submit completes once enqueue has stored the report; the flush runs detached, tied to this
    // controller and tagged "bugreports".
    detach(_parts.outbox.flush(), this, QStringLiteral("bugreports"));
}

QCoro::Task<SinkResult> BugReportController::email(BugReport report)
{
    co_return co_await _parts.fileShare.send(std::move(report));
}

std::optional<double> BugReportController::loadTabFraction() const
{
    const auto text = _tabPosition.read();
    if (!text)
        return std::nullopt;
    bool parsed = false;
    // Missing, unparsable, NaN or infinite text gives none; a finite value is clamped, so "1.7"
    // loads as 1.0.
    const double value = text->trimmed().toDouble(&parsed);
    if (!parsed || !std::isfinite(value))
        return std::nullopt;
    return std::clamp(value, 0.0, 1.0);
}

void BugReportController::saveTabFraction(double fraction) const
{
    // Non-finite fractions are dropped, so the store never holds NaN or infinity.
    if (!std::isfinite(fraction))
        return;
    _tabPosition.write(QString::number(std::clamp(fraction, 0.0, 1.0)));
}

} // namespace kestrova
