/*
 * Picks existing non-directory file paths out of a command line, and tells whether the command
 * line holds options.
 */
#include "file_arguments.h"

#include "handover_payload.h"

#include <system_error>

namespace kestrova::host {

std::vector<std::string> collectFileArguments(int argc, const char *const *argv,
                                              const std::filesystem::path &workingDirectory)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.empty() || !isStrictUtf8(argument))
            continue;
        // An absolute argument replaces workingDirectory under std::filesystem's operator/, so
        // "/tmp/a" stays as it is.
        const std::filesystem::path path = workingDirectory / argument;
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        // status follows links, so a link to a directory is skipped too; failures come back
        // through error instead of being thrown.
        if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
            continue;
        files.push_back(path.string());
    }
    return files;
}

bool hasProgramOptions(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            return true;
    }
    return false;
}

} // namespace kestrova::host
