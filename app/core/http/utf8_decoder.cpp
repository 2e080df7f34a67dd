/*
 * Decodes UTF-8 incrementally using the Unicode well-formedness table. `feed` prepends the bytes
 * held back from the last call and validates each sequence's lead and continuation bytes. It then
 * decodes only the complete prefix and keeps a trailing partial sequence in `_pending`. Any
 * malformed byte sets `_failed` for good, so later feeds give none and `finish` reports false.
 */
#include "core/http/utf8_decoder.h"

namespace kestrova {
namespace {

struct SequenceRule {
    int length = 0;                   // 0: not a lead byte
    // Lead bytes E0, ED, F0 and F4 narrow the second byte's range; this refuses overlong forms,
    // surrogates and code points above U+10FFFF.
    unsigned char secondLow = 0x80;   // allowed range of the second byte
    unsigned char secondHigh = 0xBF;
};

// The well-formed sequences of the Unicode standard, by lead byte.
SequenceRule ruleFor(unsigned char lead)
{
    if (lead < 0x80)
        return {1};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {};
}

} // namespace

std::optional<QString> Utf8Decoder::feed(const QByteArray &bytes)
{
    if (_failed)
        return std::nullopt;
    const QByteArray data = _pending + bytes;
    qsizetype i = 0;
    qsizetype complete = 0;
    while (i < data.size()) {
        const auto lead = static_cast<unsigned char>(data[i]);
        const SequenceRule rule = ruleFor(lead);
        if (rule.length == 0) {
            _failed = true;
            return std::nullopt;
        }
        // Bytes that have already arrived are checked even when their sequence is incomplete, so a
        // bad continuation fails at once. For example, a trailing E2 82 waits, while E2 41 fails.
        for (int k = 1; k < rule.length && i + k < data.size(); ++k) {
            const auto next = static_cast<unsigned char>(data[i + k]);
            const bool ok = k == 1 ? (next >= rule.secondLow && next <= rule.secondHigh) : (next >= 0x80 && next <= 0xBF);
            if (!ok) {
                _failed = true;
                return std::nullopt;
            }
        }
        if (i + rule.length > data.size())
            break; // the rest of this sequence is still to come
        i += rule.length;
        complete = i;
    }
    _pending = data.mid(complete);
    return QString::fromUtf8(data.constData(), complete);
}

std::optional<QString> Utf8Decoder::decode(const QByteArray &bytes)
{
    Utf8Decoder decoder;
    auto text = decoder.feed(bytes);
    if (!text || !decoder.finish())
        return std::nullopt;
    return text;
}

} // namespace kestrova
