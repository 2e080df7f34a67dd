/*
 * Parses one HTTP/1 answer incrementally as a state machine driven by feed. Unread bytes collect
 * in _pending, and _pendingAt marks how far they are consumed. readHead finds the end of the head
 * and takeHead checks it, while startBody picks the framing state. The sized, chunked and
 * until-close states then move body bytes into _body for takeBody to hand out. feed keeps stepping
 * the current state until no state makes progress, then drops the consumed prefix. finishAtClose
 * is the only way a body that runs until the close can end.
 */
#include "core/http/http1_answer_parser.h"

#include <utility>

namespace kestrova {
namespace {

QByteArrayView withoutCarriageReturn(QByteArrayView line)
{
    // Lines may end in LF or CRLF, so a trailing CR is dropped.
    return line.endsWith('\r') ? line.chopped(1) : line;
}

bool isDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isToken(QByteArrayView name)
{
    // Rejects control bytes, spaces and the colon, so a header name can't hide a separator.
    return !name.isEmpty()
           && std::none_of(name.begin(), name.end(), [](char c) { return c <= ' ' || c == ':' || c == 0x7f; });
}

qint64 contentLength(QByteArrayView text)
{
    const QByteArrayView digits = text.trimmed();
    bool ok = false;
    // At most 18 decimal digits stay below the qint64 maximum, so toLongLong never overflows.
    // Signs, blanks and empty values fail isDigits, leave ok false and throw.
    const qint64 length = isDigits(digits) && digits.size() <= 18 ? digits.toLongLong(&ok) : -1;
    if (!ok)
        throw Http1ProtocolError("the answer's Content-Length is not a number");
    return length;
}

} // namespace

void Http1AnswerParser::feed(const QByteArray &bytes)
{
    if (_state == State::done && !bytes.isEmpty())
        throw Http1ProtocolError("the peer sent more than its answer");
    // Whole-body reads become _body directly. Only the remaining count is updated here, because
    // the state steps below find nothing pending.
    if (takesWholeAsBody(bytes)) {
        _body = bytes;
        if (_state != State::bodyUntilClose)
            _bodyLeft -= bytes.size();
    } else {
        _pending.append(bytes);
    }
    // Each state step may unlock the next one, for example head to sizedBody within the same read.
    // The loop ends when a pass makes no progress, meaning the parser needs more bytes, or when
    // the answer is done.
    for (bool moved = true; moved && _state != State::done;) {
        switch (_state) {
        case State::head:
            moved = readHead();
            break;
        case State::sizedBody:
            // After a whole-body read nothing is taken, but _bodyLeft may already be zero, so the
            // done check still runs.
            moved = takeBodyBytes(_bodyLeft) > 0;
            if (_bodyLeft == 0)
                _state = State::done;
            break;
        case State::bodyUntilClose:
            moved = takeBodyBytes(_pending.size() - _pendingAt) > 0;
            break;
        case State::chunkSize:
        case State::chunkData:
        case State::chunkEnd:
        case State::trailer: {
            const State before = _state;
            const qsizetype at = _pendingAt;
            readChunked();
            // Progress in the chunked states means either a state change or consumed bytes. A
            // trailer line that is read without changing the state still counts as progress.
            moved = _state != before || _pendingAt != at;
            break;
        }
        case State::done:
            break;
        }
    }
    if (_state == State::done && _pendingAt < _pending.size())
        throw Http1ProtocolError("the peer sent more than its answer");
    // Compacting after every feed keeps _pending limited to the bytes not yet parsed.
    _pending.remove(0, _pendingAt);
    _pendingAt = 0;
}

// A large body mostly arrives in reads that hold nothing else.
bool Http1AnswerParser::takesWholeAsBody(const QByteArray &bytes) const
{
    // Only when no decoded body is waiting to be taken, since it would be overwritten, and no
    // pending bytes come first.
    if (!_body.isEmpty() || _pending.size() > _pendingAt)
        return false;
    switch (_state) {
    case State::sizedBody:
    case State::chunkData:
        // A read longer than the chunk or body remainder also holds framing or extra bytes, so it
        // must be parsed instead.
        return bytes.size() <= _bodyLeft;
    case State::bodyUntilClose:
        return true;
    default:
        return false;
    }
}

void Http1AnswerParser::finishAtClose()
{
    if (_state == State::bodyUntilClose)
        _state = State::done;
    if (_state != State::done)
        throw Http1ProtocolError("the connection closed before the answer ended");
}

bool Http1AnswerParser::readHead()
{
    const QByteArrayView rest = QByteArrayView(_pending).sliced(_pendingAt);
    // The head ends at its first empty line.
    qsizetype end = -1;
    // Example: for "HTTP/1.1 200 OK\r\n\r\n" the first LF is at 16, followed by CR and LF at 17
    // and 18, so end is 19.
    for (qsizetype lineEnd = rest.indexOf('\n'); lineEnd >= 0; lineEnd = rest.indexOf('\n', lineEnd + 1)) {
        const qsizetype next = lineEnd + 1;
        if (next < rest.size() && rest[next] == '\n') {
            end = next + 1;
            break;
        }
        if (next + 1 < rest.size() && rest[next] == '\r' && rest[next + 1] == '\n') {
            end = next + 2;
            break;
        }
    }
    if (end < 0) {
        // The limit is enforced while the head is still incomplete, so a peer can't grow _pending
        // forever without an empty line.
        if (rest.size() > maxHeadBytes)
            throw Http1ProtocolError("the answer's head is too long");
        return false;
    }
    if (end > maxHeadBytes)
        throw Http1ProtocolError("the answer's head is too long");
    _pendingAt += end;
    takeHead(rest.first(end));
    return true;
}

void Http1AnswerParser::takeHead(QByteArrayView head)
{
    // Cleared because interim 1xx heads pass through here too, and only the final answer's headers
    // must remain.
    _headers.clear();
    const QList<QByteArrayView> lines = [&] {
        QList<QByteArrayView> split;
        for (qsizetype at = 0; at < head.size();) {
            // The head always ends in LF, so every search finds one. The last line is the empty
            // one, which the loop below skips.
            const qsizetype end = head.indexOf('\n', at);
            split.append(withoutCarriageReturn(head.sliced(at, end - at)));
            at = end + 1;
        }
        return split;
    }();
    const QByteArrayView statusLine = lines.first();
    // "HTTP/1.1 200 OK": the reason phrase may be empty or missing.
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' '
        || !isDigits(statusLine.sliced(9, 3)) || (statusLine.size() > 12 && statusLine[12] != ' '))
        throw Http1ProtocolError("the answer does not start with an HTTP/1 status line");
    // The status line is at least 12 bytes, so index 7 is the minor version digit and 9 to 11 hold
    // the status code.
    _http10 = statusLine[7] == '0';
    _status = statusLine.sliced(9, 3).toInt();
    for (const QByteArrayView line : lines.sliced(1)) {
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || !isToken(line.first(colon)))
            throw Http1ProtocolError("the answer has a broken header line");
        _headers.append({line.first(colon).toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    }
    if (_status == 101)
        throw Http1ProtocolError("the peer switched protocols unasked");
    if (_status >= 100 && _status < 200)
        return; // an interim answer: the real one follows
    startBody();
}

void Http1AnswerParser::startBody()
{
    const QByteArray connection = headerValue("Connection").toLower();
    // HTTP/1.0 keeps the connection only when asked with keep-alive, while 1.1 keeps it unless the
    // peer says close.
    _keepsConnection = _http10 ? connection.contains("keep-alive") : !connection.contains("close");
    // These statuses carry no body, whatever their headers say.
    if (_status == 204 || _status == 304) {
        _state = State::done;
        return;
    }
    const QByteArray coding = headerValue("Transfer-Encoding").trimmed().toLower();
    if (!coding.isEmpty()) {
        // Chunked must be the last coding. With any other coding the body's end can only be the
        // connection's close, so the connection can't be reused.
        if (coding.endsWith("chunked")) {
            _state = State::chunkSize;
            return;
        }
        _keepsConnection = false;
        _state = State::bodyUntilClose;
        return;
    }
    qint64 length = -1;
    for (const auto &[name, value] : _headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        const qint64 declared = contentLength(value);
        // Repeated equal values are accepted. For example, two headers of "10" give length 10,
        // while "10" and "11" throw.
        if (length >= 0 && declared != length)
            throw Http1ProtocolError("the answer has two different Content-Length headers");
        length = declared;
    }
    // Without any framing header the body runs until the peer closes.
    if (length < 0) {
        _keepsConnection = false;
        _state = State::bodyUntilClose;
        return;
    }
    _bodyLeft = length;
    _state = length == 0 ? State::done : State::sizedBody;
}

bool Http1AnswerParser::takeLine(QByteArray &line)
{
    const qsizetype end = _pending.indexOf('\n', _pendingAt);
    if (end < 0) {
        // Without this cap a chunk size or trailer line with no LF would grow _pending without
        // limit.
        if (_pending.size() - _pendingAt > maxHeadBytes)
            throw Http1ProtocolError("the answer has a line that is too long");
        return false;
    }
    line = withoutCarriageReturn(QByteArrayView(_pending).sliced(_pendingAt, end - _pendingAt)).toByteArray();
    _pendingAt = end + 1;
    return true;
}

void Http1AnswerParser::readChunked()
{
    QByteArray line;
    switch (_state) {
    case State::chunkSize: {
        if (!takeLine(line))
            return;
        const qsizetype extension = line.indexOf(';');
        const QByteArray digits = (extension < 0 ? line : line.first(extension)).trimmed();
        bool ok = false;
        // 15 hex digits reach at most 2^60, which fits qint64. The size < 0 check rejects a
        // leading minus sign.
        const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
        if (!ok || size < 0)
            throw Http1ProtocolError("the answer has a broken chunk size");
        _bodyLeft = size;
        // A zero-size chunk ends the data, and trailer lines follow up to an empty line.
        _state = size == 0 ? State::trailer : State::chunkData;
        return;
    }
    case State::chunkData:
        takeBodyBytes(_bodyLeft);
        if (_bodyLeft == 0)
            _state = State::chunkEnd;
        return;
    case State::chunkEnd:
        if (!takeLine(line))
            return;
        // The CRLF after a chunk's data must come at once. Any other bytes mean the chunk held
        // more than its size said.
        if (!line.isEmpty())
            throw Http1ProtocolError("a chunk of the answer is longer than announced");
        _state = State::chunkSize;
        return;
    case State::trailer:
        // Non-empty trailer lines are consumed and ignored.
        if (takeLine(line) && line.isEmpty())
            _state = State::done;
        return;
    default:
        return;
    }
}

qsizetype Http1AnswerParser::takeBodyBytes(qsizetype wanted)
{
    // Takes only what is pending, so a partial chunk or body completes over later feeds.
    const qsizetype taken = std::min(wanted, _pending.size() - _pendingAt);
    _body.append(QByteArrayView(_pending).sliced(_pendingAt, taken));
    _pendingAt += taken;
    if (_state != State::bodyUntilClose)
        _bodyLeft -= taken;
    return taken;
}

QByteArray Http1AnswerParser::headerValue(QByteArrayView name) const
{
    // Repeated headers are joined with ", ", so a Connection or Transfer-Encoding split over lines
    // is read as one value.
    QByteArray joined;
    for (const auto &[headerName, value] : _headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!joined.isEmpty())
            joined += ", ";
        joined += value;
    }
    return joined;
}

} // namespace kestrova
