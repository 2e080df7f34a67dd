/*
 * Connects QML screens to saving on this computer. Each save asks the screen's host for a folder
 * through HostRequests. It then writes either a NAS download through DownloadService or raw bytes
 * on a worker thread, and reports the outcome to that screen through told. The Q_INVOKABLE entry
 * points detach the awaited versions, which follow the same order of folder choice, write, then
 * telling. QPointer guards cover the saver or the screen being destroyed across each await.
 */
#include "core/files/device_saver.h"

#include "core/files/files_providers.h"
#include "platform/async/detach.h"
#include "platform/async/on_worker.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/error_type_name.h"
#include "platform/qml/qml_container.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <stdexcept>

namespace kestrova {
namespace {

const QString saveComponent = QStringLiteral("files");

} // namespace

DeviceSaver *DeviceSaver::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto &saver = containerOf(qmlEngine).read(deviceSaverProvider);
    // The instance belongs to the container; C++ ownership keeps the QML engine from deleting it.
    QJSEngine::setObjectOwnership(&saver, QJSEngine::CppOwnership);
    return &saver;
}

void DeviceSaver::saveEntry(QObject *screen, const FileEntry &entry, const QString &nasId)
{
    // An empty id from QML stands for the active NAS.
    const std::optional<QString> from = nasId.isEmpty() ? std::nullopt : std::optional(nasId);
    detach(saveEntryToDevice(screen, entry, from), this, saveComponent);
}

void DeviceSaver::saveBytes(QObject *screen, const QByteArray &bytes, const QString &fileName)
{
    detach(saveBytesToDevice(screen, bytes, fileName), this, saveComponent);
}

void DeviceSaver::answerFolder(int id, const QVariant &folder)
{
    _folders.answer(id, folder);
}

QCoro::Task<std::optional<QString>> DeviceSaver::_chooseFolder(QPointer<QObject> screen)
{
    if (!screen)
        co_return std::nullopt;
    // The callback announces the request id to the host; the answer for that id arrives through
    // answerFolder().
    auto asking = _folders.ask([&](int id) { emit folderRequested(id, screen); });
    const QVariant folder = co_await std::move(asking);
    // Anything but a non-empty string, or a screen that went away meanwhile, counts as a cancelled
    // choice.
    if (folder.typeId() != QMetaType::QString || folder.toString().isEmpty() || !screen)
        co_return std::nullopt;
    co_return folder.toString();
}

QCoro::Task<std::optional<QString>> DeviceSaver::saveEntryToDevice(QPointer<QObject> screen, FileEntry entry,
                                                                    std::optional<QString> nasId)
{
    QPointer self(this);
    std::optional<QString> written;
    try {
        // Encrypted content would be written as it is stored, unreadable.
        if (entry.encrypted())
            throw std::runtime_error("encrypted files are saved through their decrypted content");
        auto choosing = _chooseFolder(screen);
        const std::optional<QString> folder = co_await std::move(choosing);
        // A cancelled choice returns here, before anything is told.
        if (!folder || !self)
            co_return std::nullopt;
        auto saving = _downloads().saveToDevice(entry, *folder, nasId);
        written = co_await std::move(saving);
    } catch (...) {
        // Only the error's type name is logged; the screen then hears "Could not save" with the
        // entry's name.
        bugReportLog(saveComponent, LogLevel::warn, QStringLiteral("saving a file failed: ") + currentErrorTypeName());
    }
    // A saver destroyed during the save must not emit, so it returns without telling.
    if (!self)
        co_return std::nullopt;
    co_return _tell(screen, written ? QStringLiteral("Saved to ") + *written : QStringLiteral("Could not save ") + entry.name);
}

QCoro::Task<std::optional<QString>> DeviceSaver::saveBytesToDevice(QPointer<QObject> screen, QByteArray bytes,
                                                                    QString fileName)
{
    QPointer self(this);
    std::optional<QString> written;
    try {
        auto choosing = _chooseFolder(screen);
        const std::optional<QString> folder = co_await std::move(choosing);
        if (!folder || !self)
            co_return std::nullopt;
        // The bytes, folder and name are captured by value because the file writes run off the
        // calling thread.
        auto saving = onWorker([bytes, directory = *folder, fileName] {
            return DownloadService::saveBytes(bytes, directory, fileName);
        });
        written = co_await std::move(saving);
    } catch (...) {
        bugReportLog(saveComponent, LogLevel::warn, QStringLiteral("saving bytes failed: ") + currentErrorTypeName());
    }
    if (!self)
        co_return std::nullopt;
    co_return _tell(screen, written ? QStringLiteral("Saved to ") + *written : QStringLiteral("Could not save ") + fileName);
}

// Returns the line only when it was emitted to a screen that still exists.
std::optional<QString> DeviceSaver::_tell(const QPointer<QObject> &screen, const QString &text)
{
    if (!screen)
        return std::nullopt;
    emit told(screen, text);
    return text;
}

} // namespace kestrova
