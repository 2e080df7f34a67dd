/*
 * Deletes open-cache directories on a worker and logs how many files were left behind. clearIn
 * handles one directory; clearAll handles the application-support directory plus each directory
 * directly under the user namespace root. Both await the worker, log, and then emit cleared if the
 * object still exists, so listeners can read the disk again.
 */
#include "features/open/open_cache_clearing.h"

#include "core/identity/user_namespace.h"
#include "core/utils/delete_guard.h"
#include "features/open/open_cache_files.h"
#include "platform/async/on_worker.h"
#include "platform/logging/bug_report_log.h"
#include "platform/state/container.h"

#include <QPointer>

#include <algorithm>
#include <filesystem>

namespace kestrova {

namespace {

// Deletes `directory`'s open cache, files first, then folders deepest first;
// the number of files that could not be removed. Runs on a worker.
int removeOpenCacheIn(const QString &directory)
{
    // Gives 0 when there is no cache, including when the target is a symbolic link, since
    // isDirectory does not follow links.
    const QString target = directory + QLatin1Char('/') + OpenCacheClearing::directoryName;
    if (!open_cache_files::isDirectory(target))
        return 0;
    int failures = 0;
    open_cache_files::Tree tree;
    try {
        tree = open_cache_files::list(target);
    } catch (const std::filesystem::filesystem_error &) {
        ++failures;
    }
    for (const auto &file : tree.files) {
        try {
            // Deletion is bounded by `directory`, the parent of the cache, rather than by the
            // cache folder.
            deleteInsideKestrovaRoot(file.path, directory);
        } catch (const std::filesystem::filesystem_error &) {
            ++failures;
        } catch (const OutsideKestrovaRootError &) {
            ++failures;
        }
    }
    // Longer paths come first, so children are tried before their parents; the cache folder is
    // added last of all.
    std::sort(tree.directories.begin(), tree.directories.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    tree.directories.append(target);
    for (const QString &each : tree.directories) {
        try {
            removeEmptyDirInsideRoot(each, directory);
        } catch (const std::exception &) {
            // A folder still holding a file left behind goes with it on the next start.
        }
    }
    return failures;
}

void logCopiesLeftBehind(int failures)
{
    if (failures > 0)
        bugReportLog(QStringLiteral("open-cache"), LogLevel::warn,
                     QString::number(failures)
                         + QStringLiteral(" downloaded PDF copies could not be removed (another app may still have "
                                          "them open); they will be removed the next time Kestrova starts"));
}

} // namespace

QCoro::Task<int> OpenCacheClearing::clearIn(QString directory)
{
    // The QPointer guards the emit after the await, because the object may be destroyed while the
    // worker runs; the count is still returned.
    QPointer<OpenCacheClearing> self(this);
    auto removing = onWorker([directory] { return removeOpenCacheIn(directory); });
    const int failures = co_await std::move(removing);
    logCopiesLeftBehind(failures);
    if (self)
        emit self->cleared();
    co_return failures;
}

QCoro::Task<int> OpenCacheClearing::clearAll(const UserNamespace &userNamespace)
{
    QPointer<OpenCacheClearing> self(this);
    auto removing = onWorker(
        [applicationSupport = userNamespace.applicationSupportDirectory(), accountsRoot = userNamespace.rootDir()] {
            int failed = removeOpenCacheIn(applicationSupport);
            for (const QString &accountDirectory : open_cache_files::subdirectories(accountsRoot))
                failed += removeOpenCacheIn(accountDirectory);
            return failed;
        });
    const int failures = co_await std::move(removing);
    logCopiesLeftBehind(failures);
    if (self)
        emit self->cleared();
    co_return failures;
}

const Provider<OpenCacheClearing> openCacheClearingProvider{
    "openCacheClearing", [](Container &) { return std::make_unique<OpenCacheClearing>(); }};

} // namespace kestrova
