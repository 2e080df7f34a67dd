#include "features/open/open_cache_clearing.h"

#include "core/identity/user_namespace.h"
#include "core/utils/delete_guard.h"
#include "features/open/open_cache_files.h"
#include "platform/logging/bug_report_log.h"
#include "platform/state/container.h"

#include <algorithm>
#include <filesystem>

namespace kestrova {

int OpenCacheClearing::clearIn(const QString &directory)
{
    const QString target = directory + QLatin1Char('/') + directoryName;
    int failures = 0;
    if (open_cache_files::isDirectory(target)) {
        open_cache_files::Tree tree;
        try {
            tree = open_cache_files::list(target);
        } catch (const std::filesystem::filesystem_error &) {
            ++failures;
        }
        for (const auto &file : tree.files) {
            try {
                deleteInsideKestrovaRoot(file.path, directory);
            } catch (const std::filesystem::filesystem_error &) {
                ++failures;
            } catch (const OutsideKestrovaRootError &) {
                ++failures;
            }
        }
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
        if (failures > 0)
            bugReportLog(QStringLiteral("open-cache"), LogLevel::warn,
                         QString::number(failures)
                             + QStringLiteral(" downloaded PDF copies could not be removed (another app may still have "
                                              "them open); they will be removed the next time Kestrova starts"));
    }
    emit cleared();
    return failures;
}

int OpenCacheClearing::clearAll(const UserNamespace &userNamespace)
{
    int failures = clearIn(userNamespace.applicationSupportDirectory());
    for (const QString &accountDirectory : open_cache_files::subdirectories(userNamespace.rootDir()))
        failures += clearIn(accountDirectory);
    return failures;
}

const Provider<OpenCacheClearing> openCacheClearingProvider{
    "openCacheClearing", [](Container &) { return std::make_unique<OpenCacheClearing>(); }};

} // namespace kestrova
