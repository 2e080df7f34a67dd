#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ksv {

enum class LogLevel { debug, info, warn, error };

std::string_view logLevelName(LogLevel level);

// One key=value attribute of a structured log line.
struct LogAttr {
    LogAttr(std::string key, std::string value) : key(std::move(key)), value(std::move(value)) {}
    LogAttr(std::string key, std::int64_t value) : key(std::move(key)), value(std::to_string(value)) {}
    LogAttr(std::string key, int value) : LogAttr(std::move(key), static_cast<std::int64_t>(value)) {}

    std::string key;
    std::string value;
};

// Where the library's diagnostics go. Lines never carry tokens or keys;
// signalling session ids appear cut to 8 characters.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void log(LogLevel level, std::string_view message, const std::vector<LogAttr> &attrs = {}) = 0;
};

// The library's default logger: one text line per entry on standard error.
Logger &defaultLogger();

} // namespace ksv
