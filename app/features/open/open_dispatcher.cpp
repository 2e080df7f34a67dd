/*
 * Decides how a file entry from the browser is opened: local-session entries go to their launcher,
 * encrypted entries are only ever saved to the device, and other entries go to an in-app viewer
 * route, an installed application or a fallback sheet. open picks the path from the entry's open
 * kind and from whether installed applications handle video, audio and PDF here; openWith and
 * openDirect then lead to _openInPickedApp, _openLocalFile, _openPdf or _openStreamed. When those
 * cannot start an application, they end in _desktopSheet, which can branch to the browser or to
 * saving. PDFs are first downloaded into the open cache behind a progress dialog, while other
 * kinds are handed to applications as handoff links. The free functions wrap an open with failure
 * logging and an error prompt, and the provider builds the dispatcher's parts from the container.
 */
#include "features/open/open_dispatcher.h"

#include "core/connection/connection_manager.h"
#include "core/files/files_providers.h"
#include "core/router/app_router.h"
#include "features/offline/not_available_offline_exception.h"
#include "features/open/local_open_types.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/error_type_name.h"
#include "platform/urls/url_opener.h"
#include "features/files/files_controller.h"
#include "features/media/viewer_scope.h"
#include "features/open/desktop_app_chooser.h"
#include "features/open/desktop_mime.h"
#include "features/open/external_opener.h"
#include "features/open/launch_guard.h"
#include "features/open/local_file_launcher.h"
#include "features/open/local_open_registry.h"
#include "features/open/open_cache_errors.h"
#include "features/open/open_cache_service.h"
#include "features/open/open_kind.h"
#include "features/open/open_prompts.h"

#include <QUrl>

#include <algorithm>
#include <typeinfo>

namespace kestrova {
namespace {

// saveInstead is used when no local copy was found; saveWhenReachable when one was, and its text
// tells the user that saving waits for the NAS.
const QString saveInstead = QStringLiteral("Kestrova could not open this file here. Save it to your device instead.");
const QString saveWhenReachable =
    QStringLiteral("Kestrova could not open this file here. You can save it to your device when your NAS is reachable.");

// Appends the entry id to a viewer path chosen by open kind; for example, a PDF with id "a1" gives
// "/media/pdf/a1". Kind none gives no route, and _route then does nothing.
std::optional<QString> viewerRouteOf(const FileEntry &entry)
{
    switch (openKindFor(entry)) {
    case OpenKind::image:
        return QStringLiteral("/media/viewer/") + entry.id;
    case OpenKind::video:
        return QStringLiteral("/media/video/") + entry.id;
    case OpenKind::audio:
        return QStringLiteral("/media/audio/") + entry.id;
    case OpenKind::pdf:
        return QStringLiteral("/media/pdf/") + entry.id;
    case OpenKind::none:
        break;
    }
    return std::nullopt;
}

// Builds a percent-encoded file URL from a local path; this URL goes to the launch guard and to
// the application that opens the cached or local copy.
QString fileUrlOf(const QString &path)
{
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
}

// Registry entries carry its id prefix; openLocalEntry strips it to find the session.
bool isLocalEntry(const FileEntry &entry)
{
    return entry.id.startsWith(LocalOpenRegistry::idPrefix);
}

// How a PDF download ended when it brought no copy.
enum class PdfFetchFailure { none, cancelled, tooLarge, notAPdf };

} // namespace

// The launcher's true counts as an external open and false as a cancel; a missing session throws
// out of this call.
QCoro::Task<OpenAction> OpenDispatcher::_openLocalEntry(FileEntry entry) const
{
    auto opening = _parts.openLocalEntry(std::move(entry));
    co_return co_await std::move(opening) ? OpenAction::openExternally : OpenAction::cancelled;
}

// The order of checks matters: local entries come first, then encrypted entries go to saving and
// are never opened or streamed. Next, video, audio and PDF go to installed applications when this
// platform opens them there, and kinds with no viewer go to openWith. Everything left goes to the
// in-app viewer.
QCoro::Task<OpenAction> OpenDispatcher::open(QObject *context, FileEntry entry) const
{
    if (isLocalEntry(entry)) {
        auto opening = _openLocalEntry(entry);
        co_return co_await std::move(opening);
    }
    if (entry.encrypted()) {
        auto saving = _saveToDevice(context, entry, std::nullopt);
        co_return co_await std::move(saving);
    }
    const OpenKind kind = openKindFor(entry);
    // Images are not in this list, so they still go to the in-app viewer on installed-app
    // platforms.
    if (_parts.opensInInstalledApp && (kind == OpenKind::video || kind == OpenKind::audio || kind == OpenKind::pdf)) {
        auto opening = openDirect(context, entry);
        co_return co_await std::move(opening);
    }
    if (kind == OpenKind::none) {
        auto opening = openWith(context, entry);
        co_return co_await std::move(opening);
    }
    _route(entry);
    co_return OpenAction::openInKestrova;
}

void OpenDispatcher::_route(const FileEntry &entry) const
{
    // With no viewer route nothing is pushed, though open still reports openInKestrova.
    const std::optional<QString> route = viewerRouteOf(entry);
    if (!route)
        return;
    // The viewer's scope is the browser's current listing, so it can page through siblings. An
    // empty listing becomes just this entry. An entry missing from the listing leaves the listing
    // as it is and starts at index 0.
    QList<FileEntry> entries = _parts.siblings();
    qsizetype index = 0;
    if (entries.isEmpty()) {
        entries = {entry};
    } else {
        const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                        [&](const FileEntry &each) { return each.id == entry.id; });
        index = found == entries.cend() ? 0 : found - entries.cbegin();
    }
    // The scope is set before the route is pushed, so the viewer has it when the route opens.
    _parts.viewerScope.set(std::move(entries), int(index));
    _parts.pushRoute(*route);
}

