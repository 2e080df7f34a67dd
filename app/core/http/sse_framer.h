#pragma once

#include "core/http/utf8_decoder.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

namespace kestrova {

// The body of an event stream was not UTF-8, or held more than the framer
// keeps.
class SseFramingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns the bytes of a NAS event stream into events, however the bytes are
// split across reads. Lines end at LF, CRLF or CR; each line is trimmed; a
// "data:" line replaces the pending data (several are not joined); a blank
// line ends an event when data is pending. Data that is not a JSON object is
// dropped; every other line is ignored.
class SseFramer {
public:
    // What the framer holds at once, the pending data and the line being
    // read, in UTF-16 code units. Events are small JSON objects (a few KiB at
    // most); only a broken or hostile peer sends this much without ending a
    // line or an event, and the stream is read on the UI thread.
    static constexpr qsizetype maxBufferedLength = 256 * 1024;

    // The events completed by these bytes. Throws SseFramingError on bytes
    // that are not UTF-8 and once more than maxBufferedLength would be held.
    std::vector<Json> feed(const QByteArray &bytes);
    // The body ended; throws SseFramingError when it ended inside a character.
    void finish() const;
    // The code units held now: never more than maxBufferedLength.
    qsizetype bufferedLength() const { return _line.size() + _pendingData.size(); }

private:
    void onLine(const QString &line, std::vector<Json> &events);

    Utf8Decoder _decoder;
    QString _line;
    bool _afterCarriageReturn = false;
    QString _pendingData;
};

} // namespace kestrova
