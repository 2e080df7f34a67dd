/*
 * Builds a zip of report.json and every attachment, writes it durably into an owner-only folder,
 * then asks the share delegate to hand it on. Any thrown error becomes a permanent result named by
 * the error's type. A declined share is also permanent, and no result carries a remote id.
 */
#include "core/bugreport/file_share_sink.h"

#include "core/bugreport/durable_file.h"
#include "core/bugreport/zip_writer.h"
#include "platform/logging/error_type_name.h"

#include <QFile>

#include <sys/stat.h>

namespace kestrova {

FileShareSink::FileShareSink(std::shared_ptr<ShareSheetDelegate> share, std::function<QString()> bundleBaseDirectory)
    : _share(std::move(share)), _bundleBaseDirectory(std::move(bundleBaseDirectory))
{
}

// Checks each character against ASCII ranges, so accented letters also become '_'. Truncation to
// 100 comes after replacement: "my file (1).png" gives "my_file__1_.png".
QString FileShareSink::sanitizeFilenameComponent(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                          c == QLatin1Char('_') || c == QLatin1Char('-');
        safe.append(kept ? c : QLatin1Char('_'));
    }
    return safe.left(100);
}

QString FileShareSink::bundleEntryName(std::size_t number, const QString &attachmentName)
{
    // Backslashes count as separators, so only the last segment of either path style is kept.
    // "C:\tmp\a b.png" as number 2 gives "attachments/2_a_b.png". The number prefix keeps equal
    // names apart; a name ending in a separator leaves only "2_".
    QString name = attachmentName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return QStringLiteral("attachments/") + QString::number(number) + QLatin1Char('_') +
           sanitizeFilenameComponent(name);
}

QString FileShareSink::subjectFor(const BugReport &report)
{
    // Only an absent signal becomes "unknown". A present but empty one stays empty.
    const auto orUnknown = [](const std::optional<QString> &value) {
        return value ? *value : QStringLiteral("unknown");
    };
    return QStringLiteral("BugReport_") + orUnknown(report.signal(QStringLiteral("app.version"))) + QLatin1Char('_') +
           orUnknown(report.signal(QStringLiteral("app.platform"))) + QLatin1Char('_') + report.shortId();
}

QString FileShareSink::writeBundle(const BugReport &report) const
{
    ZipWriter zip;
    // Indented by 2 so the JSON reads well by hand.
    zip.addFile(QStringLiteral("report.json"), QByteArray::fromStdString(report.toStorageJson().dump(2)));
    for (std::size_t i = 0; i < report.attachments().size(); ++i)
        zip.addFile(bundleEntryName(i, report.attachments()[i].name()), report.attachments()[i].bytes());
    const QString directory = _bundleBaseDirectory() + QStringLiteral("/bugreports");
    createPrivateDirectory(directory);
    // A folder made by an older version may be open to others.
    ::chmod(QFile::encodeName(directory).constData(), 0700);
    // The name depends only on version, platform and short id, so sending the same report again
    // overwrites its earlier bundle.
    const QString path = directory + QLatin1Char('/') + sanitizeFilenameComponent(subjectFor(report)) + QStringLiteral(".zip");
    writeDurableFile(path, zip.toBytes());
    return path;
}

QCoro::Task<SinkResult> FileShareSink::send(BugReport report)
{
    QString failure;
    try {
        const QString path = writeBundle(report);
        const QString text = QStringLiteral("Kestrova bug report ") + report.shortId() + QStringLiteral("\n\n") + report.text();
        const bool shared = co_await _share->shareFile(path, subjectFor(report), text);
        if (shared)
            co_return SinkResult{SinkStatus::ok, std::nullopt, std::nullopt};
        co_return SinkResult{SinkStatus::permanent, QStringLiteral("share declined"), std::nullopt};
    } catch (...) {
        failure = currentErrorTypeName();
    }
    co_return SinkResult{SinkStatus::permanent, failure, std::nullopt};
}

} // namespace kestrova