// Every path that does not return earlier ends in saving to the device, with no sheet. This covers
// encrypted entries, an installed-app platform with no desktop MIME, an unresolvable MIME, and an
// opener that fails.
QCoro::Task<OpenAction> OpenDispatcher::openWith(QObject *context, FileEntry entry, std::optional<QString> nasId) const
{
    // Screen is tested as a boolean before prompts are shown; when it tests false, the helpers
    // return cancelled.
    const Screen screen(context);
    if (isLocalEntry(entry)) {
        auto opening = _openLocalEntry(entry);
        co_return co_await std::move(opening);
    }
    if (!entry.encrypted()) {
        if (_parts.opensInInstalledApp) {
            if (const std::optional<QString> mime = desktopMimeFor(entry)) {
                auto picking = _openInPickedApp(screen, entry, *mime, nasId);
                co_return co_await std::move(picking);
            }
        } else {
            const QString mime = externalMimeFor(entry);
            auto resolving = _parts.opener.canResolve(mime);
            if (co_await std::move(resolving)) {
                auto handing = _parts.files.handoff(entry.id, nasId);
                const HandoffUrl link = co_await std::move(handing);
                auto opening = _parts.opener.open(link.url, mime);
                if (co_await std::move(opening))
                    co_return OpenAction::openExternally;
            }
        }
    }
    auto saving = _saveToDevice(screen, entry, nasId);
    co_return co_await std::move(saving);
}

