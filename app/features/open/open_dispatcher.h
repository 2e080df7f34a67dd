#pragma once

#include "core/api/file_entry.h"
#include "core/files/device_saver.h"
#include "features/open/desktop_app.h"
#include "features/open/open_action.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace kestrova {

class Container;
class DesktopAppChooser;
class ExternalOpener;
class FilesRepository;
class OpenCacheService;
class OpenPrompts;
class ViewerScopeController;

// What the dispatcher works with, read when it is built.
struct OpenDispatcherParts {
    using LocalCopy = std::function<QCoro::Task<std::optional<QString>>(FileEntry entry)>;

    ExternalOpener &opener;
    const DesktopAppChooser &chooser;
    FilesRepository &files;
    // The file browser's current entries, read at call time.
    std::function<QList<FileEntry>()> siblings;
    ViewerScopeController &viewerScope;
    SaveToDevice saveToDevice;
    // Videos, audio and PDFs open in installed applications (the desktop).
    bool opensInInstalledApp = true;
    OpenCacheService &openCache;
    // Opens a URL in the system's default handler.
    std::function<bool(const QString &url)> launchUrl;
    // The offline copy to open instead of the NAS; none while the NAS is reachable.
    LocalCopy localCopy;
    std::function<void(const QString &location)> pushRoute;
    OpenPrompts &prompts;
    // Opens a file handed to the program ("local:" entries) where it lies, in
    // its default application; whether one took it.
    std::function<QCoro::Task<bool>(FileEntry entry)> openLocalEntry;
};

// Decides what opening a NAS file does: an in-app viewer for pictures, the
// default application for videos and audio (streamed from a short-lived
// handoff link) and for PDFs (from a downloaded copy), the file saved to the
// device otherwise. Files handed to the program from outside open where they
// lie, never through a NAS. `context` is the asking screen: once it is gone nothing
// is shown or saved and the answer is `cancelled`. Handoff, offline and
// launch failures propagate.
class OpenDispatcher {
public:
    explicit OpenDispatcher(OpenDispatcherParts parts) : _parts(std::move(parts)) {}

    QCoro::Task<OpenAction> open(QObject *context, FileEntry entry) const;
    // "Open with…".
    QCoro::Task<OpenAction> openWith(QObject *context, FileEntry entry, std::optional<QString> nasId = {}) const;
    // In an installed application of this computer.
    QCoro::Task<OpenAction> openDirect(QObject *context, FileEntry entry, std::optional<QString> nasId = {}) const;

private:
    using Screen = QPointer<QObject>;

    void _route(const FileEntry &entry) const;
    QCoro::Task<OpenAction> _openLocalEntry(FileEntry entry) const;
    QCoro::Task<OpenAction> _openStreamed(Screen context, FileEntry entry, QString mime, std::optional<QString> nasId,
                                          std::optional<DesktopApp> app = {}) const;
    QCoro::Task<OpenAction> _openPdf(Screen context, FileEntry entry, QString mime, std::optional<QString> nasId,
                                     std::optional<DesktopApp> app = {}) const;
    QCoro::Task<QString> _fetchWithProgress(Screen context, FileEntry entry, std::optional<QString> nasId) const;
    QCoro::Task<OpenAction> _openLocalFile(Screen context, FileEntry entry, QString path, QString mime,
                                           std::optional<QString> nasId, std::optional<DesktopApp> app = {}) const;
    QCoro::Task<OpenAction> _openInPickedApp(Screen context, FileEntry entry, QString mime,
                                             std::optional<QString> nasId) const;
    QCoro::Task<bool> _start(QString url, QString mime, std::optional<DesktopApp> app) const;
    QCoro::Task<OpenAction> _desktopSheet(Screen context, FileEntry entry, std::optional<QString> nasId,
                                          bool offersBrowser, QString message) const;
    QCoro::Task<> _openInBrowser(FileEntry entry, std::optional<QString> nasId) const;
    QCoro::Task<OpenAction> _saveToDevice(Screen context, FileEntry entry, std::optional<QString> nasId) const;

    OpenDispatcherParts _parts;
};

extern const Provider<OpenDispatcher> openDispatcherProvider;

// The file browser's open: from another paired NAS the file is saved, not
// opened. A failure becomes the snack bar "Could not open <name>".
QCoro::Task<> openFileWithFeedback(QObject *context, Container &container, FileEntry entry);
// "Open with…" of the file browser, with the same feedback.
QCoro::Task<> openWithFeedback(QObject *context, Container &container, FileEntry entry);

} // namespace kestrova
