/*
 * Holds the report sheet's form state and turns it into a BugReport. The constructor unticks a
 * captured screenshot that is too large and lists it as dropped. attach and attachFile add up to
 * four images, listing oversized ones as dropped. The getters derive the text QML shows from the
 * fixed draft and the form. submit and email both call validated first, which needs a non-empty
 * trimmed description and lets the BugReportController build the report. Each then runs a detached
 * coroutine that sets busy and awaits the controller. It either asks the overlay to close or shows
 * an error.
 */
#include "features/bugreport/report_sheet_controller.h"

#include "core/bugreport/bug_report_controller.h"
#include "platform/async/detach.h"
#include "platform/logging/redact_secrets.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace kestrova {
namespace {

// The component name passed to detach for the send and share tasks.
const QString sheetComponent = QStringLiteral("bugreports");

// Lets QML show an attachment without a file, as in data:image/jpeg;base64 followed by the encoded
// bytes.
QString dataUrl(const Attachment &attachment)
{
    return QStringLiteral("data:") + attachment.mime() + QStringLiteral(";base64,") +
           QString::fromLatin1(attachment.bytes().toBase64());
}

// plural(1, "log line") gives "1 log line" and plural(3, "log line") gives "3 log lines"; only an
// s is ever added.
QString plural(qsizetype count, const char *word)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(word) + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

ReportSheetController::ReportSheetController(BugReportController &controller, ReportDraft draft, QObject *parent)
    : QObject(parent), _controller(controller), _draft(std::move(draft))
{
    // hasScreenshot also reports false for this screenshot, so it cannot be ticked back on.
    if (_draft.capturedScreenshot && _draft.capturedScreenshot->bytes().size() > maxAttachmentBytes) {
        _includeScreenshot = false;
        _droppedNames.append(QStringLiteral("Screenshot"));
    }
}

QString ReportSheetController::truncatedToUtf8Bytes(const QString &text, qsizetype limit)
{
    // Text that already fits is returned as it is, without walking through it.
    if (text.toUtf8().size() <= limit)
        return text;
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and kept as one unit, so the cut never splits a character;
        // a lone surrogate counts as one unit.
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype size = text.mid(end, units).toUtf8().size();
        // With limit 5, "aé€" adds 1 and then 2 bytes; the euro sign's 3 bytes would make 6, so
        // "aé" is returned.
        if (bytes + size > limit)
            break;
        bytes += size;
        end += units;
    }
    return text.left(end);
}

void ReportSheetController::setDescription(const QString &text)
{
    if (text == _description)
        return;
    _description = text;
    emit changed();
}

void ReportSheetController::setContact(const QString &text)
{
    const QString limited = truncatedToUtf8Bytes(text, maxContactBytes);
    // If the cut text equals what is stored, the value does not change, but the field still shows
    // the longer text.
    if (limited == _contact) {
        if (limited != text)
            emit changed(); // the field shows the limited text again
        return;
    }
    _contact = limited;
    emit changed();
}

bool ReportSheetController::hasScreenshot() const
{
    // The size test is repeated here, so an oversized capture never counts as a screenshot.
    return _draft.capturedScreenshot && _draft.capturedScreenshot->bytes().size() <= maxAttachmentBytes;
}

void ReportSheetController::setIncludeScreenshot(bool include)
{
    // The choice is locked while a send or share is running.
    if (_busy || include == _includeScreenshot)
        return;
    _includeScreenshot = include;
    emit changed();
}

QString ReportSheetController::screenshotSource() const
{
    // Empty when there is no usable screenshot.
    return hasScreenshot() ? dataUrl(*_draft.capturedScreenshot) : QString();
}

QVariantList ReportSheetController::images() const
{
    QVariantList list;
    for (const Attachment &image : _images)
        list.append(QVariantMap{{QStringLiteral("name"), image.name()}, {QStringLiteral("source"), dataUrl(image)}});
    return list;
}

void ReportSheetController::setDetailsOpen(bool open)
{
    if (open == _detailsOpen)
        return;
    _detailsOpen = open;
    emit changed();
}

qsizetype ReportSheetController::descriptionBytes() const
{
    // Counts the bytes of the redacted description, not of the typed text.
    return redactSecrets(_description).toUtf8().size();
}

QString ReportSheetController::sizeWarning() const
{
    // For example, a 33000-byte result is over by 232 and gives a warning; at 32768 or less the
    // warning is empty.
    const qsizetype over = descriptionBytes() - maxDescriptionBytes;
    return over > 0 ? QStringLiteral("Over by %1 bytes -- shorten before sending.").arg(over) : QString();
}

QString ReportSheetController::contactCounter() const
{
    return QStringLiteral("%1/%2 bytes").arg(_contact.toUtf8().size()).arg(maxContactBytes);
}

QString ReportSheetController::detailsSummary() const
{
    // The screenshot is mentioned only when it exists and is still ticked.
    const bool withScreenshot = _includeScreenshot && hasScreenshot();
    return QStringLiteral("Your description, ") +
           (withScreenshot ? QStringLiteral("the screenshot and images") : QStringLiteral("the images")) +
           QStringLiteral(" above, ") + plural(static_cast<qsizetype>(_draft.breadcrumbs.size()), "breadcrumb") +
           QStringLiteral(" (screens and requests), ") +
           plural(static_cast<qsizetype>(_draft.logs.size() + _draft.previousSessionLogs.size()), "log line") +
           QStringLiteral(", and these details:");
}

