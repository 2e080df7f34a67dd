/*
 * Captures log calls in memory for tests. log turns each call into an Entry with a flat text line
 * and appends it under the mutex. The readers copy the list under that same mutex, then filter or
 * join the copy without holding it.
 */
#include "p2p/recording_logger.h"

namespace ksv::testing {

void RecordingLogger::log(LogLevel level, std::string_view message, const std::vector<LogAttr> &attrs)
{
    Entry entry{level, std::string(message), attrs, std::string(logLevelName(level)) + " " + std::string(message)};
    for (const LogAttr &attr : attrs)
        entry.line += " " + attr.key + "=" + attr.value;
    // The text is built before the lock, so the lock covers only the append.
    std::lock_guard lock(_mutex);
    _entries.push_back(std::move(entry));
}

std::vector<RecordingLogger::Entry> RecordingLogger::entries() const
{
    std::lock_guard lock(_mutex);
    // Returns a copy, so callers can iterate while other threads keep logging.
    return _entries;
}

std::vector<RecordingLogger::Entry> RecordingLogger::entriesWithMessage(std::string_view message) const
{
    std::vector<Entry> found;
    for (const Entry &entry : entries()) {
        // Matches the bare message exactly, not the formatted line with its attributes.
        if (entry.message == message)
            found.push_back(entry);
    }
    return found;
}

std::string RecordingLogger::allText() const
{
    std::string text;
    // One newline-terminated line per entry; no entries gives an empty string.
    for (const Entry &entry : entries())
        text += entry.line + "\n";
    return text;
}

void RecordingLogger::clear()
{
    std::lock_guard lock(_mutex);
    _entries.clear();
}

} // namespace ksv::testing
