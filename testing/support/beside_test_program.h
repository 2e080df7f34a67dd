#pragma once

#include <filesystem>
#include <string>

namespace kestrova::testing {

// The build names the programs, libraries and files a test uses by their path
// relative to the test program, so that the compiled test is the same in every
// checkout (and the compiler cache of one serves the others); this turns such
// a path into a full one.
inline std::string besideTestProgram(const char *relativePath)
{
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    return (program.parent_path() / relativePath).lexically_normal().string();
}

} // namespace kestrova::testing