QStringList ReportSheetController::signalLines() const
{
    QStringList lines;
    for (const auto &[name, value] : _draft.signalValues)
        lines.append(name + QStringLiteral(": ") + value);
    return lines;
}

QStringList ReportSheetController::droppedLines() const
{
    QStringList lines;
    for (const QString &name : _droppedNames)
        lines.append(name + QStringLiteral(" was too large to include."));
    return lines;
}

QString ReportSheetController::dropNotice() const
{
    if (_droppedNames.isEmpty())
        return {};
    // Starts with a space so it can follow the saved message directly; one name gives " Screenshot
    // was too large to include."
    return QLatin1Char(' ') + _droppedNames.join(QStringLiteral(", ")) +
           (_droppedNames.size() == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) +
           QStringLiteral(" too large to include.");
}

void ReportSheetController::attach(const Attachment &image)
{
    // Once four images are attached, further picks are ignored and are not listed as dropped.
    if (_images.size() >= maxImages)
        return;
    if (image.bytes().size() <= maxAttachmentBytes)
        _images.push_back(image);
    else
        _droppedNames.append(image.name());
    emit changed();
}

void ReportSheetController::attachFile(const QString &localPath)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        _error = QStringLiteral("Could not read that image.");
        emit changed();
        return;
    }
    const QString name = QFileInfo(localPath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "photo.JPG" becomes image/jpeg, "scan.png" becomes image/png, and a name with no dot becomes
    // image/jpeg.
    const QString extension = dot < 0 ? QStringLiteral("jpeg") : name.mid(dot + 1).toLower();
    const QString mime = QStringLiteral("image/") + (extension == QStringLiteral("jpg") ? QStringLiteral("jpeg") : extension);
    // The whole file is read here; attach then applies the size limit.
    attach(Attachment(AttachmentKind::image, mime, name, file.readAll()));
}

void ReportSheetController::removeImage(int index)
{
    // Out-of-range indices are ignored, and removal is blocked while busy.
    if (_busy || index < 0 || index >= static_cast<int>(_images.size()))
        return;
    _images.erase(_images.begin() + index);
    emit changed();
}

std::vector<Attachment> ReportSheetController::attachments() const
{
    std::vector<Attachment> all;
    // The screenshot, when included, comes before the picked images.
    if (_includeScreenshot && hasScreenshot())
        all.push_back(*_draft.capturedScreenshot);
    all.insert(all.end(), _images.begin(), _images.end());
    return all;
}

std::optional<BugReport> ReportSheetController::validated()
{
    // An empty check uses the trimmed text, and the trimmed text is what gets sent.
    const QString trimmed = _description.trimmed();
    if (trimmed.isEmpty()) {
        _error = QStringLiteral("Please describe what went wrong.");
        emit changed();
        return std::nullopt;
    }
    try {
        // An invalid_argument from build is shown as the too-long message; 32768 bytes is shown as
        // 32KB.
        return _controller.build(_draft, attachments(), _contact, trimmed);
    } catch (const std::invalid_argument &) {
        _error = QStringLiteral("That description is too long to send (max %1KB). Please shorten it and try again.")
                     .arg(maxDescriptionBytes / 1024);
        emit changed();
        return std::nullopt;
    }
}

void ReportSheetController::setBusy(bool busy)
{
    _busy = busy;
    // Starting work clears any earlier error; finishing leaves the error to the caller.
    if (busy)
        _error.clear();
    emit changed();
}

void ReportSheetController::submit()
{
    if (_busy)
        return;
    if (auto report = validated())
        detach(runSubmit(std::move(*report)), this, sheetComponent);
}

QCoro::Task<> ReportSheetController::runSubmit(BugReport report)
{
    // The sheet can be deleted during the await, so nothing is touched afterwards unless it still
    // exists.
    QPointer self(this);
    setBusy(true);
    bool stored = false;
    try {
        co_await _controller.submit(std::move(report));
        stored = true;
    } catch (const std::exception &) {
        // Reported below as the sheet's own message; the report stays on screen.
    }
    if (!self)
        co_return;
    if (stored) {
        // busy stays set, because the overlay's close deletes the sheet with deleteLater.
        emit closeRequested(QStringLiteral("Saved. It will be sent when a connection is available.") + dropNotice());
        co_return;
    }
    _busy = false;
    _error = QStringLiteral("Could not save the report on this device. Check available storage and try again.");
    emit changed();
}

void ReportSheetController::email()
{
    if (_busy)
        return;
    if (auto report = validated())
        detach(runEmail(std::move(*report)), this, sheetComponent);
}

QCoro::Task<> ReportSheetController::runEmail(BugReport report)
{
    QPointer self(this);
    setBusy(true);
    bool shared = false;
    try {
        // Only a SinkStatus::ok result counts as shared; any other status or an exception leads to
        // the error below.
        shared = (co_await _controller.email(std::move(report))).status == SinkStatus::ok;
    } catch (const std::exception &) {
        // Counts as not shared.
    }
    if (!self)
        co_return;
    _busy = false;
    // After a successful share the sheet stays open with no error.
    _error = shared ? QString() : QStringLiteral("Could not open the share sheet on this device.");
    emit changed();
}

} // namespace kestrova
