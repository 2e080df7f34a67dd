/*
 * Builds a dependency container wired to a fake NAS on loopback, so the file browser can run
 * without a real server. The constructor installs test secure storage, then overrides the
 * providers for the active route, the user namespace, the files repository, per-NAS uploaders and
 * the dashboard's NAS list, and only then calls plugFileBrowser. It then saves tokens issued by
 * the fake NAS and waits for the offline queue to restore. The route pointer is set only when the
 * route provider first runs.
 */
#include "demo_file_browser.h"

#include "core/api/active_nas_dio.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/offline_queue.h"
#include "core/files/files_providers.h"
#include "core/identity/user_namespace.h"
#include "features/dashboard/dashboard_nas_list.h"
#include "support/copy_of.h"
#include "support/run_task.h"
#include "wiring/files_wiring.h"

namespace kestrova::testing {
namespace {

// Serves a fixed list of two NAS entries with no NAS selected and no storage use; getNasList
// returns a copy of the list.
class DemoDashboard final : public DashboardNasList {
public:
    QList<NasSummary> nasList() const override { return _list; }
    QCoro::Task<QList<NasSummary>> getNasList() override { co_return copyOf(_list); }
    std::optional<QString> selectedNasId() const override { return std::nullopt; }
    std::optional<double> selectedStorageUse() const override { return std::nullopt; }

private:
    // The first entry uses activeNas, so its id matches the one the fake route reports as active.
    QList<NasSummary> _list{{DemoFileBrowser::activeNas, QStringLiteral("Home NAS"), true, true},
                            {QStringLiteral("nas-2"), QStringLiteral("Office NAS"), false, true}};
};

} // namespace

DemoFileBrowser::DemoFileBrowser()
{
    _storage.installIn(container);
    // The container owns the route, and `route` is a raw pointer into it that stays null until
    // activeRouteProvider is first read.
    container.override(activeRouteProvider, [this](Container &) {
        auto made = std::make_unique<FakeActiveRoute>();
        made->setHasActiveProfile(true);
        made->setActiveNasId(activeNas);
        made->goOnline(nas.baseUrl());
        route = made.get();
        return std::unique_ptr<ActiveRoute>(std::move(made));
    });
    container.override(userNamespaceProvider, [this](Container &) {
        // User data lives under the temporary folder, which is removed along with this object.
        auto made = std::make_unique<UserNamespace>(_dataDir.path());
        made->setCurrentUserId(QStringLiteral("user-1"));
        return made;
    });
    container.override(filesRepositoryProvider, [](Container &c) {
        FilesRepositorySettings settings{c.read(clockProvider)};
        settings.activeClient = [&c] { return c.read(dioProvider).client(); };
        // Every NAS other than the active one gets an empty client pointer.
        settings.clientForNas = [](const QString &) { return std::shared_ptr<HttpClient>(); };
        settings.activeUploader = [&c]() -> Uploader & { return c.read(nasUploaderProvider, activeNas); };
        settings.uploaderForNas = [&c](const QString &id) -> Uploader & { return c.read(nasUploaderProvider, id); };
        return std::make_unique<FilesRepository>(std::move(settings));
    });
    container.override(nasUploaderProvider, [this](Container &c, const QString &nasId) {
        UploaderSettings settings;
        settings.client = [&c] { return c.read(dioProvider).client(); };
        // Both callbacks dereference `route`, so activeRouteProvider must have been read before an
        // uploader asks about the connection.
        settings.isOffline = [this] { return route->state().transport == ConnTransport::offline; };
        // Polls every 500 ms on the container's clock until the route leaves the offline
        // transport.
        settings.waitForRoute = [this, &c]() -> QCoro::Task<> {
            while (route->state().transport == ConnTransport::offline)
                co_await c.read(clockProvider).sleep(std::chrono::milliseconds(500));
        };
        // Each NAS id reads its own gate from nasUploadGateProvider.
        settings.gate = &c.read(nasUploadGateProvider, nasId);
        return std::make_unique<Uploader>(c.read(clockProvider), std::move(settings));
    });
    container.override(dashboardNasListProvider, [](Container &) { return std::make_unique<DemoDashboard>(); });
    plugFileBrowser(container);
    const auto tokens = nas.issueTokens();
    // runTask blocks until the tokens are stored.
    runTask(container.read(tokenStoreProvider).save(tokens.access, tokens.refresh));
    runTask(container.read(offlineQueueProvider).restored());
}

DemoFileBrowser::~DemoFileBrowser()
{
    // Runs while _dataDir and _storage still exist, because members are destroyed only after the
    // destructor body.
    container.dispose();
}

void DemoFileBrowser::wait(QCoro::Task<> task)
{
    runTask(std::move(task));
}

} // namespace kestrova::testing
