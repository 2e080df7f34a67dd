#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::host {

// The command-line arguments after the program name that name existing files
// other than directories, in order and with duplicates, made absolute against
// `workingDirectory` without resolving links. Arguments that are not UTF-8
// are left out.
std::vector<std::string> collectFileArguments(int argc, const char *const *argv,
                                              const std::filesystem::path &workingDirectory);

} // namespace kestrova::host
