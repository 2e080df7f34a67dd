/*
 * Turns one pending batch of handed-over files into an open screen and at most one notice. handle
 * takes the counts and clears the paths before any wait. handleTaken then raises the window,
 * checks the files on a worker thread, registers the acceptable ones and routes to the first of
 * them, and finally logs and reports the rest. Any exception during handling is logged and not
 * passed on.
 */
#include "features/open/incoming_file_handler.h"

#include "core/router/app_router.h"
#include "core/tray/tray_sync.h"
#include "features/open/incoming_file_check.h"
#include "features/open/incoming_files.h"
#include "features/open/incoming_notice.h"
#include "features/open/local_open_registry.h"
#include "features/open/local_open_types.h"
#include "features/open/local_screens.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/error_type_name.h"
#include "platform/state/container.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

namespace kestrova {
namespace {

// The log's category "kestrova.incoming" also prints it.
void logIncoming(const QString &message)
{
    bugReportLog(QStringLiteral("incoming"), LogLevel::warn, message);
}

} // namespace

// The raiser acts only when files open in the installed app and the tray slot holds a window. It
// captures the slot by reference, so it uses whatever window the slot holds when called.
const Provider<IncomingWindowRaiser> incomingWindowRaiserProvider{"incomingWindowRaiser", [](Container &c) {
    const bool raises = c.read(opensInInstalledAppProvider);
    TrayWindowSlot &slot = c.read(trayWindowProvider);
    return std::make_unique<IncomingWindowRaiser>([raises, &slot] {
        if (raises && slot.window) {
            slot.window->show();
            slot.window->focus();
        }
    });
}};

QCoro::Task<> IncomingFileHandler::handle(QStringList paths)
{
    // Taken before the first wait: paths arriving meanwhile make a batch of their own.
    IncomingFiles &files = _container.read(incomingFilesProvider);
    const TakenIncomingBatch taken = files.takeBatch();
    files.clear();
    // With nothing to open and no counts, there is no window raise, no log and no notice.
    if (paths.isEmpty() && taken.failed == 0 && taken.tooLarge == 0)
        co_return;
    try {
        co_await handleTaken(paths, taken.failed, taken.tooLarge);
    } catch (...) {
        logIncoming(QStringLiteral("could not handle %1 file(s): %2").arg(paths.size()).arg(currentErrorTypeName()));
    }
}

QCoro::Task<> IncomingFileHandler::handleTaken(QStringList paths, int failed, int tooLarge)
{
    try {
        // A failing raiser is only logged, so the files still open.
        _container.read(incomingWindowRaiserProvider)();
    } catch (...) {
        logIncoming(QStringLiteral("could not raise the window: ") + currentErrorTypeName());
    }
    const QList<LocalOpenType> accepted =
        _container.read(opensInInstalledAppProvider) ? registeredOpenTypesFor() : localOpenTypes();

    QPointer self(this);
    QFuture<QList<CheckedIncomingFile>> checking = QtConcurrent::run(checkIncomingFiles, paths);
    const QList<CheckedIncomingFile> checked = co_await std::move(checking);
    // The worker's wait can outlive this handler, so members are not touched after it is
    // destroyed.
    if (!self)
        co_return;

    LocalOpenRegistry &registry = _container.read(localOpenRegistryProvider);
    QStringList tokens;
    QStringList refused;
    int dropped = 0;
    for (const CheckedIncomingFile &file : checked) {
        if (!file.readable) {
            ++dropped;
            continue;
        }
        const QString name = incomingDisplayName(file.path);
        const QString extension = incomingExtension(file.path);
        if (!localOpenTypeOf(accepted, extension)) {
            refused.append(name);
            continue;
        }
        // The MIME comes from the full local-open list rather than the accepted one, and no match
        // leaves it empty.
        const auto type = localOpenTypeOf(localOpenTypes(), extension);
        tokens.append(registry.registerFile(LocalSource{.path = file.path}, type ? type->mime : QString(),
                                            file.modified, name, file.size));
    }

    if (!tokens.isEmpty()) {
        AppRouter &router = _container.read(routerProvider);
        // Earlier local screens close before the new batch is set, and the route names the first
        // token.
        closeLocalScreens(router);
        registry.setBatch(tokens);
        router.push(QStringLiteral("/open/local/") + tokens.front());
    }
    // Files found unreadable here (dropped) are logged separately from those the host reported
    // (failed). Dropped files alone are logged but raise no notice.
    if (dropped > 0 || !refused.isEmpty() || failed > 0 || tooLarge > 0)
        logIncoming(QStringLiteral("%1 file(s) dropped, %2 refused, %3 unreadable, %4 too large")
                        .arg(dropped)
                        .arg(refused.size())
                        .arg(failed)
                        .arg(tooLarge));
    if (!refused.isEmpty() || failed > 0 || tooLarge > 0)
        _container.read(incomingNoticesProvider)
            .show(cannotShowNotice(refused, acceptedKindsText(accepted), failed, tooLarge));
}

} // namespace kestrova
