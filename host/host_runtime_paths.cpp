/*
 * Derives the instance lock file and the hand-over socket paths from the runtime directory, which
 * must be an absolute path.
 */
#include "host_runtime_paths.h"

namespace kestrova::host {

std::optional<HostRuntimePaths> HostRuntimePaths::in(const char *runtimeDirectory)
{
    // Null or relative input gives none.
    if (!runtimeDirectory || runtimeDirectory[0] != '/')
        return std::nullopt;
    const std::filesystem::path directory(runtimeDirectory);
    return HostRuntimePaths{directory / "io.kestrova.kestrovaapp.instance.lock",
                            directory / "io.kestrova.kestrovaapp.incoming"};
}

} // namespace kestrova::host
