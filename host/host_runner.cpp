#include "host_runner.h"

#include "file_arguments.h"
#include "handover_client.h"
#include "handover_listen_socket.h"
#include "handover_server.h"
#include "host_incoming_channel.h"
#include "host_runtime_paths.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

namespace kestrova::host {
namespace {

// What the primary instance hands to its plug-in registration. The
// application calls the registrant back through a plain function pointer
// (it crosses the module boundary), so this lives for the process.
struct PrimaryStart {
    int handoverSocket = -1;
    std::vector<std::string> fileArguments;
    PluginRegistrant extraPlugins = nullptr;
};
PrimaryStart primaryStart;

void registerHostPlugins(PluginRegistrar &registrar)
{
    if (primaryStart.extraPlugins)
        primaryStart.extraPlugins(registrar);
    auto incoming = std::make_unique<HostIncomingChannel>(registrar.messenger(), registrar.application());
    if (primaryStart.handoverSocket >= 0)
        new HandoverServer(std::exchange(primaryStart.handoverSocket, -1), *incoming, incoming.get());
    incoming->DeliverIncomingPaths(std::exchange(primaryStart.fileArguments, {}));
    registrar.addPlugin(std::move(incoming));
}

std::filesystem::path currentDirectory()
{
    std::error_code error;
    return std::filesystem::current_path(error);
}

} // namespace

int runHost(int argc, char **argv, ApplicationRunner runApplication, PluginRegistrant extraPlugins)
{
    primaryStart.extraPlugins = extraPlugins;
    // A screenshot or a help text is not handed to a running instance, and
    // the value of an option is no file to open.
    if (hasProgramOptions(argc, argv))
        return runApplication(argc, argv, registerHostPlugins);
    const auto paths = HostRuntimePaths::in(std::getenv("XDG_RUNTIME_DIR"));
    // Kept for the life of the process: the kernel releases it when we end.
    static std::optional<InstanceLock> lock;
    if (paths)
        lock.emplace(paths->lock);
    if (lock && lock->isAvailable() && !lock->tryAcquire()) {
        const auto files = collectFileArguments(argc, argv, currentDirectory());
        switch (forwardToPrimaryInstance(*lock, paths->socket, files)) {
        case HandoverOutcome::delivered:
            return 0;
        case HandoverOutcome::becamePrimary:
            break;
        case HandoverOutcome::unanswered:
            std::fprintf(stderr, "kestrovaapp: the running Kestrova did not answer; the files were not opened\n");
            return 1;
        case HandoverOutcome::abandoned:
            std::fprintf(stderr, "kestrovaapp: Kestrova is starting or closing; the files were not opened\n");
            return 1;
        }
    }
    if (lock && lock->isOwned())
        primaryStart.handoverSocket = listenForHandovers(paths->socket);
    primaryStart.fileArguments = collectFileArguments(argc, argv, currentDirectory());
    return runApplication(argc, argv, registerHostPlugins);
}

} // namespace kestrova::host
