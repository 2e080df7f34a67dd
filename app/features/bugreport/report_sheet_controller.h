/*
 * Declares the sheet controller that QML binds to. Most properties notify through the single
 * changed signal. hasScreenshot, screenshotSource and signalLines are CONSTANT because they depend
 * only on the draft fixed at construction. The limits below are used for attachments, the
 * description warning and the contact field. The controller holds its BugReportController by
 * reference, so that controller must outlive the sheet.
 */
#pragma once

#include "core/bugreport/report_draft.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace kestrova {

class BugReportController;

// The state of the report sheet: what the user typed and attached, what the
// sheet warns about, and the send and share actions. It lives while the sheet
// is open; `closeRequested` asks the overlay to close it.
class ReportSheetController final : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY changed)
    Q_PROPERTY(bool hasScreenshot READ hasScreenshot CONSTANT)
    Q_PROPERTY(bool includeScreenshot READ includeScreenshot WRITE setIncludeScreenshot NOTIFY changed)
    Q_PROPERTY(QString screenshotSource READ screenshotSource CONSTANT)
    Q_PROPERTY(QVariantList images READ images NOTIFY changed)
    Q_PROPERTY(bool canAttach READ canAttach NOTIFY changed)
    Q_PROPERTY(bool detailsOpen READ detailsOpen WRITE setDetailsOpen NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString sizeWarning READ sizeWarning NOTIFY changed)
    Q_PROPERTY(QString contactCounter READ contactCounter NOTIFY changed)
    Q_PROPERTY(QString detailsSummary READ detailsSummary NOTIFY changed)
    Q_PROPERTY(QStringList signalLines READ signalLines CONSTANT)
    Q_PROPERTY(QStringList droppedLines READ droppedLines NOTIFY changed)

public:
    // 716800 bytes is 700 x 1024. The limit applies separately to the captured screenshot and to
    // each picked image.
    static constexpr qsizetype maxAttachmentBytes = 716800;
    // Beyond 32768 bytes of redacted description, sizeWarning reports the excess.
    static constexpr qsizetype maxDescriptionBytes = 32768;
    static constexpr qsizetype maxContactBytes = 256;
    // The most picked images a report carries; the screenshot is not counted.
    static constexpr int maxImages = 4;

    ReportSheetController(BugReportController &controller, ReportDraft draft, QObject *parent = nullptr);

    QString description() const { return _description; }
    void setDescription(const QString &text);
    QString contact() const { return _contact; }
    // Keeps the contact within 256 UTF-8 bytes, never splitting a character.
    void setContact(const QString &text);
    bool hasScreenshot() const;
    bool includeScreenshot() const { return _includeScreenshot; }
    void setIncludeScreenshot(bool include);
    QString screenshotSource() const;
    QVariantList images() const;
    // False while busy or once four images are attached.
    bool canAttach() const { return !_busy && _images.size() < maxImages; }
    bool detailsOpen() const { return _detailsOpen; }
    void setDetailsOpen(bool open);
    bool busy() const { return _busy; }
    QString error() const { return _error; }
    QString sizeWarning() const;
    QString contactCounter() const;
    QString detailsSummary() const;
    QStringList signalLines() const;
    QStringList droppedLines() const;

    // Adds a picked image, or names it among the dropped ones when too large.
    void attach(const Attachment &image);
    Q_INVOKABLE void attachFile(const QString &localPath);
    Q_INVOKABLE void removeImage(int index);
    Q_INVOKABLE void submit();
    Q_INVOKABLE void email();

    // Returns the longest prefix of the text whose UTF-8 form fits within limit bytes.
    static QString truncatedToUtf8Bytes(const QString &text, qsizetype limit);

signals:
    void changed();
    // An empty notice closes without one.
    void closeRequested(const QString &notice);

private:
    // Returns the built report, or sets the error and returns nothing.
    std::optional<BugReport> validated();
    std::vector<Attachment> attachments() const;
    QString dropNotice() const;
    qsizetype descriptionBytes() const;
    void setBusy(bool busy);
    QCoro::Task<> runSubmit(BugReport report);
    QCoro::Task<> runEmail(BugReport report);

    // A reference, not owned; every send and share goes through it.
    BugReportController &_controller;
    // Fixed for the sheet's lifetime, which is why the CONSTANT properties can be constant.
    const ReportDraft _draft;
    QString _description;
    QString _contact;
    // Starts ticked; the constructor unticks it for an oversized screenshot.
    bool _includeScreenshot = true;
    std::vector<Attachment> _images;
    bool _detailsOpen = false;
    bool _busy = false;
    QString _error;
    // Names in the order they were dropped, shown in droppedLines and in the closing notice.
    QStringList _droppedNames;
};

} // namespace kestrova
