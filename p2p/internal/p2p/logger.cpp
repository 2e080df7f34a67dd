/*
 * Supplies the default logger, which writes every entry as one UTC-stamped text line on standard
 * error, and the level names it prints.
 */
#include "internal/p2p/logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace ksv {
namespace {

class StderrLogger final : public Logger {
public:
    void log(LogLevel level, std::string_view message, const std::vector<LogAttr> &attrs) override
    {
        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm utc{};
        gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

        // The line reads stamp, level, message, then " key=value" per attribute, e.g. "... WARN
        // p2p loopback proxy stopped err=<message>".
        std::string line = std::string(stamp) + " " + std::string(logLevelName(level)) + " " + std::string(message);
        for (const LogAttr &attr : attrs)
            line += " " + attr.key + "=" + attr.value;
        line += "\n";
        // The line is built before locking, so the mutex guards only the single fputs that keeps
        // concurrent entries from interleaving.
        std::lock_guard lock(_mutex);
        std::fputs(line.c_str(), stderr);
    }

private:
    std::mutex _mutex;
};

} // namespace

std::string_view logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return "DEBUG";
    case LogLevel::info:
        return "INFO";
    case LogLevel::warn:
        return "WARN";
    case LogLevel::error:
        return "ERROR";
    }
    // Reached only for a value outside the four enumerators.
    return "INFO";
}

Logger &defaultLogger()
{
    // A function-local static is built once, on first use, even with concurrent callers.
    static StderrLogger logger;
    return logger;
}

} // namespace ksv