// Each step returns the first result that applies: a missing desktop MIME gives a sheet, a local
// copy is opened in place, a PDF goes through the cache, and anything else streams from a handoff
// link.
QCoro::Task<OpenAction> OpenDispatcher::openDirect(QObject *context, FileEntry entry, std::optional<QString> nasId) const
{
    const Screen screen(context);
    if (isLocalEntry(entry)) {
        auto opening = _openLocalEntry(entry);
        co_return co_await std::move(opening);
    }
    if (entry.encrypted()) {
        auto saving = _saveToDevice(screen, entry, nasId);
        co_return co_await std::move(saving);
    }
    const std::optional<QString> mime = desktopMimeFor(entry);
    // localCopy throws NotAvailableOfflineException while offline, so an offline open fails here
    // before any MIME check.
    auto asking = _parts.localCopy(entry);
    const std::optional<QString> local = co_await std::move(asking);
    // The await can outlast the screen, and with no screen no prompt can follow, so the open
    // counts as cancelled.
    if (!screen)
        co_return OpenAction::cancelled;
    if (!mime) {
        auto sheet = _desktopSheet(screen, entry, nasId, false, local ? saveWhenReachable : saveInstead);
        co_return co_await std::move(sheet);
    }
    if (local) {
        auto opening = _openLocalFile(screen, entry, *local, *mime, nasId);
        co_return co_await std::move(opening);
    }
    if (openKindFor(entry) == OpenKind::pdf) {
        auto opening = _openPdf(screen, entry, *mime, nasId);
        co_return co_await std::move(opening);
    }
    auto opening = _openStreamed(screen, entry, *mime, nasId);
    co_return co_await std::move(opening);
}

// A picked application is started through the chooser; without one, the opener uses the system
// default for the MIME.
QCoro::Task<bool> OpenDispatcher::_start(QString url, QString mime, std::optional<DesktopApp> app) const
{
    if (app) {
        auto opening = _parts.chooser.open(*app, url, mime);
        co_return co_await std::move(opening);
    }
    auto opening = _parts.opener.open(url, mime);
    co_return co_await std::move(opening);
}

QCoro::Task<OpenAction> OpenDispatcher::_openStreamed(Screen context, FileEntry entry, QString mime,
                                                      std::optional<QString> nasId, std::optional<DesktopApp> app) const
{
    // A picked application skips both the resolve check and the web-link check.
    bool usable = app.has_value();
    if (!usable) {
        auto resolving = _parts.opener.canResolve(mime);
        usable = co_await std::move(resolving);
    }
    if (usable) {
        bool refusesLinks = false;
        if (!app) {
            auto asking = _parts.opener.ignoresWebLinks(mime);
            refusesLinks = co_await std::move(asking);
        }
        // A default handler that ignores web links would not open a handoff URL, so the browser
        // opens the link instead.
        if (refusesLinks) {
            auto browsing = _openInBrowser(entry, nasId);
            co_await std::move(browsing);
            co_return OpenAction::openInBrowser;
        }
        auto handing = _parts.files.handoff(entry.id, nasId);
        const HandoffUrl link = co_await std::move(handing);
        auto starting = _start(link.url, mime, app);
        if (co_await std::move(starting))
            co_return OpenAction::openExternally;
    }
    if (!context)
        co_return OpenAction::cancelled;
    // Only this sheet offers the browser, because a handoff link exists for streamed kinds.
    auto sheet = _desktopSheet(
        context, entry, nasId, true,
        QStringLiteral("No app on this computer opened this file. Open it in your browser or save it to your device."));
    co_return co_await std::move(sheet);
}

