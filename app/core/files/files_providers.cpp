/*
 * Registers the files layer in the container: per-NAS upload gates and uploaders, the repository,
 * the download and save services and the browse cache. Uploaders ask the connection manager
 * whether their NAS is reachable and wait on the active-URL notifier for a route. The repository
 * and the saver read their clients and services lazily, at each call, not when they are built.
 */
#include "core/files/files_providers.h"

#include "core/api/active_nas_dio.h"
#include "core/connection/connection_manager.h"
#include "core/connection/nas_data_plane.h"
#include "platform/async/next_signal.h"

namespace kestrova {
namespace {

QString activeDeviceId(const ConnectionManager &manager)
{
    // Without a profile this is the empty id, so an upload to the empty id then counts as active,
    // and as online because no profile is present.
    return manager.profile() ? manager.profile()->deviceId : QString();
}

// Uploads to a NAS wait while it is not the active one, or while the active
// one has a profile but no route.
bool nasIsOffline(const ConnectionManager &manager, const QString &nasId)
{
    if (activeDeviceId(manager) != nasId)
        return true;
    // The active NAS counts as offline only when it has a profile but no URL; e.g. active NAS "a"
    // with an empty URL keeps uploads to "a" waiting, and uploads to "b" wait until "b" is active.
    return manager.activeUrl().isEmpty() && manager.profile().has_value();
}

QCoro::Task<> routeChangeAfterWhichOnline(Container &container, QString nasId)
{
    ConnectionManager &manager = container.read(connectionManagerProvider);
    StateNotifier<QString> &activeUrl = container.read(activeUrlProvider);
    // Each wake-up rechecks the condition, since a URL change may still leave this NAS inactive or
    // without a route; it returns at once when the NAS is already online.
    while (nasIsOffline(manager, nasId))
        co_await nextSignal(static_cast<StateNotifierBase *>(&activeUrl), &StateNotifierBase::changed);
}

// The line told is the saver's business.
QCoro::Task<> savedQuietly(QCoro::Task<std::optional<QString>> saving)
{
    // Awaits the save only for its completion; the path it yields is dropped so that SaveToDevice
    // gets a plain task.
    co_await std::move(saving);
}

} // namespace

const Family<UploadGate, QString> nasUploadGateProvider{
    "nasUploadGate", [](Container &, const QString &) { return std::make_unique<UploadGate>(); }};

const Family<Uploader, QString> nasUploaderProvider{"nasUploader", [](Container &c, const QString &nasId) {
    ConnectionManager &manager = c.read(connectionManagerProvider);
    UploaderSettings settings;
    // The client is read from the container at each call, so a change of the active NAS is picked
    // up.
    settings.client = [&c] { return c.read(dioProvider).client(); };
    // The id is captured by value, so each uploader keeps checking its own NAS.
    settings.isOffline = [&manager, nasId] { return nasIsOffline(manager, nasId); };
    settings.waitForRoute = [&c, nasId] { return routeChangeAfterWhichOnline(c, nasId); };
    // The gate comes from the per-NAS family, so this uploader shares it with every other reader
    // of the same id.
    settings.gate = &c.read(nasUploadGateProvider, nasId);
    settings.hooks.transferProgressed = [&manager](const QUrl &uri) { manager.transferProgressed(uri); };
    settings.hooks.pieceStarted = [&manager](UploaderHooks::TransferKey key) { manager.transferPieceStarted(key); };
    settings.hooks.pieceEnded = [&manager](UploaderHooks::TransferKey key) { return manager.transferPieceEnded(key); };
    settings.hooks.transferStopped = [&manager](UploaderHooks::TransferKey key) { manager.transferStopped(key); };
    return std::make_unique<Uploader>(c.read(clockProvider), std::move(settings));
}};

Uploader &activeUploader(Container &container)
{
    return container.read(nasUploaderProvider, activeDeviceId(container.read(connectionManagerProvider)));
}

const Provider<FilesRepository> filesRepositoryProvider{"filesRepository", [](Container &c) {
    FilesRepositorySettings settings{c.read(clockProvider)};
    settings.activeClient = [&c] { return c.read(dioProvider).client(); };
    settings.clientForNas = [&c](const QString &nasId) { return c.read(nasDataPlaneProvider).sessionDio(nasId); };
    settings.activeUploader = [&c]() -> Uploader & { return activeUploader(c); };
    settings.uploaderForNas = [&c](const QString &nasId) -> Uploader & { return c.read(nasUploaderProvider, nasId); };
    settings.p2p = c.read(p2pClientProvider);
    // Downloads confirm the route only to a connection manager that already runs.
    if (c.contains(connectionManagerProvider)) {
        ConnectionManager &manager = c.read(connectionManagerProvider);
        settings.receivedBytes = [&manager](const QUrl &uri) { manager.transferProgressed(uri, true); };
    }
    return std::make_unique<FilesRepository>(std::move(settings));
}};

const Provider<DownloadService> downloadServiceProvider{"downloadService", [](Container &c) {
    FilesRepository &repository = c.read(filesRepositoryProvider);
    return std::make_unique<DownloadService>([&repository](QString fileId, std::optional<QString> nasId) {
        // Every save asks for the whole file: no range is passed.
        return repository.download(std::move(fileId), std::nullopt, std::move(nasId));
    });
}};

const Provider<DeviceSaver> deviceSaverProvider{"deviceSaver", [](Container &c) {
    // The download service is read when a save starts, not when the saver is built.
    return std::make_unique<DeviceSaver>([&c]() -> DownloadService & { return c.read(downloadServiceProvider); });
}};

const Provider<SaveToDevice> saveToDeviceProvider{"saveToDevice", [](Container &c) {
    DeviceSaver &saver = c.read(deviceSaverProvider);
    return std::make_unique<SaveToDevice>([&saver](QObject *context, FileEntry entry, std::optional<QString> nasId) {
        return savedQuietly(saver.saveEntryToDevice(context, std::move(entry), std::move(nasId)));
    });
}};

const Provider<DriveBrowseCache> driveBrowseCacheProvider{
    "driveBrowseCache", [](Container &c) { return std::make_unique<DriveBrowseCache>(c.read(clockProvider)); }};

} // namespace kestrova
