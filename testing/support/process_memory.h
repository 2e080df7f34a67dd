#pragma once

// What the kernel reports of this process's memory, for tests that bound it.
// Plain C++: the P2P suites use it too.

#include <cstdint>
#include <fstream>
#include <string>

namespace kestrova::testing {

inline constexpr std::int64_t MiB = 1024 * 1024;

// A field of /proc/self/status in KiB ("VmRSS" now, "VmHWM" at the peak); 0
// when the field is missing.
inline std::int64_t processMemoryKiB(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    }
    return 0;
}

} // namespace kestrova::testing