QCoro::Task<OpenAction> OpenDispatcher::_openPdf(Screen context, FileEntry entry, QString mime,
                                                 std::optional<QString> nasId, std::optional<DesktopApp> app) const
{
    // Without a picked application, a MIME that nothing resolves gives the save sheet before any
    // download starts.
    if (!app) {
        auto resolving = _parts.opener.canResolve(mime);
        if (!co_await std::move(resolving)) {
            if (!context)
                co_return OpenAction::cancelled;
            auto sheet = _desktopSheet(context, entry, nasId, false, saveInstead);
            co_return co_await std::move(sheet);
        }
    }
    if (!context)
        co_return OpenAction::cancelled;

    QString path;
    // Failures are recorded in the catch handlers and acted on afterwards, because a coroutine
    // cannot co_await inside a catch handler. Other download errors are not caught and propagate
    // to the caller.
    PdfFetchFailure failure = PdfFetchFailure::none;
    try {
        auto fetching = _fetchWithProgress(context, entry, nasId);
        path = co_await std::move(fetching);
    } catch (const OpenCancelled &) {
        failure = PdfFetchFailure::cancelled;
    } catch (const OpenTooLargeException &) {
        failure = PdfFetchFailure::tooLarge;
    } catch (const NotAPdfException &) {
        failure = PdfFetchFailure::notAPdf;
    }
    // A cancel always ends quietly; other failures show a sheet only while the screen still
    // exists.
    if (failure == PdfFetchFailure::cancelled || (failure != PdfFetchFailure::none && !context))
        co_return OpenAction::cancelled;
    if (failure == PdfFetchFailure::tooLarge) {
        // The 512 MB in the text matches maxFileBytes, 536870912 bytes.
        auto sheet = _desktopSheet(
            context, entry, nasId, false,
            QStringLiteral("This file is too large to open directly (over 512 MB). Save it to your device instead."));
        co_return co_await std::move(sheet);
    }
    if (failure == PdfFetchFailure::notAPdf) {
        auto sheet = _desktopSheet(
            context, entry, nasId, false,
            QStringLiteral("This file is not a PDF, so it was not opened. Save it to your device instead."));
        co_return co_await std::move(sheet);
    }

    // The application always receives the cached "document.pdf".
    auto starting = _start(fileUrlOf(path), mime, app);
    if (co_await std::move(starting))
        co_return OpenAction::openExternally;
    if (!context)
        co_return OpenAction::cancelled;
    auto sheet = _desktopSheet(context, entry, nasId, false, saveInstead);
    co_return co_await std::move(sheet);
}

