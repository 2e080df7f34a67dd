#pragma once

#include "core/bugreport/report_sink.h"

#include <functional>
#include <memory>

namespace kestrova {

// Hands one file to the system's share facility; false when the user dismissed it.
class ShareSheetDelegate {
public:
    virtual ~ShareSheetDelegate() = default;
    virtual QCoro::Task<bool> shareFile(QString path, QString subject, QString text) = 0;
};

// Packs a report into a zip bundle and hands it to the share sheet, so the
// user can mail or keep it. Used by the report sheet's e-mail action only.
// Bundles go to a private folder ("bugreports", owner-only) under the base
// directory it is given: the user's cache, never a shared temporary folder.
class FileShareSink final : public ReportSink {
public:
    FileShareSink(std::shared_ptr<ShareSheetDelegate> share, std::function<QString()> bundleBaseDirectory);

    QString id() const override { return QStringLiteral("file"); }
    QCoro::Task<SinkResult> send(BugReport report) override;

    // The path of the written zip file.
    QString writeBundle(const BugReport &report) const;
    static QString subjectFor(const BugReport &report);
    // Letters, digits, '.', '_' and '-' stay; anything else becomes '_'; at most 100.
    static QString sanitizeFilenameComponent(const QString &text);
    static QString bundleEntryName(std::size_t number, const QString &attachmentName);

private:
    std::shared_ptr<ShareSheetDelegate> _share;
    std::function<QString()> _bundleBaseDirectory;
};

} // namespace kestrova
