#pragma once

#include "internal/p2p/logger.h"

#include <mutex>
#include <string>
#include <vector>

namespace ksv::testing {

// Keeps every line the library logs, as text, for tests to inspect.
class RecordingLogger final : public Logger {
public:
    struct Entry {
        LogLevel level;
        std::string message;
        std::vector<LogAttr> attrs;
        std::string line; // "LEVEL message k=v ..."
    };

    void log(LogLevel level, std::string_view message, const std::vector<LogAttr> &attrs) override;

    std::vector<Entry> entries() const;
    std::vector<Entry> entriesWithMessage(std::string_view message) const;
    std::string allText() const;
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
};

} // namespace ksv::testing
