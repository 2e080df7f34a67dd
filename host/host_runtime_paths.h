#pragma once

#include <filesystem>
#include <optional>

namespace kestrova::host {

// The instance lock and the hand-over socket beside it, in the user's
// runtime directory (private to the user and emptied at log-out).
struct HostRuntimePaths {
    std::filesystem::path lock;
    std::filesystem::path socket;

    // None without a runtime directory: the program then runs without
    // single-instance protection.
    static std::optional<HostRuntimePaths> in(const char *runtimeDirectory);
};

} // namespace kestrova::host
