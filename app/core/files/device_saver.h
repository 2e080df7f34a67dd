#pragma once

#include "core/api/file_entry.h"
#include "core/files/download_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace kestrova {

// The screens' "save" actions: a NAS file or some bytes written into a folder
// of this computer, and the outcome told as the line of the screen's snack bar
// ("Saved to <path>", "Could not save <name>"). The screen chooses the folder
// (Pickers.saveDirectory); a screen that is gone by the end hears nothing.
class DeviceSaver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DeviceSaver(DownloadService &downloads) : _downloads(downloads) {}

    static DeviceSaver *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    Q_INVOKABLE void saveEntry(QObject *screen, const kestrova::FileEntry &entry, const QString &directory,
                               const QString &nasId = {});
    Q_INVOKABLE void saveBytes(QObject *screen, const QByteArray &bytes, const QString &fileName, const QString &directory);

    // The same, awaited: the line told, or none when the screen went away.
    QCoro::Task<std::optional<QString>> saveEntryToDevice(QPointer<QObject> screen, FileEntry entry, QString directory,
                                                          std::optional<QString> nasId);
    QCoro::Task<std::optional<QString>> saveBytesToDevice(QPointer<QObject> screen, QByteArray bytes, QString fileName,
                                                          QString directory);

signals:
    // The line for `screen`'s snack bar; it replaces the ones shown there.
    void told(QObject *screen, const QString &text);

private:
    std::optional<QString> tell(const QPointer<QObject> &screen, const QString &text);

    DownloadService &_downloads;
};

} // namespace kestrova
