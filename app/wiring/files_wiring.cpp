/*
 * Connects the core's file-browser hooks to the features that implement them by overriding three
 * providers with adapters. The realtime adapter and the opener hold the container and look up
 * their target on every call, while the mutations hook is built over the files repository.
 * forgetFileBrowser clears one user's file state without creating anything.
 */
#include "wiring/files_wiring.h"

#include "core/api/file_mutations.h"
#include "core/events/realtime_file_browser.h"
#include "core/files/files_providers.h"
#include "core/files/repository_file_mutations.h"
#include "features/files/file_open_dispatcher.h"
#include "features/files/files_controller.h"
#include "features/open/open_dispatcher.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

class ControllerRealtimeBrowser final : public RealtimeFileBrowser {
public:
    explicit ControllerRealtimeBrowser(Container &container) : _container(container) {}

    // Each override forwards to whichever FilesController the container holds at that moment.
    void scheduleRealtimeRefresh() override { controller().scheduleRealtimeRefresh(); }
    std::optional<QString> browseNasId() const override { return controller().state().browseNasId; }
    std::optional<QString> driveId() const override { return controller().state().driveId; }
    void markDriveGone(const QString &error) override { controller().markDriveGone(error); }

private:
    // Read when an event arrives: the stream starts before any screen.
    FilesController &controller() const { return _container.read(filesControllerProvider); }

    Container &_container;
};

// The file browser opens through the open feature, which tells its own failures.
class OpenFeatureFileOpener final : public FileOpenDispatcher {
public:
    explicit OpenFeatureFileOpener(Container &container) : _container(container) {}

    QCoro::Task<> open(QObject *context, FileEntry entry) override
    {
        // Returns the open feature's task directly, with no await of its own.
        return openFileWithFeedback(context, _container, std::move(entry));
    }
    QCoro::Task<> openWith(QObject *context, FileEntry entry) override
    {
        return openWithFeedback(context, _container, std::move(entry));
    }

private:
    Container &_container;
};

} // namespace

void plugFileBrowser(Container &container)
{
    container.override(realtimeFileBrowserProvider,
                       [](Container &c) { return std::make_unique<ControllerRealtimeBrowser>(c); });
    container.override(fileMutationsProvider, [](Container &c) {
        return std::make_unique<RepositoryFileMutations>(c.read(filesRepositoryProvider));
    });
    container.override(fileOpenDispatcherProvider,
                       [](Container &c) { return std::make_unique<OpenFeatureFileOpener>(c); });
}

// The controller's clear is used when the controller exists; only otherwise is the drive browse
// cache cleared directly, and only if it was already created.
void forgetFileBrowser(Container &container)
{
    // Nothing is created only to be emptied.
    if (container.contains(filesControllerProvider))
        container.read(filesControllerProvider).clear();
    else if (container.contains(driveBrowseCacheProvider))
        container.read(driveBrowseCacheProvider).clear();
}

} // namespace kestrova
