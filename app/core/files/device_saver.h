#pragma once

#include "core/api/file_entry.h"
#include "core/files/download_service.h"
#include "platform/qml/host_requests.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace kestrova {

// Saving to this computer: a NAS file or some bytes written into a folder the
// person chooses over the asking screen (the window's host asks: a folder
// picker in a desktop-wide window, the documents folder otherwise), and the
// outcome told as that screen's snack bar ("Saved to <path>", "Could not save
// <name>"). A cancelled choice saves and tells nothing; a screen that is gone
// by the end hears nothing. Without a host every choice is cancelled.
class DeviceSaver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Read at the first save: the window's host is there from the start.
    using Downloads = std::function<DownloadService &()>;

    explicit DeviceSaver(Downloads downloads) : _downloads(std::move(downloads)) {}

    static DeviceSaver *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    Q_INVOKABLE void saveEntry(QObject *screen, const kestrova::FileEntry &entry, const QString &nasId = {});
    Q_INVOKABLE void saveBytes(QObject *screen, const QByteArray &bytes, const QString &fileName);

    // The same, awaited: the line told, or none when nothing was told.
    QCoro::Task<std::optional<QString>> saveEntryToDevice(QPointer<QObject> screen, FileEntry entry,
                                                          std::optional<QString> nasId);
    QCoro::Task<std::optional<QString>> saveBytesToDevice(QPointer<QObject> screen, QByteArray bytes, QString fileName);

    // From the host: the folder chosen for a request, or nothing when cancelled.
    Q_INVOKABLE void answerFolder(int id, const QVariant &folder);
    Q_INVOKABLE void attachHost() { _folders.attachHost(); }
    Q_INVOKABLE void detachHost() { _folders.detachHost(); }

signals:
    // The host chooses a folder for `screen` and answers `id`.
    void folderRequested(int id, QObject *screen);
    // The line for `screen`'s snack bar; it replaces the ones shown there.
    void told(QObject *screen, const QString &text);

private:
    QCoro::Task<std::optional<QString>> _chooseFolder(QPointer<QObject> screen);
    std::optional<QString> _tell(const QPointer<QObject> &screen, const QString &text);

    Downloads _downloads;
    HostRequests _folders;
};

// Saves a NAS file to this computer over the asking screen `context`, from
// the NAS `nasId` when given, else the active one; tells the outcome itself.
using SaveToDevice = std::function<QCoro::Task<>(QObject *context, FileEntry entry, std::optional<QString> nasId)>;

} // namespace kestrova
