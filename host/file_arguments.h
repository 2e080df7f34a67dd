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

// Whether the command line holds program options ("--help", "--screenshot
// <file>" …). Such a start is a run of its own, outside the single instance,
// and opens no files: the desktop only ever passes paths, never options.
bool hasProgramOptions(int argc, const char *const *argv);

} // namespace kestrova::host
