#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrova {

// Strict UTF-8 decoding of bytes that may arrive in pieces: a sequence split
// between two pieces is joined, and anything malformed (bad or overlong
// sequences, surrogates, code points past U+10FFFF, a sequence cut off at the
// end) is an error rather than a replacement character.
class Utf8Decoder {
public:
    // The text of the complete sequences so far; none once the input is malformed.
    std::optional<QString> feed(const QByteArray &bytes);
    // False when the input ended inside a sequence (or was malformed before).
    bool finish() const { return !_failed && _pending.isEmpty(); }

    static std::optional<QString> decode(const QByteArray &bytes);

private:
    QByteArray _pending;
    bool _failed = false;
};

} // namespace kestrova