QCoro::Task<QString> OpenDispatcher::_fetchWithProgress(Screen context, FileEntry entry,
                                                        std::optional<QString> nasId) const
{
    // The same cancel object goes to the dialog and to the cache. The dialog's cancel stops only
    // this caller's wait, and the shared download stops when its last caller cancels.
    const OpenCacheCancel cancel;
    const std::shared_ptr<OpenProgress> progress = _parts.prompts.showProgress(context, entry.name, cancel);
    const std::weak_ptr<OpenProgress> shown = progress;
    // The callback holds only a weak pointer, so progress after the dialog is gone is dropped. A
    // total below 1 gives an indeterminate bar; for example, 25 of 100 bytes gives 0.25.
    auto fetching = _parts.openCache.fetch(entry, cancel, std::move(nasId), [shown](qint64 received, qint64 total) {
        if (const auto dialog = shown.lock())
            dialog->setFraction(total < 1 ? std::nullopt : std::optional(double(received) / double(total)));
    });
    // The exception is kept so that the dialog closes on success, on cancel and on failure alike
    // before the error is rethrown.
    std::exception_ptr failure;
    QString path;
    try {
        path = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    progress->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return path;
}

QCoro::Task<OpenAction> OpenDispatcher::_openLocalFile(Screen context, FileEntry entry, QString path, QString mime,
                                                       std::optional<QString> nasId, std::optional<DesktopApp> app) const
{
    const QString url = fileUrlOf(path);
    // A URL refused by the launch guard is never started and goes straight to the sheet.
    if (!isLaunchBlocked(url)) {
        bool usable = app.has_value();
        if (!usable) {
            auto resolving = _parts.opener.canResolve(mime);
            usable = co_await std::move(resolving);
        }
        if (usable) {
            auto starting = _start(url, mime, app);
            if (co_await std::move(starting))
                co_return OpenAction::openExternally;
        }
    }
    if (!context)
        co_return OpenAction::cancelled;
    auto sheet = _desktopSheet(context, entry, nasId, false, saveWhenReachable);
    co_return co_await std::move(sheet);
}

QCoro::Task<OpenAction> OpenDispatcher::_openInPickedApp(Screen context, FileEntry entry, QString mime,
                                                         std::optional<QString> nasId) const
{
    auto asking = _parts.localCopy(entry);
    const std::optional<QString> local = co_await std::move(asking);
    // Without a local copy, all but PDFs stream from a handoff link.
    const bool link = !local && openKindFor(entry) != OpenKind::pdf;
    // The list is asked with link set, so the chooser can offer only applications suited to a
    // link.
    auto listing = _parts.chooser.list(mime, link);
    const QList<DesktopApp> apps = co_await std::move(listing);
    if (!context)
        co_return OpenAction::cancelled;
    if (apps.isEmpty()) {
        // The sheet text follows the case. Streamed kinds offer the browser; a PDF with no local
        // copy says save instead; a local copy says to save once the NAS is reachable.
        QString message = QStringLiteral("No app on this computer can open this file. ");
        if (link)
            message += QStringLiteral("Open it in your browser or save it to your device.");
        else if (!local)
            message += QStringLiteral("Save it to your device instead.");
        else
            message += QStringLiteral("You can save it to your device when your NAS is reachable.");
        auto sheet = _desktopSheet(context, entry, nasId, link, message);
        co_return co_await std::move(sheet);
    }
    auto choosing = _parts.prompts.chooseApp(context, apps);
    const std::optional<DesktopApp> picked = co_await std::move(choosing);
    // The app picker can outlast the screen, so the screen is checked again, and a dismissed
    // picker counts as cancelled.
    if (!picked || !context)
        co_return OpenAction::cancelled;
    // The order matches openDirect: a local copy first, then a streamed link, and otherwise the
    // cache path for a PDF.
    if (local) {
        auto opening = _openLocalFile(context, entry, *local, mime, nasId, picked);
        co_return co_await std::move(opening);
    }
    if (link) {
        auto opening = _openStreamed(context, entry, mime, nasId, picked);
        co_return co_await std::move(opening);
    }
    auto opening = _openPdf(context, entry, mime, nasId, picked);
    co_return co_await std::move(opening);
}

// Browser is honoured only when this sheet offered it; save leads to saving; a dismissed sheet or
// any other choice returns cancelled.
QCoro::Task<OpenAction> OpenDispatcher::_desktopSheet(Screen context, FileEntry entry, std::optional<QString> nasId,
                                                      bool offersBrowser, QString message) const
{
    auto showing = _parts.prompts.fallbackSheet(context, offersBrowser, message);
    const std::optional<OpenAction> chosen = co_await std::move(showing);
    if (chosen == OpenAction::openInBrowser && offersBrowser) {
        auto browsing = _openInBrowser(entry, nasId);
        co_await std::move(browsing);
        co_return OpenAction::openInBrowser;
    }
    if (chosen == OpenAction::saveToDevice) {
        auto saving = _saveToDevice(context, entry, nasId);
        co_return co_await std::move(saving);
    }
    co_return OpenAction::cancelled;
}

QCoro::Task<> OpenDispatcher::_openInBrowser(FileEntry entry, std::optional<QString> nasId) const
{
    auto handing = _parts.files.handoff(entry.id, nasId);
    const HandoffUrl link = co_await std::move(handing);
    // A blocked URL or a launcher that reports failure throws, and withOpenFeedback turns that
    // into the "Could not open" prompt.
    if (isLaunchBlocked(link.url) || !_parts.launchUrl(link.url))
        throw std::runtime_error(("The browser did not open " + entry.name).toStdString());
}

// Waits for the save to finish before reporting saveToDevice; with no screen, nothing is saved.
QCoro::Task<OpenAction> OpenDispatcher::_saveToDevice(Screen context, FileEntry entry, std::optional<QString> nasId) const
{
    if (!context)
        co_return OpenAction::cancelled;
    auto saving = _parts.saveToDevice(context, std::move(entry), std::move(nasId));
    co_await std::move(saving);
    co_return OpenAction::saveToDevice;
}

namespace {

// Runs an open of the file browser; a failure is logged and, while the
// screen is there, shown as "Could not open <name>".
QCoro::Task<> withOpenFeedback(QPointer<QObject> screen, OpenPrompts &prompts, QString name, QCoro::Task<> opening)
{
    // Only std::exception is caught, and only the error's type name is logged, not its message.
    // The prompt comes after the catch because a coroutine cannot co_await or resume inside a
    // handler, and a successful open returns before it.
    try {
        co_await std::move(opening);
        co_return;
    } catch (const std::exception &error) {
        bugReportLog(QStringLiteral("open"), LogLevel::warn,
                     QStringLiteral("could not open a file: ") + errorTypeName(typeid(error)));
    }
    // The prompt appears only while the screen still exists.
    if (screen)
        prompts.showOpenFailed(screen, name);
}

// Drops the OpenAction so the dispatcher's task fits withOpenFeedback, which takes a Task<>.
QCoro::Task<> ignoringAction(QCoro::Task<OpenAction> opening)
{
    co_await std::move(opening);
}

} // namespace

// While the browser lists a NAS chosen by id, the file is saved to the device with that id rather
// than opened through the dispatcher.
QCoro::Task<> openFileWithFeedback(QObject *context, Container &container, FileEntry entry)
{
    const std::optional<QString> browseNasId = container.read(filesControllerProvider).state().browseNasId;
    QCoro::Task<> opening = browseNasId ? container.read(saveToDeviceProvider)(context, entry, browseNasId)
                                        : ignoringAction(container.read(openDispatcherProvider).open(context, entry));
    auto feedback = withOpenFeedback(context, container.read(openPromptsProvider), entry.name, std::move(opening));
    co_await std::move(feedback);
}

// Unlike openFileWithFeedback, this passes the browser's NAS id to openWith instead of switching
// to saving.
QCoro::Task<> openWithFeedback(QObject *context, Container &container, FileEntry entry)
{
    const std::optional<QString> browseNasId = container.read(filesControllerProvider).state().browseNasId;
    auto opening = ignoringAction(container.read(openDispatcherProvider).openWith(context, entry, browseNasId));
    auto feedback = withOpenFeedback(context, container.read(openPromptsProvider), entry.name, std::move(opening));
    co_await std::move(feedback);
}

// The lambdas capture services by reference; siblings reads the browser's state each time it is
// called, not when the dispatcher is built.
const Provider<OpenDispatcher> openDispatcherProvider{"openDispatcher", [](Container &c) {
    FilesController &browser = c.read(filesControllerProvider);
    ConnectionManager &connection = c.read(connectionManagerProvider);
    AppRouter &router = c.read(routerProvider);
    UrlOpener &browserLauncher = c.read(urlOpenerProvider);
    OpenDispatcherParts parts{
        .opener = c.read(externalOpenerProvider),
        .chooser = c.read(desktopAppChooserProvider),
        .files = c.read(filesRepositoryProvider),
        .siblings = [&browser] { return browser.state().entries; },
        .viewerScope = c.read(viewerScopeProvider),
        .saveToDevice = c.read(saveToDeviceProvider),
        .opensInInstalledApp = c.read(opensInInstalledAppProvider),
        .openCache = c.read(openCacheServiceProvider),
        .launchUrl = [&browserLauncher](const QString &url) { return browserLauncher.open(QUrl(url)); },
        // No offline copies are kept yet: offline, nothing can be opened.
        .localCopy = [&connection](FileEntry entry) -> QCoro::Task<std::optional<QString>> {
            // While offline this throws; online it returns no local copy, so every open takes the
            // download or handoff path.
            if (connection.isOffline())
                throw NotAvailableOfflineException(entry.name);
            co_return std::nullopt;
        },
        .pushRoute = [&router](const QString &location) { router.push(location); },
        .prompts = c.read(openPromptsProvider),
        .openLocalEntry = [&c](FileEntry entry) -> QCoro::Task<bool> {
            // The registry's prefix is stripped to get the session key; a closed session throws
            // and never reaches the launcher.
            const auto session =
                c.read(localOpenRegistryProvider).sessionOf(entry.id.mid(LocalOpenRegistry::idPrefix.size()));
            if (!session)
                throw std::runtime_error("This file is no longer open");
            auto opening = c.read(localFileLauncherProvider).open(*session);
            co_return co_await std::move(opening);
        },
    };
    return std::make_unique<OpenDispatcher>(std::move(parts));
}};

} // namespace kestrova
