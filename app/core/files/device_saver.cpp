#include "core/files/device_saver.h"

#include "core/files/files_providers.h"
#include "platform/async/detach.h"
#include "platform/async/on_worker.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/error_type_name.h"
#include "platform/qml/qml_container.h"

#include <QJSEngine>

namespace kestrova {
namespace {

const QString saveComponent = QStringLiteral("files");

} // namespace

DeviceSaver *DeviceSaver::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto &saver = containerOf(qmlEngine).read(deviceSaverProvider);
    QJSEngine::setObjectOwnership(&saver, QJSEngine::CppOwnership);
    return &saver;
}

void DeviceSaver::saveEntry(QObject *screen, const FileEntry &entry, const QString &directory, const QString &nasId)
{
    detach(saveEntryToDevice(screen, entry, directory, nasId.isEmpty() ? std::nullopt : std::optional(nasId)), this,
           saveComponent);
}

void DeviceSaver::saveBytes(QObject *screen, const QByteArray &bytes, const QString &fileName, const QString &directory)
{
    detach(saveBytesToDevice(screen, bytes, fileName, directory), this, saveComponent);
}

QCoro::Task<std::optional<QString>> DeviceSaver::saveEntryToDevice(QPointer<QObject> screen, FileEntry entry,
                                                                    QString directory, std::optional<QString> nasId)
{
    QPointer self(this);
    std::optional<QString> written;
    try {
        // Encrypted content would be written as it is stored, unreadable.
        if (entry.encrypted())
            throw std::runtime_error("encrypted files are saved through their decrypted content");
        auto saving = _downloads.saveToDevice(entry, directory, nasId);
        written = co_await std::move(saving);
    } catch (...) {
        bugReportLog(saveComponent, LogLevel::warn, QStringLiteral("saving a file failed: ") + currentErrorTypeName());
    }
    if (!self)
        co_return std::nullopt;
    co_return tell(screen, written ? QStringLiteral("Saved to ") + *written : QStringLiteral("Could not save ") + entry.name);
}

QCoro::Task<std::optional<QString>> DeviceSaver::saveBytesToDevice(QPointer<QObject> screen, QByteArray bytes,
                                                                    QString fileName, QString directory)
{
    QPointer self(this);
    std::optional<QString> written;
    try {
        auto saving = onWorker([bytes, directory, fileName] { return DownloadService::saveBytes(bytes, directory, fileName); });
        written = co_await std::move(saving);
    } catch (...) {
        bugReportLog(saveComponent, LogLevel::warn, QStringLiteral("saving bytes failed: ") + currentErrorTypeName());
    }
    if (!self)
        co_return std::nullopt;
    co_return tell(screen, written ? QStringLiteral("Saved to ") + *written : QStringLiteral("Could not save ") + fileName);
}

std::optional<QString> DeviceSaver::tell(const QPointer<QObject> &screen, const QString &text)
{
    if (!screen)
        return std::nullopt;
    emit told(screen, text);
    return text;
}

} // namespace kestrova
