/*
 * Splits decoded stream text into lines, and lines into events. `feed` decodes the bytes strictly,
 * walks each character to find line ends, and passes each finished line to `onLine`. `onLine`
 * keeps the latest data value and emits it as a JSON object at a blank line. The line, the pending
 * data and the CR flag persist between calls, so lines and CRLF pairs may span reads.
 */
#include "core/http/sse_framer.h"

#include <string>

namespace kestrova {

std::vector<Json> SseFramer::feed(const QByteArray &bytes)
{
    const auto text = _decoder.feed(bytes);
    if (!text)
        throw SseFramingError("the event stream is not UTF-8");
    std::vector<Json> events;
    for (const QChar c : *text) {
        // A CR at the end of one read followed by an LF at the start of the next still counts as a
        // single line end, because the flag survives between calls.
        if (c == QLatin1Char('\n') && _afterCarriageReturn) {
            _afterCarriageReturn = false; // the CR already ended this line
            continue;
        }
        _afterCarriageReturn = c == QLatin1Char('\r');
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            onLine(_line, events);
            _line.clear();
        } else {
            // Checking before appending keeps the held size at maxBufferedLength or below.
            if (bufferedLength() >= maxBufferedLength)
                throw SseFramingError("more than " + std::to_string(maxBufferedLength)
                                      + " characters without the end of a line or an event");
            _line.append(c);
        }
    }
    return events;
}

void SseFramer::finish() const
{
    if (!_decoder.finish())
        throw SseFramingError("the event stream ended inside a character");
}

void SseFramer::onLine(const QString &rawLine, std::vector<Json> &events)
{
    const QString line = rawLine.trimmed();
    if (line.startsWith(QLatin1String("data:"))) {
        _pendingData = line.mid(5).trimmed();
        return;
    }
    // A non-blank, non-data line, or a blank line with nothing pending, changes nothing.
    if (!line.isEmpty() || _pendingData.isEmpty())
        return;
    if (auto event = json::parseObject(_pendingData))
        events.push_back(std::move(*event));
    _pendingData.clear();
}

} // namespace kestrova
